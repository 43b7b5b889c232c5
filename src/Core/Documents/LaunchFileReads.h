#pragma once

#include "Core/Documents/EditorDocument.h"
#include "Core/TextFiles/LoadedFile.h"
#include "Core/TextFiles/TextFileError.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <vector>

// The files named on the command line, read while the application and its first window are
// still being built rather than after, when the window asks for them. One thread of its own
// reads them in turn; it needs no application object, so it can start before there is one.
// A document opening one of these paths takes its read instead of reading the file again;
// whatever nobody took is let go with `discard`.
namespace LaunchFileReads {

// What was read: the file's stamp just before the read, the file or why not, and its line
// starts for the storage and for the line index, so that the main thread need not go through
// the whole text for them.
struct Read {
    std::optional<EditorDocument::DiskStamp> stamp;
    std::expected<LoadedFile, TextFileError> file;
    std::vector<qsizetype> lineStarts;
    std::vector<qint64> indexStarts;
};

// Starts reading each of `paths` that is a regular file of at most `largestSize` bytes (the
// ones a window reads at once; larger ones it reads on a worker of its own anyway).
void start(const QStringList &paths, qint64 largestSize);

// The read of `path`, once finished (this waits for it), when one was started and not yet
// taken and the file has not changed on disk since. Main thread only.
std::optional<Read> take(const QString &path);

// Lets go of the reads nobody took, waiting for the thread to finish.
void discard();

} // namespace LaunchFileReads
