/*
 * Walks the matches of a pattern through one text and builds stepping, collecting and replacing on
 * that walk. Every public search first asks `searchableRange`, which turns an empty pattern or a
 * range outside the text into an empty result rather than an error. Control then passes through
 * `MatchWalk` to `walkMatches`, which cuts plain text into chunks and hands expressions to the
 * matcher whole. The visitor steers the walk: answering false ends it early and still counts as
 * success, while a passed deadline ends it as an error. Nothing is kept here between calls.
 */
#include "Core/Find/BufferMatching.h"

#include <algorithm>

namespace {

using BufferMatching::Clock;
using BufferMatching::Limits;

// The offset one character after `offset`, never inside a surrogate pair.
qsizetype offsetAfterCharacter(QStringView text, qsizetype offset)
{
    // A pair takes two units, so in "a", a pair, "b" the offset after 1 is 3; a lone surrogate
    // counts as one unit. The result can lie past the end of a range, so callers must clamp it.
    if (offset + 1 < text.size() && QChar::isHighSurrogate(text[offset].unicode())
        && QChar::isLowSurrogate(text[offset + 1].unicode()))
        return offset + 2;
    return offset + 1;
}

// Plain text is looked for a chunk at a time: each chunk's region reaches as far past the
// chunk as a match that starts in it can, and the next begins where the chunk or the last
// match ends, so the walk finds what one walk of the whole range would. The expression
// engine asks the deadline and the cancellation itself, and is walked in one go, since its
// matches have no length known beforehand.
std::expected<void, FindError> walkMatches(FindMatcher &matcher, qsizetype plainLength, TextRange range,
                                           const Limits &limits, const BufferMatching::Visit &visit)
{
    if (!matcher.searchesPlainText())
        return matcher.forEach(range, visit);
    qsizetype from = range.location;
    while (from < range.end()) {
        // Asked once before each chunk, so a passed deadline fails the walk even if matches were
        // already visited. A cancellation seen here gives the same error as the deadline.
        if (limits.isOver())
            return std::unexpected(FindMatcher::tookTooLongError());
        const qsizetype chunkEnd = std::min(range.end(), from + BufferMatching::chunkLength);
        // A match of 5 units that starts on the last unit of a chunk reaches 4 units past it. With
        // the first chunk ending at 262144, the region ends at 262148: the match at 262143 fits,
        // and one starting at 262144 does not and is left to the next chunk.
        const qsizetype regionEnd = std::min(range.end(), chunkEnd + plainLength - 1);
        qsizetype next = chunkEnd;
        bool stopped = false;
        const auto walked = matcher.forEach(TextRange::fromBounds(from, regionEnd), [&](const FindMatcher &at) {
            // A match that runs over the chunk's end moves the next start to its own end, so
            // matches never overlap. Otherwise the next start is the chunk's end, which also
            // guarantees that the loop advances.
            next = std::max(chunkEnd, at.range().end());
            stopped = !visit(at);
            return !stopped;
        });
        if (!walked || stopped)
            return walked;
        from = next;
    }
    return {};
}

// One walk's matcher, made once for the several passes of a step.
struct MatchWalk {
    MatchWalk(QStringView text, const FindPattern &pattern, const Limits &limits)
        : matcher(pattern, text, limits.deadline, limits.isCancelled), plainLength(pattern.plainText().size()),
          limits(limits)
    {
    }

    std::expected<void, FindError> forEach(TextRange range, const BufferMatching::Visit &visit)
    {
        return walkMatches(matcher, plainLength, range, limits, visit);
    }

    FindEngine::FoundRange first(TextRange range)
    {
        std::optional<TextRange> found;
        // Answering false at the first match ends the walk, so the text after it is not searched.
        const auto walked = forEach(range, [&](const FindMatcher &at) {
            found = at.range();
            return false;
        });
        if (!walked)
            return std::unexpected(walked.error());
        return found;
    }

