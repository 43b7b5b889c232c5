#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class UserDefaults;

// The product has run under other application ids, and its users' preferences and saved
// sessions lie in the domains named after them. Once, at the first launch that finds no record
// of an earlier attempt, the first of those domains that holds a saved session is copied into
// the running application's own defaults. Runs before anything reads a preference.
namespace LegacyDefaults {

// The record of the attempt in the adopting defaults: the adopted domain's name, or "" when
// none qualified. Present means never again.
inline constexpr char markerKey[] = "adoptedLegacyDefaultsDomain";
// A domain qualifies only with a saved session of the main window.
inline constexpr char qualifyingKey[] = "sessionManifest";

// The older domains, in the order they are tried.
QStringList candidateDomains();

// Copies every key of the first domain of `from` that qualifies (except the marker) into
// `into`, replacing what `into` holds under the same key, and records the attempt. `current`,
// the running application's id (empty for none), is never adopted from. Returns the adopted
// domain's name; nullopt when this call adopted nothing, also when an earlier launch tried.
// The older domains are only read.
std::optional<QString> migrateIfNeeded(UserDefaults &into, const QString &current,
                                       const QStringList &from);

} // namespace LegacyDefaults
