/*
 * Merges one instance's pending changes into its domain file. A save takes the lock, picks the map
 * to build on, lays the changed keys over it and writes the result, stopping at the first step
 * that fails. The lock is held until the save returns, so a writer that also takes it cannot slip
 * in between the read and the write.
 */
#include "Platform/UserDefaultsChanges.h"

#include "Platform/UserDefaultsFile.h"
#include "Platform/UserDefaultsLock.h"

namespace {

// What the changes go into; to be called under the lock.
std::expected<QVariantMap, UserDefaultsError> baseOf(const UserDefaultsChanges &changes,
                                                    const QString &path)
{
    if (changes.replacesAll)
        return changes.values;
    const auto onDisk = UserDefaultsFile::read(path);
    if (onDisk)
        return onDisk->value_or(QVariantMap());
    // Setting aside comes before the fallback, so the write never replaces an unreadable file
    // still in place.
    if (auto aside = UserDefaultsFile::setAside(path, onDisk.error()); !aside)
        return std::unexpected(aside.error());
    return changes.values;
}

} // namespace

QVariantMap UserDefaultsChanges::appliedTo(QVariantMap domain) const
{
    if (replacesAll)
        return values;
    // Only listed keys count: domain {a:1, b:2} with values {a:5, c:3} and keys {a, b} becomes
    // {a:5}; b is removed and c is ignored.
    for (const QString &key : keys) {
        const auto value = values.constFind(key);
        if (value != values.cend())
            domain.insert(key, *value);
        else
            domain.remove(key);
    }
    return domain;
}

std::expected<QVariantMap, UserDefaultsError> UserDefaultsChanges::save(const QString &path,
                                                                      UserDefaultsLock::Wait wait) const
{
    const auto lock = UserDefaultsLock::take(path, wait);
    if (!lock)
        return std::unexpected(lock.error());
    const auto base = baseOf(*this, path);
    if (!base)
        return std::unexpected(base.error());
    const QVariantMap domain = appliedTo(*base);
    if (auto written = UserDefaultsFile::write(path, domain); !written)
        return std::unexpected(written.error());
    return domain;
}
