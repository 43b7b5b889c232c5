#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>

// The sidebar's small one-colour icons, tinted to sit in its text: secondary marks, the chosen
// segment's accent, a blue bookmark.
namespace SidebarGlyph {

// `symbol` drawn `size` pixels square in `colour`, sharp at the device pixel `ratio`.
QPixmap pixmap(const QString &symbol, int size, const QColor &colour, qreal ratio);
// The same as an icon, with a stronger tint for the pressed and hovered states.
QIcon icon(const QString &symbol, int size, const QColor &colour, qreal ratio);

// The sidebar's text colours by emphasis, from a palette.
QColor primary(const QPalette &palette);
QColor secondary(const QPalette &palette);
QColor tertiary(const QPalette &palette);
// The thin lines between the sidebar's parts.
QColor separator(const QPalette &palette);
// Whether the palette is a dark one.
bool isDark(const QPalette &palette);

} // namespace SidebarGlyph
