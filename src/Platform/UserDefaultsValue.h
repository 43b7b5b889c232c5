#pragma once

#include <QStringList>
#include <QVariant>

#include <optional>

// The value kinds a settings domain holds, and how other QVariants map onto them.
//
// Every stored value has one of these types: bool, qint64 (all integer types), double (float
// too), QString, QByteArray (data), QDateTime (in UTC), QVariantList (QStringList too) and
// QVariantMap (QVariantHash too), nested freely. Anything else cannot be written to the file,
// nor can an infinite or NaN double, which JSON has no words for.
namespace UserDefaultsValue {

// The stored form of `value`, or nullopt when it (or something inside it) has no stored form.
std::optional<QVariant> normalized(const QVariant &value);

// True when both hold the same type and the same value, all the way down. QVariant's own `==`
// calls 1 and 1.0 equal, and the stored type matters to readers of the file.
bool same(const QVariant &a, const QVariant &b);

// The keys whose values differ between the two, in key order.
QStringList changedKeys(const QVariantMap &before, const QVariantMap &after);

} // namespace UserDefaultsValue
