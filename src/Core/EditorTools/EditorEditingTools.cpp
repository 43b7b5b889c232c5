#include "Core/EditorTools/EditorEditingTools.h"

#include "Core/Diff/UnifiedDiff.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/EditorTools/EditorBufferReader.h"
#include "Core/EditorTools/EditorContextTools.h"
#include "Core/EditorTools/EditorTabs.h"
#include "Core/Folders/WindowFolders.h"
#include "Core/Workspace/Workspace.h"

#include <QFileInfo>

#include <algorithm>

namespace {

using EditorContextTools::Failure;

// One change of a buffer's text, worked out before anything changes.
struct PlannedEdit {
    TextRange range;
    QString text;
    // The text begins with a break of its own, so that it starts on a line after the offset's.
    bool startsWithAddedBreak = false;
};

// Lines `start` through `end` (stopping at the last line) of a buffer with at least `start`
// lines, to become `text`.
PlannedEdit plannedReplacement(EditorDocument &document, qint64 start, qint64 end, const QString &text)
{
    const qint64 total = EditorContextTools::lineCount(document);
    const TextRange range = EditorContextTools::linesRange(document, start, std::min(end, total));
    return {range, EditorContextTools::matchingTrailingNewline(EditorContextTools::bufferText(document, range), text)};
}

// `text` as whole lines before line `before` (appended beyond the last line), starting on a
// line of its own.
PlannedEdit plannedInsertion(EditorDocument &document, qint64 before, QString text)
{
    const qint64 total = EditorContextTools::lineCount(document);
    const qsizetype length = document.textStorage().length();
    const qsizetype offset = before <= total ? qsizetype(EditorContextTools::lineStart(document, before)) : length;
    if (!text.endsWith(u'\n'))
        text.append(u'\n');
    const bool addsBreak = offset == length && length > 0 && document.textStorage().characterAt(length - 1) != u'\n';
    if (addsBreak)
        text.prepend(u'\n');
    return {TextRange{offset, 0}, std::move(text), addsBreak};
}


bool apply(EditorDocument &document, Workspace &workspace, const PlannedEdit &edit)
{
    DocumentSession *session = workspace.editorSession(document);
    return session && session->replace(edit.range, edit.text, EditorContextTools::agentEditActionName());
}

// The editable buffer an edit names.
std::expected<EditorDocument *, Failure> editableTab(const QJsonObject &arguments, Workspace &workspace)
{
    const std::expected<EditorDocument *, Failure> document = EditorContextTools::resolveTab(arguments, workspace);
    if (document && !EditorContextTools::isEditableByAgents(**document))
        return std::unexpected(Failure::notEditable((*document)->displayName()));
    return document;
}

// Texts compare as Unicode text, one final "\n" aside.
bool sameLines(QStringView buffer, QStringView expected)
{
    const auto comparable = [](QStringView text) {
        if (text.endsWith(u'\n'))
            text.chop(1);
        return text.toString().normalized(QString::NormalizationForm_C);
    };
    return comparable(buffer) == comparable(expected);
}

struct ReplaceArguments {
    qint64 start = 0;
    qint64 end = 0;
    QString text;
};

// The lines and text of a replacement, checked in the order the tool reports them.
std::expected<ReplaceArguments, Failure> replaceArguments(const QJsonObject &arguments, EditorDocument &document)
{
    using namespace EditorContextTools;
    const std::expected<qint64, Failure> start = requiredInteger(arguments, QStringLiteral("start_line"));
    if (!start)
        return std::unexpected(start.error());
    const std::expected<qint64, Failure> end = requiredInteger(arguments, QStringLiteral("end_line"));
    if (!end)
        return std::unexpected(end.error());
    std::expected<QString, Failure> replacement = requiredText(arguments, QStringLiteral("text"));
    if (!replacement)
        return std::unexpected(replacement.error());
    if (*start < 1)
        return std::unexpected(Failure::badArgument("start_line", Failure::Reason::mustBeOneOrGreater()));
    if (*end < *start)
        return std::unexpected(Failure::badArgument("end_line", Failure::Reason::mustNotBeBeforeStartLine()));
    if (const qint64 total = lineCount(document); *start > total)
        return std::unexpected(Failure::badArgument("start_line", Failure::Reason::pastEndOfBuffer(total)));
    return ReplaceArguments{*start, *end, *std::move(replacement)};
}

struct InsertArguments {
    qint64 before = 0;
    QString text;
};

std::expected<InsertArguments, Failure> insertArguments(const QJsonObject &arguments)
{
    using namespace EditorContextTools;
    const std::expected<qint64, Failure> before = requiredInteger(arguments, QStringLiteral("before_line"));
    if (!before)
        return std::unexpected(before.error());
    std::expected<QString, Failure> text = requiredText(arguments, QStringLiteral("text"));
    if (!text)
        return std::unexpected(text.error());
    if (*before < 1)
        return std::unexpected(Failure::badArgument("before_line", Failure::Reason::mustBeOneOrGreater()));
    return InsertArguments{*before, *std::move(text)};
}

// A folder becomes the window's root and a workspace file its workspace when opened: neither
// is a buffer, so an agent's open must not change the window that way.
bool namesBuffer(const QUrl &url)
{
    const QFileInfo item(url.toLocalFile());
    return !item.isDir() && !WindowFolders::isWorkspaceFile(item.filePath());
}

// What the window would ask a person about before reading, or could never read as text, is
// refused here with its reason; the window's other questions are answered unseen (below).
std::optional<Failure::Reason> unopenableByAnAgent(const QUrl &url)
{
    const QFileInfo item(url.toLocalFile());
    if (!item.isFile())
        return Failure::Reason::namesPipeOrDevice();
    if (item.size() > Workspace::largeFileThreshold)
        return Failure::Reason::namesFileLargerThan(Workspace::largeFileThreshold);
    return std::nullopt;
}

} // namespace