    // The last match in `range`, passing over an empty one at `skippedEmptyAt`.
    FindEngine::FoundRange last(TextRange range, qsizetype skippedEmptyAt = -1)
    {
        std::optional<TextRange> found;
        // The walk only goes forward, so this visits every match in the range and keeps the
        // latest. The default of -1 equals no offset, so then nothing is passed over.
        const auto walked = forEach(range, [&](const FindMatcher &at) {
            const TextRange candidate = at.range();
            if (!(candidate.isEmpty() && candidate.location == skippedEmptyAt))
                found = candidate;
            return true;
        });
        if (!walked)
            return std::unexpected(walked.error());
        return found;
    }

    FindMatcher matcher;
    qsizetype plainLength;
    // A reference, so the caller's limits must outlive the walk. Since the deadline is a point in
    // time, all passes of one step share the same budget.
    const Limits &limits;
};

std::optional<TextRange> searchableRange(QStringView text, const FindPattern &pattern, std::optional<TextRange> range)
{
    const TextRange searched = range.value_or(TextRange{0, text.size()});
    if (pattern.isEmpty() || !searched.fitsIn(text.size()))
        return std::nullopt;
    return searched;
}

// Calls `report` when `interval` has passed since it last did.
class BatchPacer {
public:
    explicit BatchPacer(std::chrono::milliseconds interval) : m_interval(interval), m_last(Clock::now()) {}

    bool isDue()
    {
        // The interval runs from the last time this answered true, or from construction. With 100
        // ms and matches at 40, 130, 180 and 240 ms, it is due at 130 and 240. An answer of true
        // restarts the wait, so ask only when ready to report.
        const Clock::time_point now = Clock::now();
        if (now - m_last < m_interval)
            return false;
        m_last = now;
        return true;
    }

private:
    std::chrono::milliseconds m_interval;
    Clock::time_point m_last;
};

} // namespace

