/*
 * Reads a file and, when the load succeeds, finds its line starts on the calling thread.
 */
#include "Core/Documents/FileRead.h"

#include "Text/TextStorage.h"

namespace {

void findLineStarts(FileRead &read)
{
    read.lineStarts = TextStorage::lineStartsOf(read.file->text);
}

} // namespace

FileRead FileRead::of(const QString &path)
{
    // Braced initializers run left to right, so the stamp is taken before the load begins.
    FileRead read{EditorDocument::readDiskStamp(path), TextFileIO::load(path), {}};
    if (read.file)
        findLineStarts(read);
    return read;
}

FileRead FileRead::of(const QString &path, const TextFileIO::ReadProgress &progress)
{
    FileRead read{EditorDocument::readDiskStamp(path), TextFileIO::load(path, progress), {}};
    if (read.file && !(progress.isCancelled && progress.isCancelled()))
        findLineStarts(read);
    return read;
}
