/*
 * Turns a stored QVariant into the type a reader asks for, choosing by the type it holds. Text
 * goes through small scanners that take an index and return the one after what they matched, so
 * they chain over spaces, sign, digits, fraction and exponent. For numbers only the leading part
 * that parses counts, and text without one gives zero. Types with no case of their own give false,
 * zero or nullopt.
 */
#include "Platform/UserDefaultsCoercion.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

bool isDigit(QChar c)
{
    // ASCII digits only; QChar::isDigit would also accept those of other scripts.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSign(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

qsizetype skipDigits(const QString &text, qsizetype at)
{
    while (at < text.size() && isDigit(text.at(at)))
        ++at;
    return at;
}

qsizetype skipSpaces(const QString &text, qsizetype at = 0)
{
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    return at;
}

qsizetype skipSign(const QString &text, qsizetype at)
{
    return at < text.size() && isSign(text.at(at)) ? at + 1 : at;
}

// The end of the digits after an optional exponent mark; `at` itself when there is none.
qsizetype skipExponent(const QString &text, qsizetype at)
{
    if (at >= text.size() || text.at(at).toLower() != QLatin1Char('e'))
        return at;
    // In "5e-3" the digits start at 3 and end at 4, so the exponent is taken. In "5e" both are 2,
    // so the result is 1 and the text reads as plain 5.
    const qsizetype digits = skipSign(text, at + 1);
    const qsizetype end = skipDigits(text, digits);
    return end > digits ? end : at;
}

// The leading "[sign]digits" of `text` after spaces, which may be empty.
QStringView leadingInteger(const QString &text)
{
    const qsizetype start = skipSpaces(text);
    const qsizetype end = skipDigits(text, skipSign(text, start));
    return QStringView(text).mid(start, end - start);
}

// The leading "[sign]digits[.digits][e[sign]digits]" of `text` after spaces.
QStringView leadingDecimal(const QString &text)
{
    const qsizetype start = skipSpaces(text);
    qsizetype end = skipDigits(text, skipSign(text, start));
    if (end < text.size() && text.at(end) == QLatin1Char('.'))
        end = skipDigits(text, end + 1);
    end = skipExponent(text, end);
    return QStringView(text).mid(start, end - start);
}

qint64 integerFromString(const QString &text)
{
    const QStringView number = leadingInteger(text);
    const qsizetype signLength = !number.isEmpty() && isSign(number.front()) ? 1 : 0;
    // No digits, as in "", "abc" or "-". Without this test the failed parse below would be taken
    // for an overflow and give a limit of qint64.
    if (number.size() == signLength)
        return 0;
    bool ok = false;
    const qint64 value = number.toLongLong(&ok);
    if (ok)
        return value;
    // More digits than qint64 holds: saturate, as NSString does.
    return number.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                               : std::numeric_limits<qint64>::max();
}

qint64 integerFromDouble(double number)
{
    // NaN compares false with both bounds below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(number))
        return 0;
    // This literal rounds to 2^63 as a double, one more than qint64 holds, so equality must
    // saturate too.
    if (number >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (number <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    // Drops the fraction toward zero: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<qint64>(number);
}

bool boolFromString(const QString &text)
{
    qsizetype at = skipSign(text, skipSpaces(text));
    // Leading zeros decide nothing, so the first character after them does: "007" is true through
    // its 7, while "000" runs out and "0.5" stops at the point, both false.
    while (at < text.size() && text.at(at) == QLatin1Char('0'))
        ++at;
    if (at >= text.size())
        return false;
    const QChar c = text.at(at);
    return (isDigit(c) && c != QLatin1Char('0')) || QStringLiteral("YyTt").contains(c);
}

} // namespace

namespace UserDefaultsCoercion {

bool toBool(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString:
        return boolFromString(value.toString());
    default:
        return false;
    }
}

qint64 toInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return integerFromDouble(value.toDouble());
    case QMetaType::QString:
        return integerFromString(value.toString());
    default:
        return 0;
    }
}

double toDouble(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong:
        // Beyond 2^53 not every integer has a double, so 9007199254740993 becomes
        // 9007199254740992.
        return static_cast<double>(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        // The view points into the temporary string, which lives until the end of this full
        // expression; keeping the view in a variable would leave it dangling.
        return leadingDecimal(value.toString()).toDouble();
    default:
        return 0.0;
    }
}

std::optional<QString> toString(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        // The fewest digits that still read back as the same double: 0.1 gives "0.1", without a
        // tail of rounding digits.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QString:
        return value.toString();
    default:
        return std::nullopt;
    }
}

std::optional<QStringList> toStringList(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList strings;
    for (const QVariant &item : value.toList()) {
        // Items are not coerced: one integer among the strings makes the whole list nullopt, while
        // an empty list gives an empty QStringList.
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(item.toString());
    }
    return strings;
}

} // namespace UserDefaultsCoercion
