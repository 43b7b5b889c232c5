/*
 * Carries out a script's calls on the document in front. Each public method asks for the target
 * anew, and the readers answer a default value when there is none. Positions from the script are
 * turned into integers and checked against the current text by `rangeWithin` before use. The four
 * methods that change text end in `apply`, which holds the shared checks and names the undo step.
 */
#include "Core/Plugins/PluginEditorAPI.h"

#include "Core/Plugins/PluginEditorTarget.h"
#include "Core/Plugins/PluginScriptArguments.h"
#include "Platform/TextRange.h"

#include <QLocale>
#include <QStringView>
#include <QVariantMap>

#include <algorithm>

namespace {

constexpr char16_t lineBreak = u'\n';

// An empty text has one line. A final break ends its line and adds none: "a\nb" and "a\nb\n" both
// have 2.
qsizetype countOfLines(QStringView text)
{
    if (text.isEmpty())
        return 1;
    return text.count(lineBreak) + (text.back() == lineBreak ? 0 : 1);
}

// The number-th line without its break; empty past the last line.
QString lineNumbered(QStringView text, qint64 number)
{
    if (number < 1)
        return {};
    qsizetype start = 0;
    for (qint64 skipped = 1; skipped < number; ++skipped) {
        const qsizetype end = text.indexOf(lineBreak, start);
        if (end < 0)
            return {};
        start = end + 1;
        // A final break opens no further line.
        if (start >= text.size())
            return {};
    }
    const qsizetype end = text.indexOf(lineBreak, start);
    return text.mid(start, (end < 0 ? text.size() : end) - start).toString();
}

// A caret just after a break is on the next line, so after a final break it is one past the
// last line.
qsizetype lineOfCaret(QStringView text, qsizetype location)
{
    const qsizetype caret = std::clamp<qsizetype>(location, 0, text.size());
    return 1 + text.first(caret).count(lineBreak);
}

QString outsideMessage(const char *method, qint64 location, qint64 length)
{
    return QStringLiteral("%1(%2, %3) is outside the document.")
        .arg(QLatin1StringView(method))
        .arg(location)
        .arg(length);
}

PluginCallResult noDocument(const char *method)
{
    return std::unexpected(QStringLiteral("%1 was called with no document open.").arg(QLatin1StringView(method)));
}

// Script numbers may be negative or far too large, so they pass through here before they are used
// to cut or change text.
std::optional<TextRange> rangeWithin(qint64 location, qint64 length, qsizetype textLength)
{
    const TextRange range{location, length};
    return range.fitsIn(textLength) ? std::optional(range) : std::nullopt;
}

} // namespace

// `resolveTarget` must be set, as it is called without a test. `state` may be empty, and undo
// steps then get the general name.
PluginEditorAPI::PluginEditorAPI(TargetResolver resolveTarget, StateProvider state)
    : m_resolveTarget(std::move(resolveTarget)), m_state(std::move(state))
{
}

QVariant PluginEditorAPI::fileName() const
{
    const PluginEditorTarget *target = m_resolveTarget();
    return target ? target->pluginDisplayName() : QString();
}

QVariant PluginEditorAPI::filePath() const
{
    const PluginEditorTarget *target = m_resolveTarget();
    const std::optional<QString> path = target ? target->pluginPath() : std::nullopt;
    return path ? QVariant(*path) : QVariant();
}

QVariant PluginEditorAPI::language() const
{
    const PluginEditorTarget *target = m_resolveTarget();
    // Without a document the answer is still a language id, not an empty string.
    return target ? target->pluginLanguageID() : QStringLiteral("normal");
}

QVariant PluginEditorAPI::isReadOnly() const
{
    const PluginEditorTarget *target = m_resolveTarget();
    return target && target->pluginIsReadOnly();
}

QVariant PluginEditorAPI::text() const
{
    const PluginEditorTarget *target = m_resolveTarget();
    return target ? target->pluginText() : QString();
}

QVariant PluginEditorAPI::length() const
{
    const PluginEditorTarget *target = m_resolveTarget();
    return qint64(target ? target->pluginText().size() : 0);
}

QVariant PluginEditorAPI::lineCount() const
{
    const PluginEditorTarget *target = m_resolveTarget();
    // 0 means that no document is open, since an empty document counts as 1 line.
    return qint64(target ? countOfLines(target->pluginText()) : 0);
}

QVariant PluginEditorAPI::line(const QVariant &number) const
{
    const PluginEditorTarget *target = m_resolveTarget();
    return target ? lineNumbered(target->pluginText(), PluginScriptArguments::integer(number)) : QString();
}

QVariant PluginEditorAPI::getRange(const QVariant &location, const QVariant &length) const
{
    const PluginEditorTarget *target = m_resolveTarget();
    if (!target)
        return QString();
    // One copy of the text serves both the range check and the cut, so they agree on its length.
    const QString text = target->pluginText();
    const std::optional<TextRange> range =
        rangeWithin(PluginScriptArguments::integer(location), PluginScriptArguments::integer(length), text.size());
    return range ? text.mid(range->location, range->length) : QString();
}

