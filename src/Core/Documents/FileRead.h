#pragma once

#include "Core/Documents/EditorDocument.h"
#include "Core/TextFiles/LoadedFile.h"
#include "Core/TextFiles/TextFileError.h"
#include "Core/TextFiles/TextFileIO.h"

#include <QString>

#include <expected>
#include <optional>
#include <vector>

// A file read and decoded away from the main thread, with what the document would otherwise
// find on it by going through the whole text: the file's stamp just before the read (a write
// that lands meanwhile then shows as a change on disk), the file or why not, and its line starts
// for the storage (which the document's line index reads too).
struct FileRead {
    std::optional<EditorDocument::DiskStamp> stamp;
    std::expected<LoadedFile, TextFileError> file;
    std::vector<qsizetype> lineStarts;

    // Reads `path` whole (`TextFileIO::load`).
    static FileRead of(const QString &path);
    // Reads `path` a piece at a time, telling `progress`; a read given up finds no line starts.
    static FileRead of(const QString &path, const TextFileIO::ReadProgress &progress);
};
