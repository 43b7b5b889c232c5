/*
 * Answers an agent's questions about the open buffers: which tabs there are, what is selected, a
 * range of lines, the last lines, the matches of a search. A call that may name a buffer goes
 * through resolveTab first, and a failure there is passed back as it is; then its numbers are
 * checked or clamped and the JSON is built from the document. A search is split into a BufferQuery
 * read from the arguments, a search step that needs only text, and an answer step that goes back
 * to the document. That split lets findInBuffer run both steps in place and startFindInBuffer hand
 * the first to a worker.
 */
#include "Core/EditorTools/EditorReadingTools.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/EditorTools/EditorBufferReader.h"
#include "Core/EditorTools/EditorContextTools.h"
#include "Core/EditorTools/EditorTabs.h"
#include "Core/Find/BufferSearch.h"
#include "Core/Find/FindEngine.h"
#include "Core/Find/FindPattern.h"
#include "Core/Workspace/Workspace.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>

namespace {

using EditorContextTools::Failure;

// Starts from the identity that answers about a buffer share and adds the state of the tab.
// `front` may be null when no tab is active; is_active is then false.
QJsonObject tabEntry(EditorDocument &document, const EditorDocument *front)
{
    QJsonObject entry = EditorContextTools::identity(document);
    entry.insert(QStringLiteral("language"), document.language().name);
    entry.insert(QStringLiteral("lines"), EditorContextTools::lineCount(document));
    entry.insert(QStringLiteral("characters"), qint64(document.textStorage().length()));
    entry.insert(QStringLiteral("is_dirty"), document.isDirty());
    entry.insert(QStringLiteral("is_active"), &document == front);
    entry.insert(QStringLiteral("is_read_only"), document.isReadOnly());
    // The key appears only for a virtual document, so a missing is_virtual means false.
    if (document.origin().isVirtual())
        entry.insert(QStringLiteral("is_virtual"), true);
    return entry;
}

// Gives the line of a buffer offset and a column that counts from 1. In a line that starts at
// offset 40, offset 40 is column 1 and offset 43 is column 4. The column is a plain difference of
// offsets, so tabs and combining marks are not treated specially.
QJsonObject linePosition(EditorDocument &document, qint64 offset)
{
    const qint64 line = document.lineIndex().lineNumber(offset);
    return {{QStringLiteral("line"), line},
            {QStringLiteral("column"), offset - EditorContextTools::lineStart(document, line) + 1}};
}

// The options of a search an agent asks for: the rule every search of the editor follows.
FindOptions searchOptions(const QJsonObject &arguments)
{
    using EditorContextTools::boolean;
    // A flag that is left out counts as false: a plain call searches for literal text, ignores
    // case and also matches inside words.
    FindOptions options;
    options.matchCase = boolean(arguments, u"match_case").value_or(false);
    options.wholeWord = boolean(arguments, u"whole_word").value_or(false);
    options.useRegex = boolean(arguments, u"regex").value_or(false);
    return options;
}

// A number outside the range is pulled to its nearer end instead of being refused: with a range of
// 0 to 10, -3 becomes 0 and 50 becomes 10. The fallback goes through the same clamp. `low` must
// not be above `high`, since std::clamp is undefined then.
qint64 clampedInteger(const QJsonObject &arguments, QStringView name, qint64 fallback, qint64 low, qint64 high)
{
    return std::clamp(EditorContextTools::integer(arguments, name).value_or(fallback), low, high);
}

// Line and column are those of the start of the match, even when it runs over several lines, and
// the context is counted from that first line in both directions.
QJsonObject matchEntry(EditorDocument &document, TextRange found, qint64 context, qint64 total)
{
    const qint64 line = document.lineIndex().lineNumber(found.location);
    const qint64 first = std::max<qint64>(1, line - context);
    const qint64 last = std::min(line + context, total);
    EditorContextTools::LimitedText around =
        EditorContextTools::limitedText(EditorContextTools::bufferText(document, EditorContextTools::linesRange(document, first, last)));
    QJsonObject contextObject{
        {QStringLiteral("start_line"), first},
        {QStringLiteral("end_line"), last},
        {QStringLiteral("text"), around.text},
    };
    // This is about the context text alone, and the key is left out when nothing was cut.
    if (around.truncated)
        contextObject.insert(QStringLiteral("truncated"), true);
    return {
        {QStringLiteral("line"), line},
        {QStringLiteral("column"), found.location - EditorContextTools::lineStart(document, line) + 1},
        {QStringLiteral("text"), EditorContextTools::bufferText(document, found)},
        {QStringLiteral("context"), contextObject},
    };
}

// A search an agent asked for in one buffer, read from the call's arguments on the main thread.
struct BufferQuery {
    // Turns null if the document is destroyed while the query waits. search() does not touch it,
    // which lets it run off the main thread; answer() dereferences it, so the document must still
    // exist by then.
    QPointer<EditorDocument> document;
    QString query;
    FindOptions options;
    qint64 context = 0;
    // The most matches an answer lists; bufferQuery keeps it at 1 or more.
    qint64 limit = 0;

