#pragma once

#include "Platform/Json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <expected>

// One change of a document's text, as the document journals it and the backup of unsaved text
// appends it to a buffer's journal. Offsets and lengths are UTF-16 units.
struct BufferEdit {
    // Where the replaced range starts, in the text before the change.
    qint64 location = 0;
    // The length of the replaced range, in the text before the change.
    qint64 removed = 0;
    // What stands in its place now; empty for a pure deletion.
    QString inserted;
    // The document's edit revision once this change is applied.
    qint64 revision = 0;

    // The object with the keys "location", "removed", "inserted" and "revision".
    QJsonObject toJson() const;
    // All four keys are required with their JSON types (the numbers whole); other keys are
    // ignored.
    [[nodiscard]] static std::expected<BufferEdit, JsonError> fromJson(const QJsonValue &value);

    friend bool operator==(const BufferEdit &, const BufferEdit &) = default;
};
