#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// One frame of a journal of unsaved text: the payload's length (unsigned 32-bit,
// little-endian), the payload, and the payload's CRC-32 (unsigned 32-bit, little-endian).
// A frame is only ever appended whole or torn at its end, so the length and checksum together
// tell a finished frame from one that a crash cut short or the disk damaged.
namespace JournalFrame {

// The bytes around a payload; none when the payload cannot be framed (2^32 bytes or more).
std::optional<QByteArray> encode(QByteArrayView payload);

// The payloads of the leading run of sound frames. Reading stops at the first frame that is
// incomplete or whose checksum is wrong; nothing after it is read, and fewer than 8 trailing
// bytes are ignored. Every bound is checked in 64 bits, so no length read from the data can
// wrap an offset or ask for more than the data holds.
QList<QByteArray> decode(QByteArrayView data);

// The little-endian 32-bit value whose four bytes start at `offset`; none when any of them
// lies outside `data`.
std::optional<quint32> readUInt32(QByteArrayView data, qint64 offset);

} // namespace JournalFrame
