#pragma once

#include "Platform/UserDefaultsError.h"
#include "Platform/UserDefaultsLock.h"

#include <QSet>
#include <QString>
#include <QVariantMap>

#include <expected>

// What one instance changed in its domain since its last write. Only these keys are written,
// into the file as it is at that moment, so that processes sharing a domain keep each other's
// keys; of two changes to one key, the one written later stands.
struct UserDefaultsChanges {
    // The instance's whole domain as it was when the changes were taken.
    QVariantMap values;
    // The keys set or removed: set when `values` holds them, else removed.
    QSet<QString> keys;
    // The whole domain was replaced: what the file holds does not count.
    bool replacesAll = false;

    bool isEmpty() const { return keys.isEmpty() && !replacesAll; }

    QVariantMap appliedTo(QVariantMap domain) const;

    // Merges the changes into the file at `path` and writes it, all under the folder's lock,
    // and gives back the domain as written. A file that cannot be read is set aside, as at
    // start, and the instance's own values take its place; one that cannot be set aside either
    // is left alone and the write fails.
    // `wait` says how long to wait for another writer's lock.
    [[nodiscard]] std::expected<QVariantMap, UserDefaultsError> save(
        const QString &path, UserDefaultsLock::Wait wait = UserDefaultsLock::Wait::usual) const;
};
