/*
 * Derives fonts, colours and clipped text from what the caller passes in and keeps no state. The
 * callout, caption 2 and badge fonts are fractions of the base font's point size, and a tint picks
 * its light or dark variant by the palette.
 */
#include "Views/Plugins/PanelStyle.h"

#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Sidebar/SidebarText.h"

#include <QFontDatabase>

namespace {

// `base` must be sized in points, as pointSizeF() gives -1 for a font set in pixels. A 10 point
// base at 0.8 gives 8 points.
QFont scaled(const QFont &base, qreal factor)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    return font;
}

struct TintColours {
    QColor light;
    QColor dark;
};

TintColours coloursOf(PanelTint tint)
{
    switch (tint) {
    case PanelTint::positive:
        return {QColor(40, 167, 69), QColor(48, 209, 88)};
    case PanelTint::warning:
        return {QColor(230, 126, 0), QColor(255, 159, 10)};
    case PanelTint::negative:
        return {QColor(230, 45, 36), QColor(255, 69, 58)};
    case PanelTint::info:
        return {QColor(0, 110, 235), QColor(10, 132, 255)};
    // tint() answers `neutral` before it calls here, so the empty pair below is not what gets
    // drawn for it.
    case PanelTint::neutral:
        break;
    }
    return {};
}

} // namespace

namespace PanelStyle {

QFont callout(const QFont &base)
{
    return scaled(base, 0.94);
}

QFont caption(const QFont &base, bool semibold)
{
    QFont font = SidebarText::caption(base);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

QFont caption2(const QFont &base)
{
    return scaled(base, 0.8);
}

QFont badge(const QFont &base)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF() * 0.8);
    font.setWeight(QFont::DemiBold);
    return font;
}

QColor tint(std::optional<PanelTint> tint, const QPalette &palette)
{
    if (!tint || *tint == PanelTint::neutral)
        return SidebarGlyph::secondary(palette);
    const TintColours colours = coloursOf(*tint);
    return SidebarGlyph::isDark(palette) ? colours.dark : colours.light;
}

// `most` must be at least 1. The ellipsis comes on top of the limit: "abcdef" with 4 gives
// "abcd…", five characters.
QString clipped(const QString &text, qsizetype most)
{
    if (text.size() <= most)
        return text;
    // Never half a surrogate pair.
    const qsizetype kept = text[most - 1].isHighSurrogate() ? most - 1 : most;
    return text.left(kept) + u'…';
}

} // namespace PanelStyle
