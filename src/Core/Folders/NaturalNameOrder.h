#pragma once

#include <QStringView>

// The order in which a file manager lists names: letter case does not matter and runs of
// digits compare by their value, so "file2" comes before "file10".
namespace NaturalNameOrder {

// Negative, zero or positive as `a` comes before, with or after `b`.
int compare(QStringView a, QStringView b);

inline bool lessThan(QStringView a, QStringView b)
{
    return compare(a, b) < 0;
}

} // namespace NaturalNameOrder
