#pragma once

#include "Core/Find/FindEngine.h"
#include "Core/Find/FindMatcher.h"
#include "Text/TextReplacements.h"

#include <QList>
#include <QStringView>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

// The matching under the find commands of one text, for any thread, in pieces that can stop:
// the same matches, in the same order, as `FindEngine` finds, but with the caller's deadline
// and cancellation, and with plain text looked for a chunk at a time so that neither waits
// longer than one chunk. The main thread gives it a short slice and hands what is left to a
// worker; a worker gives it the whole budget and the run's cancellation.
namespace BufferMatching {

using Clock = FindMatcher::Clock;

// How much plain text is looked through between two looks at the clock and the cancellation.
inline constexpr qsizetype chunkLength = qsizetype(1) << 18;
// How long the main thread tries before a worker takes a search over.
inline constexpr std::chrono::milliseconds mainThreadSlice{15};

struct Limits {
    Clock::time_point deadline;
    // Asked now and then; yes ends the walk as the deadline would.
    std::function<bool()> isCancelled;

    // The find engine's whole budget from now.
    static Limits wholeBudget(std::function<bool()> isCancelled = {});
    // The main thread's slice from now, never past the whole budget.
    static Limits mainThreadSliceFromNow();
    bool isOver() const;
};

// True when a walk failed only because its deadline passed: a slice ran out and a worker may
// carry on, or a worker ran out of budget and the search took too long.
bool ranOutOfTime(const FindError &error);

using Visit = std::function<bool(const FindMatcher &)>;

// Calls `visit` at each match of `pattern` in `range` of `text`, in order, until it answers
// false. A pattern that is empty or a range that does not fit finds nothing.
[[nodiscard]] std::expected<void, FindError> forEachMatch(QStringView text, const FindPattern &pattern,
                                                          TextRange range, const Limits &limits, const Visit &visit);

// `FindEngine::findNext` and `FindEngine::findPrevious`, within `limits`.
[[nodiscard]] FindEngine::FoundRange findNext(QStringView text, const FindPattern &pattern, bool wrapAround,
                                              TextRange selection, std::optional<TextRange> searchRange,
                                              const Limits &limits);
[[nodiscard]] FindEngine::FoundRange findPrevious(QStringView text, const FindPattern &pattern, bool wrapAround,
                                                  qsizetype location, std::optional<TextRange> searchRange,
                                                  const Limits &limits);

// Receives the matches found since the last call, and how many there are in all so far.
using Batch = std::function<void(QList<TextRange> found, qsizetype total)>;

// The matches in `range` (the whole text when none), at most `limit` and always the first, as
// `FindEngine::matches` gives them: handed to `batch` every `batchInterval` (none: only at the
// end) and once at the end (with those left, possibly none). `keepRanges` false hands over
// counts alone. Answers the number found.
[[nodiscard]] std::expected<qsizetype, FindError> collect(QStringView text, const FindPattern &pattern,
                                                          std::optional<TextRange> range, qsizetype limit,
                                                          const Limits &limits, bool keepRanges,
                                                          std::optional<std::chrono::milliseconds> batchInterval,
                                                          const Batch &batch);

// `FindEngine::replacements` within `limits`, kept as one edit of the text; `progress` hears
// the count now and then.
[[nodiscard]] std::expected<TextReplacements, FindError>
replacements(QStringView text, const FindPattern &pattern, bool useRegex, std::optional<TextRange> range,
             QStringView replacement, const Limits &limits, const std::function<void(qsizetype)> &progress = {});

} // namespace BufferMatching
