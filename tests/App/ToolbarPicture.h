#pragma once

#include "Views/Toolbar/EditorToolbar.h"
#include "Views/Toolbar/ToolbarControls.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

// Where things are in a picture of a window's toolbar, found as a person's eye finds them: the
// dividers between its centre's groups, and the controls beside them.
namespace ToolbarPicture {

struct Dividers {
    // The x of each divider, left to right.
    QList<int> xs;
    // The divider's top and bottom rows.
    int top = 0;
    int bottom = 0;
};

// The columns near the top of `window` that hold one run of divider height, one pixel wide, in
// one colour that differs from the bar on its left and right (the bar may shade from top to
// bottom): the toolbar's dividers, when five of them start on the same row.
inline std::optional<Dividers> dividers(const QImage &window)
{
    constexpr int height = EditorToolbar::dividerHeight;
    const int depth = std::min(window.height(), 160);
    const auto barAround = [&](int x, int y) { return window.pixel(x - 1, y) == window.pixel(x + 1, y); };
    const auto marked = [&](int x, int y) { return barAround(x, y) && window.pixel(x, y) != window.pixel(x - 1, y); };
    for (int top = 1; top + height < depth; ++top) {
        QList<int> found;
        for (int x = 1; x + 1 < window.width(); ++x) {
            if (!marked(x, top) || marked(x, top - 1) || marked(x, top + height) || !barAround(x, top - 1)
                || !barAround(x, top + height))
                continue;
            bool solid = true;
            for (int y = top + 1; y < top + height && solid; ++y)
                solid = marked(x, y) && window.pixel(x, y) == window.pixel(x, top);
            if (solid)
                found << x;
        }
        if (found.size() == 5)
            return Dividers{found, top, top + height - 1};
    }
    return std::nullopt;
}

// The centre of the `index`th control of the group that follows divider `after`.
inline QPoint controlAfter(const Dividers &dividers, int after, int index)
{
    const int first = dividers.xs.at(after) + 1 + EditorToolbar::groupSpacing;
    const int size = ToolbarControls::buttonSize;
    return {first + index * (size + ToolbarControls::spacing) + size / 2, (dividers.top + dividers.bottom) / 2};
}

// Whether `colour` is a strong, coloured one (the accent), not a grey of the bar or its icons.
inline bool isAccent(const QColor &colour)
{
    return colour.hsvSaturationF() > 0.45 && colour.valueF() > 0.3;
}

// How many pixels of `area` of `window` are accent-coloured.
inline int accentPixels(const QImage &window, const QRect &area)
{
    int count = 0;
    const QRect inside = area.intersected(window.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += isAccent(window.pixelColor(x, y)) ? 1 : 0;
    return count;
}

} // namespace ToolbarPicture
