/*
 * Walks both names from the left with an index in each, comparing two digit runs as numbers and
 * other characters by their folded code. The first difference decides, and a name that ends first
 * comes first. Names that differ only in case or leading zeros give 0, so 0 does not mean the same
 * name.
 */
#include "Core/Folders/NaturalNameOrder.h"

namespace NaturalNameOrder {

namespace {

// Most names are ASCII; their letters fold without a table lookup.
char32_t folded(QChar character)
{
    const char16_t unit = character.unicode();
    if (unit < 128)
        return unit >= u'A' && unit <= u'Z' ? char32_t(unit + 32) : char32_t(unit);
    return QChar::toCaseFolded(char32_t(unit));
}

bool isDigit(QChar character)
{
    return character.unicode() < 128 ? character.unicode() >= u'0' && character.unicode() <= u'9' : character.isDigit();
}

qsizetype digitRunEnd(QStringView text, qsizetype from)
{
    while (from < text.size() && isDigit(text[from]))
        ++from;
    return from;
}

QStringView withoutLeadingZeros(QStringView digits)
{
    // The last digit stays, so "000" becomes "0" and not an empty run.
    qsizetype start = 0;
    while (start + 1 < digits.size() && digits[start] == u'0')
        ++start;
    return digits.mid(start);
}

// Longer runs are larger numbers once their leading zeros are gone; equal lengths compare by
// digits.
int compareNumbers(QStringView a, QStringView b)
{
    const QStringView x = withoutLeadingZeros(a);
    const QStringView y = withoutLeadingZeros(b);
    // Nothing is converted to an integer, so a run of any length compares without overflow: "007"
    // becomes "7", which is shorter than "12".
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

} // namespace

int compare(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const qsizetype endA = digitRunEnd(a, i);
            const qsizetype endB = digitRunEnd(b, j);
            if (const int order = compareNumbers(a.mid(i, endA - i), b.mid(j, endB - j)); order != 0)
                return order;
            // Equal numbers may differ in length: after "a01" and "a1" the indexes are 3 and 2.
            i = endA;
            j = endB;
            continue;
        }
        const char32_t x = folded(a[i]);
        const char32_t y = folded(b[j]);
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}

} // namespace NaturalNameOrder
