/*
 * Walks the older domains in order and stops at the first that qualifies, so preferences from two
 * of them are never mixed.
 */
#include "Core/Settings/LegacyDefaults.h"

#include "Platform/UserDefaults.h"

namespace LegacyDefaults {

QStringList candidateDomains()
{
    return {QStringLiteral("com.halvenor.pelmora.quenby"), QStringLiteral("com.halvenor.pelmora"),
            QStringLiteral("com.ombrivale.editor")};
}

std::optional<QString> migrateIfNeeded(UserDefaults &into, const QString &current,
                                       const QStringList &from)
{
    const QString marker = QString::fromLatin1(markerKey);
    if (into.stringForKey(marker))
        return std::nullopt;
    for (const QString &name : from) {
        if (!current.isEmpty() && name == current)
            continue;
        const std::optional<QVariantMap> domain = into.persistentDomain(name);
        if (!domain || !domain->contains(QString::fromLatin1(qualifyingKey)))
            continue;
        // The old domain's own marker stays behind; the new one is written after this loop, once
        // the keys are copied.
        for (auto it = domain->cbegin(); it != domain->cend(); ++it)
            if (it.key() != marker)
                into.set(it.value(), it.key());
        into.setString(name, marker);
        return name;
    }
    // Recorded without a match too, so that a later launch returns at the marker check instead of
    // searching again.
    into.setString(QStringLiteral(""), marker);
    return std::nullopt;
}

} // namespace LegacyDefaults
