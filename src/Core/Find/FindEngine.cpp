/*
 * Turns a query into a compiled pattern, walks its matches over a range of the text and gives back
 * ranges, edits or the replaced text. Each call builds its own matcher with its own deadline, so
 * nothing is shared between calls. Both replacing functions run through one helper that expands
 * the template for each match, while the two directional finds check their input here and leave
 * the search to `BufferMatching`. An error from a walk is passed on in place of what was gathered
 * before it.
 */
#include "Core/Find/FindEngine.h"

#include "Core/Find/BufferMatching.h"

#include "Core/Find/FindMatcher.h"

#include <algorithm>
#include <cctype>

namespace {

using Clock = std::chrono::steady_clock;

// A point in time, not a duration: all matches of one walk draw on the same budget, however many
// there are.
Clock::time_point deadline()
{
    return Clock::now() + FindEngine::matchTimeBudget;
}

bool isAsciiPunctuation(char16_t unit)
{
    // The range test has to come first, because `std::ispunct` is undefined for values that do not
    // fit an unsigned char, such as 0x20AC.
    return unit < 0x80 && std::ispunct(int(unit));
}

// Calls `visit` with each match in `range` until it returns false.
template<typename Visit>
std::expected<void, FindError> forEachMatch(FindMatcher &matcher, TextRange range, Visit &&visit)
{
    return matcher.forEach(range, std::forward<Visit>(visit));
}

// The pattern of `query` when it can find anything in `range` of `text`.
std::optional<FindPattern> searchablePattern(QStringView text, QStringView query, const FindOptions &options,
                                             TextRange range)
{
    std::expected<FindPattern, FindError> pattern = FindPattern::compile(query, options);
    // All three cases end as "no pattern", which the callers report as nothing found and not as an
    // error. The pattern may only be asked whether it is empty once it is known to have compiled.
    if (!pattern || pattern->isEmpty() || !range.fitsIn(text.size()))
        return std::nullopt;
    return std::move(*pattern);
}

TextRange searchRangeIn(QStringView text, std::optional<TextRange> range)
{
    return range.value_or(TextRange{0, text.size()});
}

// Calls `visit(range, expanded)` for each match in `range` of `text`, in order: `expanded` is
// the template expanded for the match when `options.useRegex` is on, else null (the
// replacement goes in as typed).
template<typename Visit>
std::expected<void, FindError> forEachReplacement(QStringView text, QStringView query, const FindOptions &options,
                                                  std::optional<TextRange> range, QStringView replacement,
                                                  Visit &&visit)
{
    const TextRange searched = searchRangeIn(text, range);
    const std::optional<FindPattern> pattern = searchablePattern(text, query, options, searched);
    if (!pattern)
        return {};
    FindMatcher matcher(*pattern, text, deadline());
    return forEachMatch(matcher, searched, [&](const FindMatcher &at) {
        if (options.useRegex) {
            // The groups are read from the original text, so earlier replacements cannot change
            // what a later one inserts. The string lives only until `visit` returns, so a visitor
            // must copy what it keeps.
            const QString expanded = FindEngine::expandTemplate(replacement, text, at.match());
            visit(at.range(), &expanded);
        } else {
            visit(at.range(), nullptr);
        }
        return true;
    });
}

} // namespace

namespace FindEngine {

QString escapedPattern(QStringView text)
{
    // A backslash before any ASCII punctuation makes it literal in every context of the
    // expression syntax; letters, digits, white space and all else already match themselves.
    QString escaped;
    // The worst case is a backslash before every unit, so twice the length is enough without
    // growing again.
    escaped.reserve(text.size() * 2);
    for (const QChar unit : text) {
        if (isAsciiPunctuation(unit.unicode()))
            escaped += QLatin1Char('\\');
        escaped += unit;
    }
    return escaped;
}

QString escapedTemplate(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar unit : text) {
        // These are the two characters `expandTemplate` treats specially, so "$5" becomes "\$5"
        // and comes out of it as "$5" again.
        if (unit == QLatin1Char('\\') || unit == QLatin1Char('$'))
            escaped += QLatin1Char('\\');
        escaped += unit;
    }
    return escaped;
}

RangeList matches(QStringView text, QStringView query, const FindOptions &options, std::optional<TextRange> range,
                  qsizetype limit)
{
    const std::expected<FindPattern, FindError> pattern = FindPattern::compile(query, options);
    if (!pattern)
        return QList<TextRange>();
    return matches(text, *pattern, range, limit);
}

RangeList matches(QStringView text, const FindPattern &pattern, std::optional<TextRange> range, qsizetype limit)
{
    QList<TextRange> found;
    const TextRange searched = searchRangeIn(text, range);
    if (pattern.isEmpty() || !searched.fitsIn(text.size()))
        return found;
    FindMatcher matcher(pattern, text, deadline());
    const auto walked = forEachMatch(matcher, searched, [&](const FindMatcher &at) {
        found.append(at.range());
        // The match is added before the limit is tested, which is why a limit of 0 still gives
        // one. With a limit of 2 the walk goes on after the first (1 < 2) and stops after the
        // second.
        return found.size() < limit;
    });
    if (!walked)
        return std::unexpected(walked.error());
    return found;
}

// The walk that can stop, given the whole budget and no cancellation: one walk for both.
FoundRange findPrevious(QStringView text, QStringView query, const FindOptions &options, qsizetype location,
                        std::optional<TextRange> searchRange)
{
    const std::optional<FindPattern> pattern = searchablePattern(text, query, options, searchRangeIn(text, searchRange));
    if (!pattern)
        return std::nullopt;
    return BufferMatching::findPrevious(text, *pattern, options.wrapAround, location, searchRange,
                                        BufferMatching::Limits::wholeBudget());
}

