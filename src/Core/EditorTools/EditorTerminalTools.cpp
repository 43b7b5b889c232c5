/*
 * Lets an agent list the window's terminals, read the end of what one shows and type into one.
 * terminals() joins the sessions of the panel and the dock into one list, and both the listing and
 * resolveTerminal work from it, so a listed id can be used in the other calls while that terminal
 * is open. Reading and sending start with resolveTerminal and answer with the same id and name as
 * the list. Sending leaves the emulator to the last step, because typed text cannot be taken back.
 */
#include "Core/EditorTools/EditorTerminalTools.h"

#include "Core/EditorTools/EditorBufferReader.h"
#include "Core/EditorTools/EditorTabs.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalEmulator.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"

#include <QJsonArray>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

using EditorContextTools::Failure;

// Names compare as text, so a name typed precomposed finds one written with combining marks.
QString comparable(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C);
}

// Compares display names, instance number included, and returns all matches, so that the caller
// can tell none, one and several apart. Both sides go through the same normalising and folding;
// doing it to one alone would miss equal names.
QList<TerminalSession *> named(const QList<WindowTerminal> &terminals, const QString &name, bool ignoringCase)
{
    const QString wanted = ignoringCase ? comparable(name).toCaseFolded() : comparable(name);
    QList<TerminalSession *> found;
    for (const WindowTerminal &terminal : terminals) {
        const QString shown = comparable(EditorContextTools::displayName(*terminal.session));
        if ((ignoringCase ? shown.toCaseFolded() : shown) == wanted)
            found.append(terminal.session);
    }
    return found;
}

QJsonObject terminalIdentity(const TerminalSession &session)
{
    return QJsonObject{
        {QStringLiteral("id"), EditorContextTools::idText(session.id())},
        {QStringLiteral("name"), EditorContextTools::displayName(session)},
    };
}

// Keys that do not apply are left out, not set to null: an empty title, a missing binding, the
// pane state of a dock terminal, and is_caller when no caller id was given.
QJsonObject entry(const WindowTerminal &terminal, Workspace &workspace, const std::optional<QUuid> &caller)
{
    const TerminalSession &session = *terminal.session;
    QJsonObject result = terminalIdentity(session);
    result.insert(QStringLiteral("location"), terminal.isInDock ? QStringLiteral("dock") : QStringLiteral("panel"));
    // A directory the session has reported wins over its working directory.
    result.insert(QStringLiteral("directory"), session.reportedDirectory().value_or(session.workingDirectory()).toLocalFile());
    result.insert(QStringLiteral("is_running"), session.isRunning());
    if (!session.title().isEmpty())
        result.insert(QStringLiteral("title"), session.title());
    // At most one of the two keys appears, and a bound folder wins over a file.
    if (const std::optional<QUrl> folder = session.binding().folderURL())
        result.insert(QStringLiteral("bound_to_folder"), folder->toLocalFile());
    else if (session.file())
        result.insert(QStringLiteral("bound_to_file"), session.file()->toLocalFile());
    // Panes, focus and groups belong to the panel's controller, so they are asked for only when
    // the terminal is in the panel.
    if (!terminal.isInDock) {
        const TerminalController &controller = workspace.terminals();
        const TerminalPanes onScreen = controller.panes();
        // Being on screen takes both a visible panel and a place in one of its panes; is_focused
        // looks at the focused pane alone.
        result.insert(QStringLiteral("is_on_screen"),
                      workspace.chrome().showTerminal() && onScreen.ids().contains(session.id()));
        result.insert(QStringLiteral("is_focused"), onScreen.focused == session.id());
        // Groups count from 1 for the agent: index 0 is reported as 1.
        if (const std::optional<qsizetype> group = controller.groups().groupIndex(session.id()))
            result.insert(QStringLiteral("group"), qint64(*group + 1));
    }
    if (caller)
        result.insert(QStringLiteral("is_caller"), session.id() == *caller);
    return result;
}