    // The matches in `text`, one more than asked for to tell whether there are more. Any thread.
    std::expected<QList<TextRange>, Failure> search(QStringView text) const
    {
        const std::expected<FindPattern, FindError> pattern = FindPattern::compile(query, options);
        // Only a regular expression can be reported as badly written. Any other query that does
        // not compile counts as one that matches nothing, and gives an empty list instead of a
        // failure.
        if (!pattern) {
            if (options.useRegex)
                return std::unexpected(Failure::badArgument("query", Failure::Reason::notValidRegularExpression()));
            return QList<TextRange>();
        }
        // The engine gives up after its time budget: a pattern that backtracks without end
        // costs a second rather than the window itself.
        FindEngine::RangeList found = FindEngine::matches(text, *pattern, std::nullopt, limit + 1);
        // No list at all differs from an empty one: the engine gave up, and the call fails instead
        // of passing off a partial search as complete.
        if (!found)
            return std::unexpected(Failure::badArgument("query", Failure::Reason::tookTooLongToSearch()));
        return *std::move(found);
    }

    // The tool's answer for what `search` found in the text as it still is. Main thread.
    QJsonObject answer(const QList<TextRange> &found) const
    {
        using namespace EditorContextTools;
        const qint64 total = lineCount(*document);
        QJsonArray matches;
        // search() may bring one match more than the limit. With a limit of 20 and 21 ranges
        // found, 20 are listed and more_matches is set; with exactly 20 found, the key is left
        // out.
        for (qsizetype index = 0; index < std::min<qsizetype>(found.size(), limit); ++index)
            matches.append(matchEntry(*document, found.at(index), context, total));
        QJsonObject answer{
            {QStringLiteral("tab"), identity(*document)},
            {QStringLiteral("query"), query},
            {QStringLiteral("matches"), matches},
        };
        if (found.size() > limit)
            answer.insert(QStringLiteral("more_matches"), true);
        return answer;
    }
};

// The window's search for its agents, kept with the window so that its worker is made once. The
// window runs their calls one after another, so one search at a time is all it needs.
BufferSearch &agentSearch(Workspace &workspace)
{
    // The object name is the key under which later calls find the same search again, so creation
    // and lookup must use the same one.
    static const QString name = QStringLiteral("agentBufferSearch");
    if (auto *search = workspace.findChild<BufferSearch *>(name, Qt::FindDirectChildrenOnly))
        return *search;
    // The workspace is the QObject parent and deletes the search along with itself; callers get a
    // reference and must not delete it.
    auto *search = new BufferSearch(&workspace);
    search->setObjectName(name);
    return *search;
}

// Reads and checks the arguments for both forms of the search, so that they refuse the same calls
// with the same failures. The tab is resolved first: a call with a wrong tab and no query reports
// the tab.
std::expected<BufferQuery, Failure> bufferQuery(const QJsonObject &arguments, Workspace &workspace)
{
    using namespace EditorContextTools;
    const std::expected<EditorDocument *, Failure> resolved = resolveTab(arguments, workspace);
    if (!resolved)
        return std::unexpected(resolved.error());
    const std::optional<QString> query = text(arguments, u"query");
    if (!query || query->isEmpty())
        return std::unexpected(Failure::missingArgument("query"));
    // Filled by position, so the values must stay in the order of the fields of BufferQuery.
    // context and limit have the same type, and swapping them would still compile.
    return BufferQuery{*resolved, *query, searchOptions(arguments),
                       clampedInteger(arguments, u"context_lines", defaultContextLines, 0, contextLineLimit),
                       clampedInteger(arguments, u"max_matches", defaultMatchCount, 1, matchLimit)};
}

} // namespace

