#pragma once

#include "Platform/TextRange.h"
#include "Text/TextReplacements.h"
#include "Text/TextView.h"

#include <QList>
#include <QString>

#include <utility>
#include <vector>

// What the text view's source files share and nothing else needs.

// The undo step of one change: enough to put back the old text and selection, and to build
// the step that puts the change back again.
struct TextView::EditStep {
    // The replacements that undo the change: the range that holds each new text, in text
    // order, and the text it took the place of, every old text in one string.
    TextReplacements replacements;
    QList<TextRange> selectionBefore;
    QList<TextRange> selectionAfter;
};

namespace TextViewDetail {

// An edited paragraph up to this many rows tall is repainted whole.
inline constexpr int tallParagraphRows = 8;

// A selection of up to this many ranges repaints them without first asking which are on screen.
inline constexpr qsizetype fewSelectionRanges = 8;

// Sorted, clamped, with overlapping ranges merged; never empty.
QList<TextRange> normalizedRanges(const QList<TextRange> &ranges, qsizetype textLength);

// Whether `range` touches `characters`, ends included. A selection may have thousands of
// ranges (a tall column); only those on screen are measured, as measuring lays out their lines.
inline bool touches(const TextRange &range, const TextRange &characters)
{
    return range.end() >= characters.location && range.location <= characters.end();
}

} // namespace TextViewDetail
