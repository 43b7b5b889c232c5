#pragma once

#include "Platform/Json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

// One buffer of a window's saved session: which document it was, where its text comes from,
// and how it is to be shown and written again.
struct BufferSnapshot {
    // The document's identifier; it also names the buffer's backups of unsaved text.
    QUuid id;
    // The file's absolute path; none for a buffer without a file.
    std::optional<QString> path;
    // The document's custom name, when it has one.
    std::optional<QString> name;
    qint64 untitledNumber = 0;
    // The text is to come from the backups rather than from the file: always for a buffer
    // without a file, otherwise while it has unsaved changes.
    bool hasUnsavedText = false;
    QString languageID;
    QString encodingID;
    // "lf", "crlf" or "cr" as written; a restore keeps the document's own for anything else.
    QString lineEnding;
    // The bookmarked lines, counted from 1, distinct and ascending.
    QList<qint64> bookmarks;

    // The keys are the field names. An absent path or name is left out, never written as
    // null; the bookmarks are always written, also when there are none. The identifier is in
    // its upper-case canonical form.
    QJsonObject toJson() const;
    // Every key but "path", "name" and "bookmarks" is required with its JSON type; those three
    // may be missing or null. Other keys are ignored.
    [[nodiscard]] static std::expected<BufferSnapshot, JsonError> fromJson(const QJsonValue &value);

    friend bool operator==(const BufferSnapshot &, const BufferSnapshot &) = default;
};
