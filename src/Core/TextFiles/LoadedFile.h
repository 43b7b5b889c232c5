#pragma once

#include "Core/TextFiles/LineEnding.h"
#include "Core/TextFiles/TextEncoding.h"

#include <QString>

// A text file as read by `TextFileIO::load`.
struct LoadedFile {
    // Every line break in it is "\n".
    QString text;
    // The encoding the file was read in.
    TextEncoding encoding;
    // The convention the file used before its breaks became "\n".
    LineEnding lineEnding = LineEnding::lf;

    friend bool operator==(const LoadedFile &, const LoadedFile &) = default;
};