namespace EditorContextTools {

// Keeps the order of the workspace's documents. With 503 tabs open the answer holds 500 entries
// and omitted_tabs is 3. A window without tabs gives an empty array, not a failure.
std::expected<QJsonObject, Failure> openTabs(const QJsonObject &, Workspace &workspace)
{
    const QList<EditorDocument *> &documents = workspace.documents();
    const EditorDocument *front = workspace.activeDocument();
    QJsonArray tabs;
    for (qsizetype index = 0; index < std::min(documents.size(), tabListLimit); ++index)
        tabs.append(tabEntry(*documents[index], front));
    QJsonObject answer{{QStringLiteral("tabs"), tabs}};
    if (documents.size() > tabListLimit)
        answer.insert(QStringLiteral("omitted_tabs"), qint64(documents.size() - tabListLimit));
    QJsonArray folders;
    for (const WorkspaceFolder &folder : workspace.folders().workspaceFolders())
        folders.append(folder.url.toLocalFile());
    if (!folders.isEmpty())
        answer.insert(QStringLiteral("workspace_folders"), folders);
    return answer;
}

std::expected<QJsonObject, Failure> activeBuffer(const QJsonObject &arguments, Workspace &workspace)
{
    const std::expected<EditorDocument *, Failure> document = resolveTab(arguments, workspace);
    if (!document)
        return std::unexpected(document.error());
    return read(**document, 1, std::nullopt);
}

// Reports the selection in the active editor group. A document can have several sessions, so the
// group decides which one counts; if the document has none there, the call fails instead of using
// the selection of another group.
std::expected<QJsonObject, Failure> selection(const QJsonObject &, Workspace &workspace)
{
    EditorDocument *document = workspace.activeDocument();
    if (!document)
        return std::unexpected(Failure::noActiveTab());
    if (document->sessions().empty())
        return std::unexpected(Failure::noActiveEditor());
    const DocumentSession *session = document->session(workspace.activeGroupID());
    if (!session)
        return std::unexpected(Failure::noActiveEditor());
    lineCount(*document);
    const qint64 length = document->textStorage().length();
    const TextRange selected = session->selectedRange();
    // Keeps the range inside the text. In a buffer of 100 characters, a selection at 95 with
    // length 20 becomes start 95 and 5 characters. The start is clamped first because the room
    // left for the length depends on it.
    const qint64 start = std::clamp<qint64>(selected.location, 0, length);
    const qint64 characters = std::clamp<qint64>(selected.length, 0, length - start);

    QJsonObject answer{
        {QStringLiteral("tab"), identity(*document)},
        {QStringLiteral("has_selection"), characters > 0},
        {QStringLiteral("start"), linePosition(*document, start)},
        {QStringLiteral("end"), linePosition(*document, start + characters)},
        {QStringLiteral("characters"), characters},
    };
    // A single range is an ordinary selection, so the count is reported only from 2 up.
    if (const qsizetype ranges = session->columnSelectionRangeCount(); ranges > 1)
        answer.insert(QStringLiteral("column_selection_ranges"), qint64(ranges));
    // With nothing selected, start and end are the same position and the text key is left out.
    if (characters > 0) {
        const LimitedText text = limitedText(bufferText(*document, TextRange{qsizetype(start), qsizetype(characters)}));
        answer.insert(QStringLiteral("text"), text.text);
        if (text.truncated)
            answer.insert(QStringLiteral("truncated"), true);
    }
    return answer;
}

// A start below 1 or an end before the start is refused, not clamped. Equal values ask for a
// single line, and a missing end_line is handed to read() as no end.
std::expected<QJsonObject, Failure> readLines(const QJsonObject &arguments, Workspace &workspace)
{
    const std::expected<EditorDocument *, Failure> document = resolveTab(arguments, workspace);
    if (!document)
        return std::unexpected(document.error());
    const std::expected<qint64, Failure> start = requiredInteger(arguments, QStringLiteral("start_line"));
    if (!start)
        return std::unexpected(start.error());
    if (*start < 1)
        return std::unexpected(Failure::badArgument("start_line", Failure::Reason::mustBeOneOrGreater()));
    const std::optional<qint64> end = integer(arguments, u"end_line");
    if (end && *end < *start)
        return std::unexpected(Failure::badArgument("end_line", Failure::Reason::mustNotBeBeforeStartLine()));
    return read(**document, *start, end);
}

std::expected<QJsonObject, Failure> tailLines(const QJsonObject &arguments, Workspace &workspace)
{
    const std::expected<EditorDocument *, Failure> document = resolveTab(arguments, workspace);
    if (!document)
        return std::unexpected(document.error());
    const qint64 wanted = integer(arguments, u"lines").value_or(defaultLineCount);
    if (wanted < 1)
        return std::unexpected(Failure::badArgument("lines", Failure::Reason::mustBeOneOrGreater()));
    // With 100 lines and 10 wanted, reading starts at 100 - 10 + 1 = 91; with 5 lines and 10
    // wanted the sum is -4, which max() raises to 1. Capping the count before the subtraction
    // moves the start of an oversized request towards the end, so the last lines are the ones
    // asked for.
    const qint64 total = lineCount(**document);
    return read(**document, std::max<qint64>(1, total - std::min(wanted, readLineLimit) + 1), total);
}

// Searches and answers within one call on the calling thread, so the ranges still fit the text
// when the answer is built.
std::expected<QJsonObject, Failure> findInBuffer(const QJsonObject &arguments, Workspace &workspace)
{
    const std::expected<BufferQuery, Failure> asked = bufferQuery(arguments, workspace);
    if (!asked)
        return std::unexpected(asked.error());
    const std::expected<QList<TextRange>, Failure> found = asked->search(asked->document->textStorage().contiguousText());
    if (!found)
        return std::unexpected(found.error());
    return asked->answer(*found);
}

void startFindInBuffer(const QJsonObject &arguments, Workspace &workspace, Answer answer)
{
    // Refused arguments are answered here, before the function returns; only a usable query
    // reaches the worker.
    std::expected<BufferQuery, Failure> asked = bufferQuery(arguments, workspace);
    if (!asked)
        return answer(std::unexpected(asked.error()));
    // Taken before `asked` is moved from. The reference is to the document itself, not to the
    // query's pointer, so it still holds further down.
    EditorDocument &document = *asked->document;
    // Compiling a long query takes as long as searching with it: both happen on the worker,
    // over the text where it lies, while the window goes on.
    const auto shared = std::make_shared<std::pair<BufferQuery, Answer>>(*std::move(asked), std::move(answer));
    // The outer part works only on the text of the run. Whatever touches the document or the
    // callback belongs in the function given to finish().
    auto work = [shared](BufferSearch::Run &run) {
        std::expected<QList<TextRange>, Failure> found = shared->first.search(run.text());
        run.finish([shared, found = std::move(found)] {
            if (found)
                shared->second(shared->first.answer(*found));
            else
                shared->second(std::unexpected(found.error()));
        });
    };
    // A search that is stopped still answers its call, with a failure. The display name is copied
    // now, so the handler does not need the document later.
    BufferSearch::Handlers handlers;
    handlers.stopped = [shared, name = document.displayName()](BufferSearch::Stop) {
        shared->second(std::unexpected(Failure::changedWhileSearching(name)));
    };
    agentSearch(workspace).start(document.textStorage(), document, std::move(work), std::move(handlers));
}

} // namespace EditorContextTools
