#pragma once

#include "Core/Find/BufferMatching.h"
#include "Core/Find/FindEdit.h"
#include "Core/Find/FindOptions.h"
#include "Platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// What each find command of a window decides for the text of its active editor: what to
// select, mark or replace there, and the status line to show. The commands apply these
// decisions to the editor; nothing here touches a view. Offsets are UTF-16 units.
//
// A query that does not compile finds nothing. A search that runs out of time or memory gives
// its reason as the status instead of a count, since a partial count would be a wrong one.
namespace BufferFind {

// Counts stop here; the status then reads "100000 matches".
inline constexpr qsizetype countLimit = 100'000;
// Marking stops here; the status then reads "Marked 20000".
inline constexpr qsizetype markLimit = 20'000;
// "Find…" takes a selection of up to this many units as the query.
inline constexpr qsizetype seedLimit = 199;
// Texts up to this long are counted, marked and replaced on the main thread first, within its
// slice (`BufferMatching::mainThreadSlice`); longer ones go straight to a worker, where the
// main thread's try would be time spent twice.
inline constexpr qsizetype atOnceLength = qsizetype(1) << 20;
// How often a search on a worker shows what it has found so far.
inline constexpr std::chrono::milliseconds batchInterval{100};

// "1 match", "0 matches", "12 matches".
QString countText(qsizetype count);
// "Marked 3".
QString markedText(qsizetype count);
// "Replaced 1 occurrence", "Replaced 7 occurrences".
QString replacedText(qsizetype count);
QString noMatchesText();
// While a worker counts or marks: "12 matches…", "Marked 12…".
QString partialCountText(qsizetype count);
QString partialMarkedText(qsizetype count);
// Until a worker has found anything.
QString searchingText();
// Replace All stopped because the text changed before its search ended.
QString textChangedText();
// Replace All in a document the editor may not change.
QString nothingReplacedText(bool readOnly);

// The commands keep to the selection when asked to and there is one.
bool keepsToSelection(const FindOptions &options, TextRange selection);

// Whether "Find…" takes the selected text as the query: a selection of 1 to `seedLimit` units.
bool seedsQuery(TextRange selection);

// The range the commands search: the selection when they keep to it, else the whole text.
std::optional<TextRange> searchRange(const FindOptions &options, TextRange selection);
// The pattern of `query`; one that does not compile finds nothing.
FindPattern patternOf(QStringView query, const FindOptions &options);

// The match a step selects: the next after `selection` (before it, `backwards`) within the
// selection when the commands keep to it, wrapping around when the options say so.
FindEngine::FoundRange step(QStringView text, const FindPattern &pattern, const FindOptions &options,
                            TextRange selection, bool backwards, const BufferMatching::Limits &limits);

struct Step {
    // The match to select; none when nothing was found.
    std::optional<TextRange> found;
    QString status;
    // Nothing was found: the command sounds the beep.
    bool beeps = false;
};

// The next match after `selection` (before it, `backwards`), within the selection when the
// commands keep to it, wrapping around when the options say so. The status counts the matches
// of the whole text.
Step findNext(QStringView text, TextRange selection, QStringView query, const FindOptions &options, bool backwards);

struct Marks {
    QList<TextRange> ranges;
    QString status;
};

// Up to `markLimit` matches of the whole text.
Marks markAll(QStringView text, QStringView query, const FindOptions &options);

// The status of "Count": the number of matches of the whole text, up to `countLimit`.
QString countMatches(QStringView text, QStringView query, const FindOptions &options);

// The edit "Replace" makes: `selection` replaced, when it is exactly one match, by the
// replacement (expanded for that match when `options.useRegex` is on).
std::optional<FindEdit> replaceSelection(QStringView text, TextRange selection, QStringView query,
                                     const FindOptions &options, QStringView replacement);

struct Replaced {
    // In text order; none when nothing is to change.
    QList<FindEdit> edits;
    QString status;
};

// Every match replaced, within the selection when the commands keep to it.
Replaced replaceAll(QStringView text, TextRange selection, QStringView query, const FindOptions &options,
                    QStringView replacement);

} // namespace BufferFind
