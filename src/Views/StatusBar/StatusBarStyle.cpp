/*
 * Derives the bar's fonts and colours from what the caller passes in and keeps no state. Whether
 * the palette's window colour is dark decides each opacity and the attention colour, so callers
 * have to ask again after a palette change.
 */
#include "Views/StatusBar/StatusBarStyle.h"

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace {

bool isDark(const QPalette &palette)
{
    // Lightness runs from 0 to 255, so a window colour of 127 counts as dark and one of 128 as
    // light.
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace

namespace StatusBarStyle {

QFont font(const QFont &base)
{
    QFont small = base;
    small.setPixelSize(textPixelSize);
    return small;
}

QFont monospacedFont()
{
    return font(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QColor secondary(const QPalette &palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(isDark(palette) ? 0.62 : 0.68);
    return colour;
}

QColor attention(const QPalette &palette)
{
    return isDark(palette) ? QColor(255, 159, 10) : QColor(201, 104, 0);
}

void setTextColour(QWidget &widget, const QColor &colour)
{
    QPalette palette = widget.palette();
    // Setting a palette notifies the widget and repaints it, so nothing is done when both roles
    // already hold the colour. Labels take their text from WindowText and buttons from ButtonText,
    // hence the pair.
    if (palette.color(QPalette::WindowText) == colour && palette.color(QPalette::ButtonText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget.setPalette(palette);
}

QWidget *makeDivider(QWidget *parent)
{
    auto *divider = new QWidget(parent);
    divider->setFixedSize(1, dividerHeight);
    // A plain widget paints nothing itself; the line is its Window colour filled in, which is the
    // role `setDividerColour` changes.
    divider->setAutoFillBackground(true);
    return divider;
}

QColor hairline(const QPalette &palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(isDark(palette) ? 0.28 : 0.22);
    return colour;
}

void setDividerColour(QWidget &divider, const QColor &colour)
{
    QPalette palette = divider.palette();
    if (palette.color(QPalette::Window) == colour)
        return;
    palette.setColor(QPalette::Window, colour);
    divider.setPalette(palette);
}

} // namespace StatusBarStyle
