#pragma once

#include "Core/Find/FindEdit.h"
#include "Core/Find/FindError.h"
#include "Core/Find/FindMatch.h"
#include "Core/Find/FindOptions.h"
#include "Core/Find/FindPattern.h"
#include "Core/Find/FindReplacement.h"
#include "Platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <chrono>
#include <expected>
#include <optional>

// The find engine: stateless functions, safe on any thread. Every location and length is in
// UTF-16 units. A query that is empty or does not compile finds nothing and is no error here
// (`FindPattern::compile` says what is wrong with it); the one error of matching is a search
// that ran out of time or memory, which callers show instead of a count that would be wrong.
// Find in files and replacing on disk will join it here.
namespace FindEngine {

// How long one call may match before it gives up with `FindError::Code::tookTooLong`.
inline constexpr std::chrono::milliseconds matchTimeBudget{1000};

using RangeList = std::expected<QList<TextRange>, FindError>;
using FoundRange = std::expected<std::optional<TextRange>, FindError>;

// `text` as an expression that matches exactly that text.
QString escapedPattern(QStringView text);
// `text` as a replacement template that inserts exactly that text.
QString escapedTemplate(QStringView text);

// The matches in `range` (the whole text when none), in order and without overlap, at most
// `limit` of them, though always the first when there is one (a limit of 0 gives one). A
// range that does not fit the text gives none. A pattern that can match the empty string
// gives empty ranges like any other.
[[nodiscard]] RangeList matches(QStringView text, QStringView query, const FindOptions &options,
                                std::optional<TextRange> range, qsizetype limit);
[[nodiscard]] RangeList matches(QStringView text, const FindPattern &pattern, std::optional<TextRange> range,
                                qsizetype limit);

// The last match that lies wholly before `location` in `searchRange` (the whole text when
// none), however many precede it; an empty match at `location` itself is not before it.
// When there is none and `options.wrapAround` is on, the last match of the search range.
[[nodiscard]] FoundRange findPrevious(QStringView text, QStringView query, const FindOptions &options,
                                      qsizetype location, std::optional<TextRange> searchRange);

// The first match from the end of `selection` to the end of `searchRange` (the whole text
// when none); with `options.wrapAround`, else the first from the range's start up to where
// the search began. A match that straddles that point is found by neither pass. An empty
// match equal to an empty selection is passed over, so "^" or "x*" move on at every call.
[[nodiscard]] FoundRange findNext(QStringView text, QStringView query, const FindOptions &options, TextRange selection,
                                  std::optional<TextRange> searchRange);

// The match of `pattern` that starts at `selection`'s start, when it covers exactly the
// selection: what the selection must be for "replace" to replace it.
[[nodiscard]] std::expected<std::optional<FindMatch>, FindError>
exactMatch(QStringView text, const FindPattern &pattern, TextRange selection);

// The replacement for `match` of `text`: "$" and a digit stand for the whole match ("$0") or
// a group, taking as many digits as still name a group ("$12" is group 12 when there is one,
// else group 1 and "2"); a group that does not exist or took no part gives "". A "$" that no
// digit follows is itself, and a backslash makes the character after it literal (a backslash
// at the very end stays).
QString expandTemplate(QStringView replacementTemplate, QStringView text, const FindMatch &match);

// The replacement of every match in `range` (the whole text when none), in order: by the
// expanded template when `options.useRegex` is on, else by `replacement` exactly as typed.
[[nodiscard]] std::expected<QList<FindEdit>, FindError>
replacements(QStringView text, QStringView query, const FindOptions &options, std::optional<TextRange> range,
             QStringView replacement);

// `text` with those replacements made.
[[nodiscard]] std::expected<FindReplacement, FindError>
replaceAll(QStringView text, QStringView query, const FindOptions &options, std::optional<TextRange> range,
           QStringView replacement);

} // namespace FindEngine
