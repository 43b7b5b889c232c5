#pragma once

#include "Platform/TextRange.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// The words word completion offers: runs of word characters (letters, numbers and "_", judged
// by the first code point of each character), lengths counted in characters (grapheme
// clusters), prefixes compared exactly.
namespace WordCompletion {

// How much of the text around the word being completed is searched for words.
inline constexpr qsizetype scanReachBefore = 100'000;
inline constexpr qsizetype scanLength = 200'000;

// Letters (Alphabetic), numbers (any numeric type) and "_".
bool isWordCodePoint(char32_t c);

// Visits the maximal runs of word characters of `text` in order: where each starts, where it
// ends (UTF-16 offsets) and how many characters it holds.
void forEachWord(QStringView text, const std::function<void(qsizetype start, qsizetype end, qsizetype characters)> &visit);

// The number of characters of `text`, as `forEachWord` counts them.
qsizetype characterCount(QStringView text);

// The part of the text window that the scan for the word at `location` reads, in a text of
// `textLength` units.
TextRange scanWindow(qsizetype location, qsizetype textLength);

// The words of `text` longer than `prefix` that start with it, in the order found, repeats
// included.
QStringList wordsStartingWith(QStringView text, QStringView prefix);

// Where the run of word characters that ends at the end of `text` starts; the end when none
// does.
qsizetype wordStart(QStringView text);

// The entries of a candidate list that still complete `prefix` (a longer form of the prefix
// the list was made for), in their order.
QStringList narrowed(const QStringList &candidates, QStringView prefix);

// Each candidate once (canonically equivalent ones are one), shorter ones first, those of one
// length by their code points in canonical composition.
QStringList sorted(const QStringList &candidates);

} // namespace WordCompletion