namespace BufferMatching {

Limits Limits::wholeBudget(std::function<bool()> isCancelled)
{
    return Limits{Clock::now() + FindEngine::matchTimeBudget, std::move(isCancelled)};
}

Limits Limits::mainThreadSliceFromNow()
{
    return Limits{Clock::now() + std::min<Clock::duration>(mainThreadSlice, FindEngine::matchTimeBudget), {}};
}

bool Limits::isOver() const
{
    // An empty `isCancelled` means the search cannot be cancelled; calling it without the check
    // would throw.
    return Clock::now() >= deadline || (isCancelled && isCancelled());
}

bool ranOutOfTime(const FindError &error)
{
    return error.code == FindError::Code::tookTooLong;
}

std::expected<void, FindError> forEachMatch(QStringView text, const FindPattern &pattern, TextRange range,
                                            const Limits &limits, const Visit &visit)
{
    const std::optional<TextRange> searched = searchableRange(text, pattern, range);
    if (!searched)
        return {};
    MatchWalk walk(text, pattern, limits);
    return walk.forEach(*searched, visit);
}

FindEngine::FoundRange findNext(QStringView text, const FindPattern &pattern, bool wrapAround, TextRange selection,
                                std::optional<TextRange> searchRange, const Limits &limits)
{
    const std::optional<TextRange> searched = searchableRange(text, pattern, searchRange);
    if (!searched)
        return std::nullopt;
    MatchWalk walk(text, pattern, limits);
    // The search starts at the selection's end, brought into the range if it lies outside: with
    // the selection 3 to 5 and the range 10 to 20 it starts at 10.
    const qsizetype start = std::clamp(selection.end(), searched->location, searched->end());
    if (start < searched->end()) {
        FindEngine::FoundRange after = walk.first(TextRange::fromBounds(start, searched->end()));
        // An empty match where the caret is would be found again at every step.
        if (after && *after && (*after)->isEmpty() && selection.isEmpty() && (*after)->location == selection.location)
            after = walk.first(TextRange::fromBounds(std::min(offsetAfterCharacter(text, start), searched->end()),
                                                     searched->end()));
        // An error is returned at once, as a match is; only a pass that ended without finding
        // anything goes on to wrap.
        if (!after || *after)
            return after;
    }
    // When the start is the range's own start, the pass above has already covered everything, so
    // wrapping has nothing left to search.
    if (!wrapAround || searched->isEmpty() || start <= searched->location)
        return std::nullopt;
    return walk.first(TextRange::fromBounds(searched->location, start));
}

FindEngine::FoundRange findPrevious(QStringView text, const FindPattern &pattern, bool wrapAround, qsizetype location,
                                    std::optional<TextRange> searchRange, const Limits &limits)
{
    const std::optional<TextRange> searched = searchableRange(text, pattern, searchRange);
    if (!searched)
        return std::nullopt;
    MatchWalk walk(text, pattern, limits);
    const qsizetype upper = std::clamp(location, searched->location, searched->end());
    // Ending the range at `location` keeps out the selected match itself. An empty match right
    // there is passed over, or stepping back would stay where it is.
    const FindEngine::FoundRange before = walk.last(TextRange::fromBounds(searched->location, upper), location);
    if (!before || *before || !wrapAround)
        return before;
    // Wrapping takes the last match of the whole range, so when the selected match is the only
    // one, it is found again.
    return walk.last(*searched);
}

std::expected<qsizetype, FindError> collect(QStringView text, const FindPattern &pattern,
                                            std::optional<TextRange> range, qsizetype limit, const Limits &limits,
                                            bool keepRanges, std::optional<std::chrono::milliseconds> batchInterval,
                                            const Batch &batch)
{
    QList<TextRange> pending;
    qsizetype total = 0;
    BatchPacer pacer(batchInterval.value_or(std::chrono::milliseconds::zero()));
    const std::optional<TextRange> searched = searchableRange(text, pattern, range);
    if (searched) {
        const auto walked = forEachMatch(text, pattern, *searched, limits, [&](const FindMatcher &at) {
            ++total;
            if (keepRanges)
                pending.append(at.range());
            // The clock is asked last because a true answer restarts it. The exchange leaves the
            // list empty for the next batch while the total keeps growing: batches of 3 and then 2
            // matches report totals of 3 and 5.
            if (batch && batchInterval && pacer.isDue())
                batch(std::exchange(pending, {}), total);
            // Checked after counting, so a limit of 3 stops at the third match; the limit must be
            // at least 1.
            return total < limit;
        });
        // A failed walk skips the final batch: matches still pending are dropped, while those
        // handed over earlier stay with the receiver.
        if (!walked)
            return std::unexpected(walked.error());
    }
    // Runs even when nothing was searched, so a receiver can count on one last call after every
    // success.
    if (batch)
        batch(std::move(pending), total);
    return total;
}

std::expected<TextReplacements, FindError> replacements(QStringView text, const FindPattern &pattern, bool useRegex,
                                                       std::optional<TextRange> range, QStringView replacement,
                                                       const Limits &limits,
                                                       const std::function<void(qsizetype)> &progress)
{
    TextReplacements edits;
    const std::optional<TextRange> searched = searchableRange(text, pattern, range);
    if (!searched)
        return edits;
    BatchPacer pacer(std::chrono::milliseconds(100));
    // The expanded replacement is a temporary string that lives only until the append statement
    // ends, so the view of it must not be kept longer.
    const auto walked = forEachMatch(text, pattern, *searched, limits, [&](const FindMatcher &at) {
        // The walk finds matches in text order, apart from each other.
        (void)edits.append(at.range(), useRegex ? QStringView(FindEngine::expandTemplate(replacement, text, at.match()))
                                                : replacement);
        // Progress comes only when a match is found at least 100 ms after the last report, so a
        // quick search may report none; the final count is in the returned edits.
        if (progress && pacer.isDue())
            progress(edits.count());
        return true;
    });
    if (!walked)
        return std::unexpected(walked.error());
    return edits;
}

} // namespace BufferMatching
