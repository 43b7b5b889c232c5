#pragma once

#include <QStringList>
#include <QVariant>

#include <optional>

// How a stored value reads through the typed readers, as NSUserDefaults reads it, so that
// settings written by hand or by older versions (a "12" where a number belongs) keep working.
// An invalid QVariant is a missing key: 0, false, nullopt.
namespace UserDefaultsCoercion {

// Numbers by non-zero; strings as NSString's boolValue: after spaces, a sign and zeros, one of
// "Y", "y", "T", "t" or a digit 1-9 ("YES", "true", "1", "007" are true; "NO", "0.5" false).
bool toBool(const QVariant &value);

// Numbers truncated towards zero; strings by their leading integer ("12.7" is 12, "YES" 0).
qint64 toInteger(const QVariant &value);

// Numbers as they are; strings by their leading number ("1e3" is 1000, "abc" 0).
double toDouble(const QVariant &value);

// Strings as they are, numbers as their shortest text (true is "1"); nothing else is a string.
std::optional<QString> toString(const QVariant &value);

// Only an array whose every item is a string.
std::optional<QStringList> toStringList(const QVariant &value);

} // namespace UserDefaultsCoercion
