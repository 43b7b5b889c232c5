#pragma once

#include "Core/Documents/FileRead.h"

#include <QString>
#include <QStringList>

#include <optional>

// The files named on the command line, read while the application and its first window are
// still being built rather than after, when the window asks for them. One thread of its own
// reads them in turn; it needs no application object, so it can start before there is one.
// A document opening one of these paths takes its read instead of reading the file again;
// whatever nobody took is let go with `discard`.
namespace LaunchFileReads {

using Read = FileRead;

// Starts reading each of `paths` that is a regular file of at most `largestSize` bytes (the
// ones a window reads at once; larger ones it reads on a worker of its own anyway).
void start(const QStringList &paths, qint64 largestSize);

// The read of `path`, once finished (this waits for it), when one was started and not yet
// taken and the file has not changed on disk since. Main thread only.
std::optional<Read> take(const QString &path);

// Lets go of the reads nobody took, waiting for the thread to finish.
void discard();

} // namespace LaunchFileReads
