/*
 * Reduces QVariants of many types to the few that the JSON writer can store, and compares values
 * already in that form. Scalars are converted directly, while lists and maps call back into
 * normalized for their items, and one item that cannot be stored makes the whole value fail. The
 * comparison walks nested values the same way, and changedKeys uses it to find what differs
 * between two maps.
 */
#include "Platform/UserDefaultsValue.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Bool is in neither integer list, so true stays a bool instead of becoming 1.
bool isSignedInteger(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return true;
    default:
        return false;
    }
}

bool isUnsignedInteger(int typeId)
{
    switch (typeId) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

QVariant normalizedUnsigned(const QVariant &value)
{
    // Beyond qint64 an unsigned value can only be kept approximately.
    const qulonglong number = value.toULongLong();
    // 9223372036854775807 still fits and stays an integer; 18446744073709551615 becomes a double
    // near 1.8446744073709552e19.
    if (number > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
        return QVariant(static_cast<double>(number));
    return QVariant(static_cast<qint64>(number));
}

std::optional<QVariant> normalizedList(const QVariantList &list)
{
    QVariantList result;
    result.reserve(list.size());
    for (const QVariant &item : list) {
        auto normalizedItem = UserDefaultsValue::normalized(item);
        // Fails as a whole, because leaving the item out would shift the positions of those after
        // it.
        if (!normalizedItem)
            return std::nullopt;
        result.append(*normalizedItem);
    }
    return QVariant(result);
}

// Serves both QVariantMap and QVariantHash; the result is a QVariantMap either way, so a hash
// comes out in key order.
template <typename Map>
std::optional<QVariant> normalizedMap(const Map &map)
{
    QVariantMap result;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        auto normalizedItem = UserDefaultsValue::normalized(it.value());
        if (!normalizedItem)
            return std::nullopt;
        result.insert(it.key(), *normalizedItem);
    }
    return QVariant(result);
}

std::optional<QVariant> normalizedContainer(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList:
        return normalizedList(value.toList());
    case QMetaType::QStringList:
        // The items are strings already, so just the container type changes; otherwise same would
        // find it different from an equal list read from a file.
        return QVariant(QVariantList(value.toList()));
    case QMetaType::QVariantMap:
        return normalizedMap(value.toMap());
    case QMetaType::QVariantHash:
        return normalizedMap(value.toHash());
    default:
        return std::nullopt;
    }
}

bool sameList(const QVariantList &a, const QVariantList &b)
{
    // Given both ends, std::equal also treats lists of different lengths as unequal.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), UserDefaultsValue::same);
}

bool sameMap(const QVariantMap &a, const QVariantMap &b)
{
    // Equal sizes let the loop test one end for both iterators. QMap keeps its keys sorted, so
    // equal maps show the same key at each step.
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(), other = b.cbegin(); it != a.cend(); ++it, ++other) {
        if (it.key() != other.key() || !UserDefaultsValue::same(it.value(), other.value()))
            return false;
    }
    return true;
}

} // namespace

namespace UserDefaultsValue {

// Returns nullopt for what cannot be stored, an invalid QVariant included. Normalizing a result
// again leaves it unchanged.
std::optional<QVariant> normalized(const QVariant &value)
{
    const int typeId = value.typeId();
    if (isSignedInteger(typeId))
        return QVariant(value.toLongLong());
    if (isUnsignedInteger(typeId))
        return normalizedUnsigned(value);
    switch (typeId) {
    case QMetaType::Double:
    case QMetaType::Float:
        // JSON has no form for NaN or infinity.
        return std::isfinite(value.toDouble()) ? std::optional(QVariant(value.toDouble()))
                                               : std::nullopt;
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? std::optional(QVariant(value.toDateTime().toUTC()))
                                            : std::nullopt;
    default:
        return normalizedContainer(value);
    }
}

bool same(const QVariant &a, const QVariant &b)
{
    // QVariant's own comparison converts between number types and would call 2 and 2.0 equal; here
    // they differ. Both sides should therefore be normalized first.
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::QVariantList:
        return sameList(a.toList(), b.toList());
    case QMetaType::QVariantMap:
        return sameMap(a.toMap(), b.toMap());
    default:
        return a == b;
    }
}

QStringList changedKeys(const QVariantMap &before, const QVariantMap &after)
{
    QStringList keys = before.keys() + after.keys();
    keys.sort();
    keys.removeDuplicates();
    // A key absent from one map reads as an invalid QVariant there, which differs from a valid
    // value, so additions and removals count as changes. With {a: 1, b: 2} before and {b: 2, c: 3}
    // after, the list a, b, c shrinks to a, c.
    keys.removeIf([&](const QString &key) { return same(before.value(key), after.value(key)); });
    return keys;
}

} // namespace UserDefaultsValue