// The bytes of `text` in UTF-8, without making them; a lone surrogate counts as its replacement.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t unit = text.at(at).unicode();
        // A full surrogate pair is one code point of 4 bytes. The extra step skips its second
        // half, which would otherwise be counted again.
        if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && QChar::isLowSurrogate(text.at(at + 1).unicode())) {
            bytes += 4;
            ++at;
        } else {
            // "a" takes 1 byte, "é" (U+00E9) 2 and "€" (U+20AC) 3. A lone surrogate is above 0x800
            // and so counts 3, the size of U+FFFD.
            bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        }
    }
    return bytes;
}

// User-perceived characters: a letter with its accents, or a flag, counts once.
qsizetype graphemeCount(const QString &text)
{
    // Below U+0300, where the combining marks begin, only a CR LF pair joins into one: the
    // usual text, a command or a script, is counted in one pass without the full rules.
    qsizetype joined = 0;
    // For "a\r\nb" the loop reaches the end with joined at 1, and 4 - 1 = 3 characters are
    // returned. Testing at > 0 first keeps at - 1 inside the text. An empty text gives 0.
    qsizetype at = 0;
    for (; at < text.size() && text.at(at).unicode() < 0x300; ++at)
        joined += at > 0 && text.at(at) == u'\n' && text.at(at - 1) == u'\r';
    if (at == text.size())
        return text.size() - joined;
    // A unit from U+0300 up was met, so the whole text is counted afresh and `joined` is dropped.
    // The finder starts at 0 and stops at the end of each character, so the number of stops is the
    // count.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (graphemes.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

namespace EditorContextTools {

QList<WindowTerminal> terminals(Workspace &workspace)
{
    // Panel sessions come first, then those of the dock. The flag records the source, from which
    // entry() picks the location and the pane keys.
    QList<WindowTerminal> result;
    for (TerminalSession *session : workspace.terminals().orderedSessions())
        result.append({session, false});
    for (TerminalSession *session : workspace.dockTerminalSessions())
        result.append({session, true});
    return result;
}

QString displayName(const TerminalSession &session)
{
    // The first instance keeps the bare name; a second "zsh" is shown, and must be named, as "zsh
    // 2".
    return session.instance() > 1 ? session.name() + u' ' + QString::number(session.instance()) : session.name();
}

// Unlike a tab, a terminal has no default: a missing or blank argument is refused, so that no text
// is typed into a terminal the agent did not name.
std::expected<TerminalSession *, Failure> resolveTerminal(const QJsonValue &terminal, Workspace &workspace)
{
    const QString text = terminal.isString() ? terminal.toString().trimmed() : QString();
    if (text.isEmpty())
        return std::unexpected(Failure::missingArgument(QStringLiteral("terminal")));
    const QList<WindowTerminal> open = terminals(workspace);
    if (const std::optional<QUuid> id = idFromText(text)) {
        const auto found = std::find_if(open.cbegin(), open.cend(),
                                        [&id](const WindowTerminal &candidate) { return candidate.session->id() == *id; });
        if (found != open.cend())
            return found->session;
    }
    // Exact case goes first. With "Build" and "build" open, "build" finds one terminal, while
    // "BUILD" finds none, then both when case is ignored, and is refused as ambiguous. Two exact
    // matches are ambiguous without a second try.
    QList<TerminalSession *> matches = named(open, text, false);
    if (matches.isEmpty())
        matches = named(open, text, true);
    if (matches.size() == 1)
        return matches.first();
    if (matches.isEmpty())
        return std::unexpected(Failure::noSuchTerminal(text));
    // Ids are listed because the names did not tell the terminals apart.
    QStringList ids;
    for (const TerminalSession *match : std::as_const(matches))
        ids.append(idText(match->id()));
    return std::unexpected(Failure::ambiguousTerminal(text, ids));
}

std::expected<QJsonObject, Failure> listTerminals(const QJsonObject &arguments, Workspace &workspace)
{
    // A caller id that is no id is ignored, not refused: the list is still what was asked for.
    const std::optional<QUuid> caller = idFromText(text(arguments, u"caller_id").value_or(QString()));
    QJsonArray entries;
    for (const WindowTerminal &terminal : terminals(workspace))
        entries.append(entry(terminal, workspace, caller));
    return QJsonObject{{QStringLiteral("terminals"), entries}};
}

std::expected<QJsonObject, Failure> readTerminal(const QJsonObject &arguments, Workspace &workspace)
{
    const std::expected<TerminalSession *, Failure> session = resolveTerminal(arguments.value(u"terminal"), workspace);
    if (!session)
        return std::unexpected(session.error());
    const qint64 wanted = integer(arguments, u"lines").value_or(defaultLineCount);
    if (wanted < 1)
        return std::unexpected(Failure::badArgument(QStringLiteral("lines"), Failure::Reason::mustBeOneOrGreater()));
    const TerminalEmulator *emulator = (*session)->emulator();
    // A session without an emulator reads as a default tail instead of failing, and a request
    // above terminalLineLimit is lowered, not refused.
    const TerminalBufferTail tail = emulator ? emulator->bufferTail(std::min(wanted, terminalLineLimit)) : TerminalBufferTail();
    const LimitedText text = limitedText(tail.text);
    // lines_returned is counted on the text after limitedText, so it fits what is sent. truncated
    // also covers rows held back by the line limit, which takes both a request and a buffer above
    // that limit: asking for far more lines than a short buffer has does not set it.
    return QJsonObject{
        {QStringLiteral("terminal"), terminalIdentity(**session)},
        {QStringLiteral("text"), text.text},
        {QStringLiteral("lines_returned"), lineSpan(text.text)},
        {QStringLiteral("total_lines"), tail.totalRows},
        {QStringLiteral("truncated"), text.truncated || std::min(wanted, tail.totalRows) > terminalLineLimit},
    };
}

// The checks go from the arguments to the state of the terminal, and each one returns before
// sendText, so a call they refuse types nothing.
std::expected<QJsonObject, Failure> sendToTerminal(const QJsonObject &arguments, Workspace &workspace)
{
    const std::expected<TerminalSession *, Failure> session = resolveTerminal(arguments.value(u"terminal"), workspace);
    if (!session)
        return std::unexpected(session.error());
    const std::expected<QString, Failure> typed = requiredText(arguments, QStringLiteral("text"));
    if (!typed)
        return std::unexpected(typed.error());
    // The limit is in UTF-8 bytes and does not include the Return added later.
    if (utf8Length(*typed) > terminalTextLimit)
        return std::unexpected(
            Failure::badArgument(QStringLiteral("text"), Failure::Reason::longerThan(terminalTextLimit)));
    const QString name = displayName(**session);
    if (!(*session)->isRunning())
        return std::unexpected(Failure::terminalNotRunning(name));
    // Only a Boolean false keeps the Return back; anything else an agent sends means the default.
    const bool pressesEnter = boolean(arguments, u"press_enter").value_or(true);
    // A missing emulator and a sendText that returns false end in the same failure.
    TerminalEmulator *emulator = (*session)->emulator();
    // Typed as one piece, so that the Return goes with the text or not at all.
    if (!emulator || !emulator->sendText(pressesEnter ? *typed + QChar(13) : *typed))
        return std::unexpected(Failure::terminalNotReading(name));
    // sent_characters covers the agent's text alone; the Return shows only in pressed_enter.
    return QJsonObject{
        {QStringLiteral("terminal"), terminalIdentity(**session)},
        {QStringLiteral("sent_characters"), qint64(graphemeCount(*typed))},
        {QStringLiteral("pressed_enter"), pressesEnter},
    };
}

} // namespace EditorContextTools
