#pragma once

#include <QString>

#include <algorithm>

// Orders strings by Unicode code points, as plug-in names, hosts and credentials are sorted.
// UTF-16 units order alike except that a surrogate (a code point past U+FFFF) must come after
// U+E000…U+FFFF: shifting the units at the first difference settles it without decoding.
namespace CodePointOrder {

inline bool less(const QString &a, const QString &b)
{
    const auto [left, right] = std::mismatch(a.cbegin(), a.cend(), b.cbegin(), b.cend());
    if (right == b.cend())
        return false;
    if (left == a.cend())
        return true;
    const auto rank = [](QChar c) {
        const char16_t unit = c.unicode();
        if (unit >= 0xD800 && unit <= 0xDFFF)
            return int(unit) + 0x2000;
        return unit >= 0xE000 ? int(unit) - 0x800 : int(unit);
    };
    return rank(*left) < rank(*right);
}

} // namespace CodePointOrder
