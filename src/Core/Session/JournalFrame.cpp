/*
 * Wraps payloads into checksummed frames and reads a run of them back. Encoding adds 8 bytes to a
 * payload; decoding steps from frame to frame by the stored length, so once one frame is in doubt
 * the start of the next is unknown and reading ends.
 */
#include "Core/Session/JournalFrame.h"

#include "Core/Session/CRC32.h"

#include <QtEndian>

#include <limits>

namespace JournalFrame {

namespace {

constexpr qint64 lengthBytes = 4;
constexpr qint64 checksumBytes = 4;

void appendUInt32(QByteArray &bytes, quint32 value)
{
    char little[4];
    qToLittleEndian(value, little);
    bytes.append(little, sizeof little);
}

} // namespace

std::optional<QByteArray> encode(QByteArrayView payload)
{
    // The cast below would cut a larger size to its low 32 bits, and the frame would claim the
    // wrong length.
    if (static_cast<quint64>(payload.size()) > std::numeric_limits<quint32>::max())
        return std::nullopt;
    QByteArray frame;
    frame.reserve(payload.size() + lengthBytes + checksumBytes);
    appendUInt32(frame, static_cast<quint32>(payload.size()));
    frame.append(payload);
    appendUInt32(frame, CRC32::checksum(payload));
    return frame;
}

QList<QByteArray> decode(QByteArrayView data)
{
    QList<QByteArray> payloads;
    const qint64 size = data.size();
    qint64 offset = 0;
    while (size - offset >= lengthBytes + checksumBytes) {
        // The loop condition leaves at least 8 bytes, so this read always has a value.
        const qint64 length = *readUInt32(data, offset);
        // What is left after the length and checksum: compared this way round, nothing can
        // overflow, whatever length the data claims.
        if (length > size - offset - lengthBytes - checksumBytes)
            break;
        const QByteArrayView payload = data.sliced(offset + lengthBytes, length);
        if (readUInt32(data, offset + lengthBytes + length) != CRC32::checksum(payload))
            break;
        payloads.append(payload.toByteArray());
        // A payload of 5 bytes takes 4 + 5 + 4 = 13, so the second frame starts at offset 13.
        offset += lengthBytes + length + checksumBytes;
    }
    return payloads;
}

std::optional<quint32> readUInt32(QByteArrayView data, qint64 offset)
{
    // With fewer than four bytes the right side is negative, so every offset is refused.
    if (offset < 0 || offset > data.size() - lengthBytes)
        return std::nullopt;
    return qFromLittleEndian<quint32>(data.data() + offset);
}

} // namespace JournalFrame