namespace EditorContextTools {

QString agentEditActionName()
{
    return QStringLiteral("Claude Edit");
}

std::expected<QJsonObject, Failure> openFile(const QJsonObject &arguments, Workspace &workspace)
{
    const QString path = text(arguments, u"path").value_or(QString()).trimmed();
    if (path.isEmpty())
        return std::unexpected(Failure::missingArgument("path"));
    const std::optional<QUrl> url = resolveFile(path, workspace);
    if (!url)
        return std::unexpected(Failure::noSuchTab(path));
    if (Workspace::isVaultFile(url->toLocalFile()))
        return std::unexpected(Failure::badArgument("path", Failure::Reason::namesEncryptedVault()));
    if (!namesBuffer(*url))
        return std::unexpected(Failure::badArgument("path", Failure::Reason::couldNotOpen()));
    if (const std::optional<Failure::Reason> refused = unopenableByAnAgent(*url))
        return std::unexpected(Failure::badArgument("path", *refused));
    // A question (a file that does not look like text, one open in another window) would hold
    // this call and every later one of every client until someone answered it: it is declined.
    const WindowAlertPresenter::Unattended unattended(workspace.alerts());
    EditorDocument *document = workspace.open(*url);
    if (!document)
        return std::unexpected(Failure::badArgument("path", Failure::Reason::couldNotOpen()));
    return QJsonObject{{QStringLiteral("opened"), identity(*document)}, {QStringLiteral("lines"), lineCount(*document)}};
}

std::expected<QJsonObject, Failure> switchTab(const QJsonObject &arguments, Workspace &workspace)
{
    const std::expected<EditorDocument *, Failure> document = resolveTab(arguments, workspace);
    if (!document)
        return std::unexpected(document.error());
    workspace.showInActivePane(**document);
    return QJsonObject{{QStringLiteral("switched_to"), identity(**document)}};
}

std::expected<QJsonObject, Failure> replaceLines(const QJsonObject &arguments, Workspace &workspace)
{
    const std::expected<EditorDocument *, Failure> resolved = editableTab(arguments, workspace);
    if (!resolved)
        return std::unexpected(resolved.error());
    EditorDocument &document = **resolved;
    const std::expected<ReplaceArguments, Failure> checked = replaceArguments(arguments, document);
    if (!checked)
        return std::unexpected(checked.error());
    const PlannedEdit edit = plannedReplacement(document, checked->start, checked->end, checked->text);
    if (const std::optional<QString> expected = text(arguments, u"expected_text");
        expected && !sameLines(bufferText(document, edit.range), *expected))
        return std::unexpected(Failure::staleRange(document.displayName()));
    const qint64 replaced = std::min(checked->end, lineCount(document)) - checked->start + 1;
    if (!apply(document, workspace, edit))
        return std::unexpected(Failure::editRefused());
    return QJsonObject{
        {QStringLiteral("tab"), identity(document)},
        {QStringLiteral("replaced_lines"), replaced},
        {QStringLiteral("total_lines"), lineCount(document)},
    };
}

std::expected<QJsonObject, Failure> insertLines(const QJsonObject &arguments, Workspace &workspace)
{
    const std::expected<EditorDocument *, Failure> resolved = editableTab(arguments, workspace);
    if (!resolved)
        return std::unexpected(resolved.error());
    EditorDocument &document = **resolved;
    const std::expected<InsertArguments, Failure> checked = insertArguments(arguments);
    if (!checked)
        return std::unexpected(checked.error());
    const PlannedEdit edit = plannedInsertion(document, checked->before, checked->text);
    // Where the inserted text starts: the line at the offset, or the one after it when the
    // text had to begin with a break of its own.
    const qint64 insertedAt = document.lineIndex().lineNumber(edit.range.location) + (edit.startsWithAddedBreak ? 1 : 0);
    if (!apply(document, workspace, edit))
        return std::unexpected(Failure::editRefused());
    return QJsonObject{
        {QStringLiteral("tab"), identity(document)},
        {QStringLiteral("inserted_at_line"), insertedAt},
        {QStringLiteral("total_lines"), lineCount(document)},
    };
}

QString matchingTrailingNewline(QStringView replaced, const QString &replacement)
{
    if (replaced.endsWith(u'\n') && !replacement.isEmpty() && !replacement.endsWith(u'\n'))
        return replacement + u'\n';
    return replacement;
}

std::optional<QString> proposedPatch(const QString &tool, const QJsonObject &input, Workspace &workspace)
{
    const QString name = tool.startsWith(QLatin1String(permissionRulePrefix))
        ? tool.mid(qsizetype(std::char_traits<char>::length(permissionRulePrefix)))
        : tool;
    if (name != QStringLiteral("replace_lines") && name != QStringLiteral("insert_lines"))
        return std::nullopt;
    const std::expected<EditorDocument *, Failure> resolved = resolveTab(input, workspace);
    if (!resolved)
        return std::nullopt;
    EditorDocument &document = **resolved;
    std::optional<PlannedEdit> edit;
    if (name == QStringLiteral("insert_lines")) {
        if (const std::expected<InsertArguments, Failure> checked = insertArguments(input))
            edit = plannedInsertion(document, checked->before, checked->text);
    } else if (const std::expected<ReplaceArguments, Failure> checked = replaceArguments(input, document)) {
        edit = plannedReplacement(document, checked->start, checked->end, checked->text);
    }
    if (!edit)
        return std::nullopt;
    const QString old = document.textStorage().string();
    QString changed = old;
    changed.replace(edit->range.location, edit->range.length, edit->text);
    const QString patch = UnifiedDiff::diff(old, changed, 2);
    if (patch.isEmpty())
        return std::nullopt;
    return patch;
}

} // namespace EditorContextTools
