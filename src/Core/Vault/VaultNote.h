#pragma once

#include "Core/Vault/VaultError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>

class JsonWriter;

// One note of the vault: written as {"id","title","text"} in that order, the id as upper-case
// UUID text; all three are required when read.
struct VaultNote {
    QUuid id;
    QString title;
    QString text;

    void write(JsonWriter &writer) const;
    static std::expected<VaultNote, VaultError> fromJson(const QJsonValue &value);

    // The notes as the content box's compact JSON array, in their order.
    static QByteArray encodeList(const QList<VaultNote> &notes);
    // A JSON array of notes, in its order.
    static std::expected<QList<VaultNote>, VaultError> decodeList(QByteArrayView json);

    friend bool operator==(const VaultNote &, const VaultNote &) = default;
};
