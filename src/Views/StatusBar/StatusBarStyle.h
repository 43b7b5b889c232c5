#pragma once

#include <QColor>
#include <QFont>

class QPalette;
class QWidget;

// The measures and colour roles of the status bar, shared by its two rows. Colours come from
// the application's palette, so the bar follows the light and dark appearance.
namespace StatusBarStyle {

inline constexpr int height = 22;
// Left and right of either row.
inline constexpr int padding = 10;
// Between the elements of a document's row.
inline constexpr int spacing = 14;
inline constexpr int dividerHeight = 12;
inline constexpr int textPixelSize = 11;

// The bar's small font, made from the widget's own family.
QFont font(const QFont &base);
// The same size in the desktop's fixed-pitch family.
QFont monospacedFont();
// The quieter colour of the bar's texts.
QColor secondary(const QPalette &palette);
// The orange of a mode that needs the user's attention, darker on a light bar so it stays
// readable.
QColor attention(const QPalette &palette);
// Draws `widget`'s text (and a button's label) in `colour`.
void setTextColour(QWidget &widget, const QColor &colour);
// A vertical hairline between two elements, drawn in `hairline`.
QWidget *makeDivider(QWidget *parent);
// The divider's colour: the text's, faint, so it shows on a light and a dark bar alike.
QColor hairline(const QPalette &palette);
void setDividerColour(QWidget &divider, const QColor &colour);

} // namespace StatusBarStyle
