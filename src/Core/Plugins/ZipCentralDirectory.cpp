/*
 * Reads entry names straight from a ZIP file's central directory. directoryPlace() finds the end
 * record in the file's tail, follows it to the 64-bit record when a field is saturated, and
 * returns where the directory lies; storedNames() then loads the directory whole and walks its
 * headers. Offsets and lengths come from the file itself, so they are checked against its size or
 * the loaded bytes before use, and a failed check gives nothing rather than a partial list.
 */
#include "Core/Plugins/ZipCentralDirectory.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

constexpr qint64 endRecordSize = 22;
// The comment's length is a 16-bit field, which bounds how far from the file's end the record can
// start.
constexpr qint64 longestComment = 0xFFFF;
constexpr qint64 zip64LocatorSize = 20;
constexpr qint64 zip64EndRecordSize = 56;
constexpr qint64 directoryHeaderSize = 46;

// `size` bytes at `offset`, or nothing when the file holds fewer.
std::optional<QByteArray> zipBytesAt(int fd, qint64 offset, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < size) {
        // pread may return fewer bytes than asked for, hence the loop. It leaves the descriptor's
        // own position alone.
        const ssize_t got = ::pread(fd, bytes.data() + filled, size_t(size - filled), off_t(offset + filled));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before `size` bytes were read.
        if (got <= 0)
            return std::nullopt;
        filled += got;
    }
    return bytes;
}

// Does no range check: the caller makes sure the whole number lies within `bytes`. The offset need
// not be aligned.
template<typename Number>
Number zipNumberAt(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<Number>(bytes.constData() + offset);
}

struct DirectoryPlace {
    qint64 offset = 0;
    qint64 size = 0;
    qint64 entries = 0;
};

// Where the directory lies, from the end-of-directory record (and its 64-bit form when the
// record says so), which the last 64 KiB + 22 bytes of the file hold.
std::optional<DirectoryPlace> directoryPlace(int fd, qint64 fileSize)
{
    // A file shorter than the longest possible tail is read whole.
    const qint64 tailSize = std::min(fileSize, endRecordSize + longestComment);
    const std::optional<QByteArray> tail = zipBytesAt(fd, fileSize - tailSize, tailSize);
    if (!tail)
        return std::nullopt;
    const qsizetype record = tail->lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (record < 0 || record + endRecordSize > tail->size())
        return std::nullopt;
    DirectoryPlace place{zipNumberAt<quint32>(*tail, record + 16), zipNumberAt<quint32>(*tail, record + 12), zipNumberAt<quint16>(*tail, record + 10)};
    // A field with all bits set says that the real value stands in the 64-bit record. One such
    // field is enough to go there for all three.
    if (place.offset != 0xFFFFFFFF && place.size != 0xFFFFFFFF && place.entries != 0xFFFF)
        return place;
    // Turns a position in the tail into one in the file. For 100000 bytes without a comment the
    // tail starts at 34443 and the record at 65535 within it, so at 99978 in the file; the
    // locator, which ends where the record starts, is read from 99958.
    const qint64 recordOffset = fileSize - tailSize + record;
    if (recordOffset < zip64LocatorSize)
        return std::nullopt;
    const std::optional<QByteArray> locator = zipBytesAt(fd, recordOffset - zip64LocatorSize, zip64LocatorSize);
    if (!locator || !locator->startsWith(QByteArrayView("PK\x06\x07", 4)))
        return std::nullopt;
    const quint64 endOffset = zipNumberAt<quint64>(*locator, 8);
    // Compared while still unsigned, since a huge value would turn negative as a qint64.
    if (endOffset > quint64(fileSize))
        return std::nullopt;
    const std::optional<QByteArray> end = zipBytesAt(fd, qint64(endOffset), zip64EndRecordSize);
    if (!end || !end->startsWith(QByteArrayView("PK\x06\x06", 4)))
        return std::nullopt;
    const quint64 entries = zipNumberAt<quint64>(*end, 32);
    const quint64 size = zipNumberAt<quint64>(*end, 40);
    const quint64 offset = zipNumberAt<quint64>(*end, 48);
    // Bounding each value by the file's size keeps the casts below from turning negative. The sum
    // of offset and size is checked by storedNames().
    if (entries > quint64(fileSize) || size > quint64(fileSize) || offset > quint64(fileSize))
        return std::nullopt;
    return DirectoryPlace{qint64(offset), qint64(size), qint64(entries)};
}

} // namespace

namespace ZipCentralDirectory {

std::optional<QList<QByteArray>> storedNames(int fd, qint64 fileSize)
{
    const std::optional<DirectoryPlace> place = directoryPlace(fd, fileSize);
    if (!place || place->offset + place->size > fileSize)
        return std::nullopt;
    const std::optional<QByteArray> directory = zipBytesAt(fd, place->offset, place->size);
    if (!directory)
        return std::nullopt;
    QList<QByteArray> names;
    qsizetype at = 0;
    for (qint64 entry = 0; entry < place->entries; ++entry) {
        // The fixed part of the header must fit before its length fields are read.
        if (at + directoryHeaderSize > directory->size() || !QByteArrayView(*directory).sliced(at, 4).startsWith("PK\x01\x02"))
            return std::nullopt;
        const qsizetype nameLength = zipNumberAt<quint16>(*directory, at + 28);
        const qsizetype extraLength = zipNumberAt<quint16>(*directory, at + 30);
        const qsizetype commentLength = zipNumberAt<quint16>(*directory, at + 32);
        if (at + directoryHeaderSize + nameLength > directory->size())
            return std::nullopt;
        names << directory->mid(at + directoryHeaderSize, nameLength);
        // The next header follows the three variable parts: a name of 8 bytes, an extra field of 4
        // and no comment move `at` on by 58. The check at the top of the loop catches a step past
        // the end.
        at += directoryHeaderSize + nameLength + extraLength + commentLength;
    }
    // A directory of no entries gives an empty list, which differs from the nothing of a failure.
    return names;
}

} // namespace ZipCentralDirectory
