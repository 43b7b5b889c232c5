#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The small marks of tabs and panes, drawn rather than taken from the icon theme: they follow
// the editor theme's colours, which the desktop's icons cannot.
namespace TabGlyph {

enum class Kind {
    document,           // a page with lines
    bookmarkedDocument, // the page filled
    pluginBuffer,       // a puzzle piece
    cross,              // closes
    dirtyDot,           // unsaved changes
    plus,               // a new file
    dashedRectangle,    // an empty pane
};

// Draws `kind` centred in `bounds`, as large as fits, in `colour`.
void paint(QPainter &painter, Kind kind, const QRectF &bounds, const QColor &colour);

} // namespace TabGlyph
