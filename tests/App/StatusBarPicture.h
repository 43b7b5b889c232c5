#pragma once

#include "Views/StatusBar/StatusBarStyle.h"

#include <QColor>
#include <QImage>
#include <QList>

#include <algorithm>

// Where things are in a picture of a window's status bar, found as a person's eye finds them.
namespace StatusBarPicture {

// The badges that close the bar, each after a divider of its own.
inline constexpr int badgeCount = 2;

// The bar's colour, from its right padding.
inline QColor barColour(const QImage &window)
{
    return window.pixelColor(window.width() - 3, window.height() - 3);
}

// The x of each divider, the one nearest the bar's right end first: a column of the bar whose
// only mark is one run of divider height in one colour.
inline QList<int> dividersFromRight(const QImage &window)
{
    QList<int> found;
    const int top = window.height() - StatusBarStyle::height;
    const QRgb bar = barColour(window).rgb();
    for (int x = window.width() - StatusBarStyle::padding; x > 0; --x) {
        QList<int> marked;
        for (int y = top; y < window.height(); ++y)
            if (window.pixel(x, y) != bar)
                marked << y;
        const bool oneRun = marked.size() == StatusBarStyle::dividerHeight
                            && marked.last() - marked.first() + 1 == StatusBarStyle::dividerHeight;
        if (oneRun && std::all_of(marked.cbegin(), marked.cend(),
                                  [&](int y) { return window.pixel(x, y) == window.pixel(x, marked.first()); }))
            found << x;
    }
    return found;
}

// The x of the divider before the encoding menu, the last of the document's row.
inline std::optional<int> lastDocumentDivider(const QImage &window)
{
    const QList<int> dividers = dividersFromRight(window);
    return dividers.size() > badgeCount ? std::optional(dividers.at(badgeCount)) : std::nullopt;
}

} // namespace StatusBarPicture