QVariant PluginEditorAPI::selection() const
{
    const PluginEditorTarget *target = m_resolveTarget();
    if (!target)
        return QString();
    const QString text = target->pluginText();
    const TextRange range = target->pluginSelectedRange();
    // A selected range that does not fit the text gives an empty string.
    return range.fitsIn(text.size()) ? text.mid(range.location, range.length) : QString();
}

QVariant PluginEditorAPI::selectionRange() const
{
    const PluginEditorTarget *target = m_resolveTarget();
    const TextRange range = target ? target->pluginSelectedRange() : TextRange();
    return QVariantMap{{QStringLiteral("location"), qint64(range.location)}, {QStringLiteral("length"), qint64(range.length)}};
}

QVariant PluginEditorAPI::caretLine() const
{
    const PluginEditorTarget *target = m_resolveTarget();
    if (!target)
        return qint64(1);
    // The start of the selection counts as the caret, even when the selection spans several lines.
    return qint64(lineOfCaret(target->pluginText(), target->pluginSelectedRange().location));
}

PluginCallResult PluginEditorAPI::setSelection(const QVariant &location, const QVariant &length)
{
    PluginEditorTarget *target = m_resolveTarget();
    if (!target)
        return noDocument("setSelection");
    const qint64 start = PluginScriptArguments::integer(location);
    const qint64 extent = PluginScriptArguments::integer(length);
    const std::optional<TextRange> range = rangeWithin(start, extent, target->pluginText().size());
    if (!range)
        return std::unexpected(outsideMessage("setSelection", start, extent));
    target->pluginSelect(*range);
    return QVariant();
}

PluginCallResult PluginEditorAPI::replaceSelection(const QVariant &text)
{
    PluginEditorTarget *target = m_resolveTarget();
    if (!target)
        return noDocument("replaceSelection");
    // This range comes from the editor and not from the script, so it does not go through
    // `rangeWithin`.
    return apply(target->pluginSelectedRange(), PluginScriptArguments::string(text), *target, target->pluginText().size());
}

PluginCallResult PluginEditorAPI::replaceRange(const QVariant &location, const QVariant &length, const QVariant &text)
{
    PluginEditorTarget *target = m_resolveTarget();
    if (!target)
        return noDocument("replaceRange");
    const qint64 start = PluginScriptArguments::integer(location);
    const qint64 extent = PluginScriptArguments::integer(length);
    const qsizetype textLength = target->pluginText().size();
    const std::optional<TextRange> range = rangeWithin(start, extent, textLength);
    if (!range)
        return std::unexpected(outsideMessage("replaceRange", start, extent));
    return apply(*range, PluginScriptArguments::string(text), *target, textLength);
}

PluginCallResult PluginEditorAPI::setText(const QVariant &text)
{
    PluginEditorTarget *target = m_resolveTarget();
    if (!target)
        return noDocument("setText");
    const qsizetype textLength = target->pluginText().size();
    // The whole text is one range, so the edit reaches the editor as a single replacement.
    return apply(TextRange{0, textLength}, PluginScriptArguments::string(text), *target, textLength);
}

PluginCallResult PluginEditorAPI::insert(const QVariant &text)
{
    PluginEditorTarget *target = m_resolveTarget();
    if (!target)
        return noDocument("insert");
    // A length of 0 at the start of the selection means that nothing is removed.
    return apply(TextRange{target->pluginSelectedRange().location, 0}, PluginScriptArguments::string(text), *target,
                 target->pluginText().size());
}

QString PluginEditorAPI::undoActionName() const
{
    // The title of the running command names the undo step. "Plugin" stands in when there is no
    // state closure, the plug-in has been unloaded or no command is running.
    const std::optional<PluginActionState> state = m_state ? m_state() : std::nullopt;
    if (state && state->runningCommandTitle)
        return *state->runningCommandTitle;
    return QStringLiteral("Plugin");
}

// The checks run before the editor is touched, so an edit refused by them leaves the text as it
// was. The caller measures `length` just before the call, which saves fetching the text again.
PluginCallResult PluginEditorAPI::apply(TextRange range, const QString &with, PluginEditorTarget &target, qsizetype length)
{
    if (target.pluginIsReadOnly())
        return std::unexpected(QStringLiteral("“%1” is read-only.").arg(target.pluginDisplayName()));
    // Replacing 10 units of 100 with 25 gives 100 - 10 + 25 = 115. The `min` keeps a range longer
    // than the text from removing more than there is.
    const qsizetype lengthAfter = length - std::min(range.length, length) + with.size();
    // Both tests must hold: a document already 100 units over the limit may be replaced by a text
    // of the same length or shorter, but not by one a unit longer.
    if (lengthAfter > largestText && lengthAfter > length) {
        QLocale grouped = QLocale::c();
        // The C locale leaves out group separators by default. Clearing the options brings them
        // back, so 1234567 is shown as "1,234,567" whatever the user's locale.
        grouped.setNumberOptions({});
        return std::unexpected(QStringLiteral("The edit would make “%1” longer than %2 characters.")
                                   .arg(target.pluginDisplayName(), grouped.toString(largestText)));
    }
    if (!target.pluginReplace(range, with, undoActionName()))
        return std::unexpected(QStringLiteral("The edit was refused by the editor."));
    return QVariant();
}
