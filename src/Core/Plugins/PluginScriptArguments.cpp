/*
 * Converts loosely typed script values to text or to a 64-bit integer, by script coercion rules
 * rather than QVariant's own. Both conversions settle undefined and null first, then choose by the
 * stored type. Plain numbers on their way to text and every value on its way to an integer pass
 * through one shared double conversion, which yields NaN for what it cannot read. Lists recurse
 * into their elements, and nothing is kept between calls.
 */
#include "Core/Plugins/PluginScriptArguments.h"

#include <QLocale>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace {

bool isNull(const QVariant &value)
{
    // Tests the type because QVariant::isNull() is also true for an invalid value, which stands
    // for undefined here.
    return value.typeId() == QMetaType::Nullptr;
}

QString numberText(double number)
{
    if (std::isnan(number))
        return QStringLiteral("NaN");
    if (std::isinf(number))
        return number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Catches negative zero too, which would otherwise reach the exponent branch below.
    if (number == 0)
        return QStringLiteral("0");
    // The engine writes the shortest digits that read back the same, in positional notation
    // from 10^-6 up to 10^21 and with an exponent of no leading zeros outside.
    const double magnitude = std::fabs(number);
    if (magnitude >= 1e-6 && magnitude < 1e21)
        return QString::number(number, 'f', QLocale::FloatingPointShortest);
    QString text = QString::number(number, 'e', QLocale::FloatingPointShortest);
    // Skips the "e" and its sign, so 1e-7, written by Qt as "1e-07", becomes "1e-7"; the loop
    // leaves at least one digit.
    const qsizetype exponent = text.indexOf(u'e') + 2;
    while (exponent + 1 < text.size() && text.at(exponent) == u'0')
        text.remove(exponent, 1);
    return text;
}

double numberOf(const QVariant &value)
{
    if (!value.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    if (isNull(value))
        return 0;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString: {
        // " 42 " gives 42, a blank string 0 and "4x" NaN.
        const QString trimmed = value.toString().trimmed();
        if (trimmed.isEmpty())
            return 0;
        bool ok = false;
        const double parsed = QLocale::c().toDouble(trimmed, &ok);
        return ok ? parsed : std::numeric_limits<double>::quiet_NaN();
    }
    case QMetaType::QVariantMap:
        return std::numeric_limits<double>::quiet_NaN();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        if (list.isEmpty())
            return 0;
        // A single element stands for its list, so [["5"]] gives 5, while [1, 2] gives NaN.
        return list.size() == 1 ? numberOf(list.first()) : std::numeric_limits<double>::quiet_NaN();
    }
    default: {
        bool ok = false;
        const double converted = value.toDouble(&ok);
        return ok ? converted : std::numeric_limits<double>::quiet_NaN();
    }
    }
}

} // namespace

namespace PluginScriptArguments {

QString string(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("undefined");
    if (isNull(value))
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QVariantMap:
        return QStringLiteral("[object Object]");
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        // Nested lists flatten through the recursion: [1, null, [2, 3]] becomes "1,,2,3".
        for (const QVariant &element : value.toList())
            // Inside a list, undefined and null are written as nothing.
            parts.append(element.isValid() && !isNull(element) ? string(element) : QString());
        return parts.join(u',');
    }
    default:
        return numberText(numberOf(value));
    }
}

qint64 integer(const QVariant &value)
{
    const double number = numberOf(value);
    if (std::isnan(number))
        return 0;
    // 2^63 is the first double past the range; anything at or over it is held at the end.
    constexpr double past = 9223372036854775808.0;
    // Both ends are checked before the cast, since casting a double outside the range is undefined
    // behaviour in C++.
    if (number >= past)
        return std::numeric_limits<qint64>::max();
    if (number <= -past)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(number));
}

bool isObject(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

} // namespace PluginScriptArguments
