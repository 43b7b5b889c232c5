#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// The entry names of a ZIP file's central directory exactly as stored. libzip puts a space in
// place of every NUL byte of a name as it reads the directory, so a name that holds one can be
// told only from these bytes.
namespace ZipCentralDirectory {

// The stored names in the directory's order, from the ZIP file open as `fd` of `fileSize`
// bytes; nothing when no directory can be found and walked within the file.
std::optional<QList<QByteArray>> storedNames(int fd, qint64 fileSize);

} // namespace ZipCentralDirectory
