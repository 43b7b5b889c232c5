/*
 * Tints symbols in one colour and derives the sidebar's text and line colours from a palette. A
 * caller takes a colour from one of the palette functions, which keep WindowText and replace its
 * alpha, and hands it to the icon or pixmap function. The drawing holds that colour for good, so
 * it has to be made again when the palette changes.
 */
#include "Views/Sidebar/SidebarGlyph.h"

#include "Platform/Icons.h"

#include <QPainter>

namespace {

QColor textAt(const QPalette &palette, qreal alpha)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(alpha);
    return colour;
}

} // namespace

namespace SidebarGlyph {

QPixmap pixmap(const QString &symbol, int size, const QColor &colour, qreal ratio)
{
    QPixmap drawn = Icons::glyph(symbol).pixmap(QSize(size, size), ratio);
    if (drawn.isNull())
        return drawn;
    // The drawing's own colour goes; only its shape is kept.
    QPainter painter(&drawn);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter works in device-independent units: size 14 at ratio 2 is 28 device pixels, yet
    // the rectangle to fill is 14 by 14.
    painter.fillRect(QRect(QPoint(0, 0), drawn.deviceIndependentSize().toSize()), colour);
    return drawn;
}

QIcon icon(const QString &symbol, int size, const QColor &colour, qreal ratio)
{
    QIcon icon;
    icon.addPixmap(pixmap(symbol, size, colour, ratio), QIcon::Normal);
    QColor strong = colour;
    strong.setAlphaF(1.0);
    icon.addPixmap(pixmap(symbol, size, strong, ratio), QIcon::Active);
    QColor faint = colour;
    // Scaled from the given alpha, so secondary's 0.62 becomes about 0.25.
    faint.setAlphaF(colour.alphaF() * 0.4);
    icon.addPixmap(pixmap(symbol, size, faint, ratio), QIcon::Disabled);
    return icon;
}

QColor primary(const QPalette &palette) { return textAt(palette, 0.92); }
QColor secondary(const QPalette &palette) { return textAt(palette, 0.62); }
QColor tertiary(const QPalette &palette) { return textAt(palette, 0.42); }
QColor separator(const QPalette &palette) { return textAt(palette, isDark(palette) ? 0.14 : 0.11); }

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace SidebarGlyph
