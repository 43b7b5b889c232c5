#pragma once

#include "Text/TextReplacements.h"

#include <QString>

#include <vector>

// The whole text that replacements make of a text, its line starts and the replacements that
// undo them: written off the main thread (by `TextStorage::resultOf`, from a view of the
// storage's text) so that the storage and the undo step take them as they are, and a Replace
// All over a long text neither writes nor reads the text on the main thread.
struct TextReplacementResult {
    QString text;
    std::vector<qsizetype> lineStarts;
    // As `TextStorage::inverseOf` answers before the replacements are made.
    TextReplacements undoing;
};
