#pragma once

#include <QString>

#include <vector>

// The whole text that replacements make of a text, and its line starts: written off the main
// thread (by `TextStorage::resultOf`, from a view of the storage's text) so that the storage
// takes them as they are, and a Replace All over a long text writes nothing on the main thread.
struct TextReplacementResult {
    QString text;
    std::vector<qsizetype> lineStarts;
};
