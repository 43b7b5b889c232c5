#pragma once

#include "Core/Documents/BufferEdit.h"
#include "Platform/Json.h"

#include <QJsonObject>
#include <QJsonValue>

#include <expected>

// Every frame of a journal after its header: one edit and the revision of the text it applies
// to, so that replaying can tell a record that continues the chain from one that does not.
struct JournalRecord {
    qint64 base = 0;
    BufferEdit edit;

    // The object with the keys "base" and "edit".
    QJsonObject toJson() const;
    // Both keys are required; a bad edit makes the record fail. Other keys are ignored.
    [[nodiscard]] static std::expected<JournalRecord, JsonError> fromJson(const QJsonValue &value);

    friend bool operator==(const JournalRecord &, const JournalRecord &) = default;
};
