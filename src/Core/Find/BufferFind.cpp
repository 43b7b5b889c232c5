/*
 * Turns an editor's text, selection and query into plain results for the find commands: a range to
 * select, ranges to mark or edits to make, with the status line to show. The matching is left to
 * `FindEngine` and `BufferMatching`; the code here chooses the range and the limit, and turns a
 * search error into its message. Stepping and replacing heed the selection, while counting and
 * marking take the whole text. Nothing is kept between calls.
 */
#include "Core/Find/BufferFind.h"

#include "Core/Find/FindEngine.h"

namespace {

// Only a count of exactly 1 takes the singular, so zero reads "0 matches". The words are read as
// Latin-1, so plain ASCII is what belongs in them.
QString counted(qsizetype count, const char *singular, const char *plural)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? singular : plural);
}

// The count of the whole text as the status says it, or why there is none.
QString wholeTextCount(QStringView text, QStringView query, const FindOptions &options)
{
    // No range is passed, so this counts the whole text even when a step kept to the selection.
    const FindEngine::RangeList found = FindEngine::matches(text, query, options, std::nullopt, BufferFind::countLimit);
    return found ? BufferFind::countText(found->size()) : found.error().message;
}

} // namespace

namespace BufferFind {

QString countText(qsizetype count)
{
    return counted(count, "match", "matches");
}

QString markedText(qsizetype count)
{
    return QStringLiteral("Marked ") + QString::number(count);
}

QString replacedText(qsizetype count)
{
    return QStringLiteral("Replaced ") + counted(count, "occurrence", "occurrences");
}

QString noMatchesText()
{
    return QStringLiteral("No matches");
}

QString partialCountText(qsizetype count)
{
    return countText(count) + QChar(0x2026);
}

QString partialMarkedText(qsizetype count)
{
    return markedText(count) + QChar(0x2026);
}

QString searchingText()
{
    return QStringLiteral("Searching") + QChar(0x2026);
}

QString textChangedText()
{
    return QStringLiteral("Nothing replaced: the text changed during the search");
}

QString nothingReplacedText(bool readOnly)
{
    return readOnly ? QStringLiteral("Nothing replaced: the document is read-only")
                    : QStringLiteral("Nothing replaced: the document cannot be changed now");
}

// With the option on but only a caret and no selected text, this is false and the commands take
// the whole text instead of an empty range.
bool keepsToSelection(const FindOptions &options, TextRange selection)
{
    return options.inSelection && !selection.isEmpty();
}

bool seedsQuery(TextRange selection)
{
    return selection.length > 0 && selection.length <= seedLimit;
}

std::optional<TextRange> searchRange(const FindOptions &options, TextRange selection)
{
    return keepsToSelection(options, selection) ? std::optional(selection) : std::nullopt;
}

// The compile error is dropped here, so a caller cannot show its reason: a step with a broken
// expression ends as "No matches".
FindPattern patternOf(QStringView query, const FindOptions &options)
{
    return FindPattern::compile(query, options).value_or(FindPattern());
}

FindEngine::FoundRange step(QStringView text, const FindPattern &pattern, const FindOptions &options,
                            TextRange selection, bool backwards, const BufferMatching::Limits &limits)
{
    const std::optional<TextRange> range = searchRange(options, selection);
    // Going back needs only where the selection starts. Going forward needs the whole selection:
    // its end is where the search begins, and whether it is empty decides if an empty match at the
    // caret is passed over.
    return backwards
        ? BufferMatching::findPrevious(text, pattern, options.wrapAround, selection.location, range, limits)
        : BufferMatching::findNext(text, pattern, options.wrapAround, selection, range, limits);
}

Step findNext(QStringView text, TextRange selection, QStringView query, const FindOptions &options, bool backwards)
{
    const FindEngine::FoundRange found =
        step(text, patternOf(query, options), options, selection, backwards, BufferMatching::Limits::wholeBudget());
    if (!found)
        return Step{std::nullopt, found.error().message, true};
    // The outer value tells whether the search ran to its end, the inner one whether it found
    // anything, so both are checked before the range is read.
    if (!*found)
        return Step{std::nullopt, noMatchesText(), true};
    // The count is a second search with its own limit. If that one fails, its message becomes the
    // status, yet the match is still selected and there is no beep.
    return Step{*found, wholeTextCount(text, query, options), false};
}

Marks markAll(QStringView text, QStringView query, const FindOptions &options)
{
    FindEngine::RangeList found = FindEngine::matches(text, query, options, std::nullopt, markLimit);
    if (!found)
        return Marks{{}, found.error().message};
    // The count is read before the list is moved from on the next line.
    const qsizetype count = found->size();
    return Marks{std::move(*found), markedText(count)};
}

QString countMatches(QStringView text, QStringView query, const FindOptions &options)
{
    return wholeTextCount(text, query, options);
}

std::optional<FindEdit> replaceSelection(QStringView text, TextRange selection, QStringView query,
                                     const FindOptions &options, QStringView replacement)
{
    const std::expected<FindPattern, FindError> pattern = FindPattern::compile(query, options);
    if (!pattern)
        return std::nullopt;
    // A failed search and a selection that is not exactly a match both give no edit, and the
    // caller cannot tell them apart.
    const auto match = FindEngine::exactMatch(text, *pattern, selection);
    if (!match || !*match)
        return std::nullopt;
    // Only a regular expression has its replacement expanded; for a plain query the text goes in
    // just as typed.
    const QString with = options.useRegex ? FindEngine::expandTemplate(replacement, text, **match)
                                          : replacement.toString();
    return FindEdit{selection, with};
}

Replaced replaceAll(QStringView text, TextRange selection, QStringView query, const FindOptions &options,
                    QStringView replacement)
{
    std::expected<QList<FindEdit>, FindError> edits =
        FindEngine::replacements(text, query, options, BufferFind::searchRange(options, selection), replacement);
    // A search that fails yields no edits at all, so the text is never replaced only in part.
    if (!edits)
        return Replaced{{}, edits.error().message};
    if (edits->isEmpty())
        return Replaced{{}, noMatchesText()};
    const qsizetype count = edits->size();
    return Replaced{std::move(*edits), replacedText(count)};
}

} // namespace BufferFind