FoundRange findNext(QStringView text, QStringView query, const FindOptions &options, TextRange selection,
                    std::optional<TextRange> searchRange)
{
    const std::optional<FindPattern> pattern = searchablePattern(text, query, options, searchRangeIn(text, searchRange));
    if (!pattern)
        return std::nullopt;
    return BufferMatching::findNext(text, *pattern, options.wrapAround, selection, searchRange,
                                    BufferMatching::Limits::wholeBudget());
}

std::expected<std::optional<FindMatch>, FindError> exactMatch(QStringView text, const FindPattern &pattern,
                                                              TextRange selection)
{
    if (pattern.isEmpty() || selection.isEmpty() || !selection.fitsIn(text.size()))
        return std::nullopt;
    FindMatcher matcher(pattern, text, deadline());
    // `matchAtStart` takes no position, so the matcher must be given the selection before it is
    // asked.
    matcher.limitTo(selection);
    const std::expected<bool, FindError> found = matcher.matchAtStart();
    if (!found)
        return std::unexpected(found.error());
    // A match may cover only part of the selection: "cat" against a selected "cats" has length 3,
    // not 4, and does not count.
    if (!*found || matcher.range() != selection)
        return std::nullopt;
    return matcher.match();
}

QString expandTemplate(QStringView replacementTemplate, QStringView text, const FindMatch &match)
{
    // Entry 0 is the whole match, so the highest group number is one less than the size. An empty
    // list gives -1, and then every reference inserts nothing.
    const qsizetype groupCount = match.groups.size() - 1;
    QString expanded;
    for (qsizetype at = 0; at < replacementTemplate.size(); ++at) {
        const QChar unit = replacementTemplate[at];
        const bool hasNext = at + 1 < replacementTemplate.size();
        if (unit == QLatin1Char('\\') && hasNext) {
            // Stepping over the escaped unit here keeps it from being read as the start of a
            // reference: "\$1" gives "$1".
            expanded += replacementTemplate[++at];
            continue;
        }
        // `isDigit` also accepts digits of other scripts, which lie above '9'. They must not get
        // through, since the number is worked out by subtracting '0'.
        if (unit != QLatin1Char('$') || !hasNext || !replacementTemplate[at + 1].isDigit()
            || replacementTemplate[at + 1].unicode() > u'9') {
            expanded += unit;
            continue;
        }
        // The first digit is taken even when no such group exists, so "$7" with three groups
        // inserts nothing.
        qsizetype group = replacementTemplate[++at].unicode() - u'0';
        while (at + 1 < replacementTemplate.size()) {
            const char16_t next = replacementTemplate[at + 1].unicode();
            // With 12 groups, "$123" starts at 1, takes the 2 (12 is not above 12) and stops
            // before the 3 (123 is), which is then copied as text. The bound also keeps the number
            // from overflowing on a long run of digits.
            if (next < u'0' || next > u'9' || group * 10 + (next - u'0') > groupCount)
                break;
            group = group * 10 + (next - u'0');
            ++at;
        }
        // A missing group gets the location -1, so the test below drops it just like one that took
        // no part in the match.
        const TextRange captured = group <= groupCount ? match.groups[group] : TextRange{-1, 0};
        if (captured.location >= 0 && captured.fitsIn(text.size()))
            expanded += text.sliced(captured.location, captured.length);
    }
    return expanded;
}

std::expected<QList<FindEdit>, FindError> replacements(QStringView text, QStringView query, const FindOptions &options,
                                                       std::optional<TextRange> range, QStringView replacement)
{
    QList<FindEdit> edits;
    // One string shared by every literal replacement.
    const QString literal = options.useRegex ? QString() : replacement.toString();
    const auto walked = forEachReplacement(text, query, options, range, replacement,
                                           [&](TextRange found, const QString *expanded) {
                                               // The ranges are places in the original text, not
                                               // shifted by the edits before them.
                                               edits.append(FindEdit{found, expanded ? *expanded : literal});
                                           });
    if (!walked)
        return std::unexpected(walked.error());
    return edits;
}

std::expected<FindReplacement, FindError> replaceAll(QStringView text, QStringView query, const FindOptions &options,
                                                     std::optional<TextRange> range, QStringView replacement)
{
    FindReplacement replaced;
    replaced.text.reserve(text.size());
    // Where the part of the text not yet written out begins.
    qsizetype copied = 0;
    const auto walked = forEachReplacement(text, query, options, range, replacement,
                                           [&](TextRange found, const QString *expanded) {
                                               // For "a-b-c" with "-" replaced by "+", the match at
                                               // 1 copies "a" and moves `copied` to 2, and the
                                               // match at 3 copies "b" and moves it to 4. This
                                               // relies on matches coming in order without overlap,
                                               // or the length would be negative.
                                               replaced.text += text.sliced(copied, found.location - copied);
                                               replaced.text += expanded ? QStringView(*expanded) : replacement;
                                               copied = found.end();
                                               ++replaced.count;
                                           });
    if (!walked)
        return std::unexpected(walked.error());
    // The rest after the last match, "c" in that example. Without a match, or with a query that
    // does not compile, `copied` is still 0 and the whole text comes back unchanged.
    replaced.text += text.sliced(copied);
    return replaced;
}

} // namespace FindEngine
