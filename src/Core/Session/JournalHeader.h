#pragma once

#include "Platform/Json.h"

#include <QJsonObject>
#include <QJsonValue>

#include <expected>

// The first frame of a buffer's journal: which full text the records after it continue. A
// journal whose header does not match the text beside it belongs to another version of that
// text and is not replayed.
struct JournalHeader {
    // The edit revision of the full text.
    qint64 baseRevision = 0;
    // Its length in UTF-16 units.
    qint64 baseLength = 0;
    // The CRC-32 of its UTF-8 bytes.
    quint32 baseChecksum = 0;

    // The object with the keys "baseRevision", "baseLength" and "baseChecksum".
    QJsonObject toJson() const;
    // All three keys are required as whole numbers, the checksum from 0 to 4294967295; other
    // keys are ignored.
    [[nodiscard]] static std::expected<JournalHeader, JsonError> fromJson(const QJsonValue &value);

    friend bool operator==(const JournalHeader &, const JournalHeader &) = default;
};
