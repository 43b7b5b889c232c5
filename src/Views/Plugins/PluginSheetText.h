#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class QLabel;
class QPalette;
class QWidget;

// The text styles of the plug-in sheets: sizes stepped down from the window's font and the
// quieter and signal colours, on labels that show their text as it stands. Every name,
// description and message there comes from a plug-in or the catalogue, and a label left to
// guess would draw "<img …>" in one as markup.
namespace PluginSheetText {

enum class Size { body, headline, subheadline, callout, caption, caption2 };
enum class Tone { primary, secondary, tertiary, orange, green, red, blue };

QFont textFont(const QFont &base, Size size, bool medium = false);
QColor colour(const QPalette &palette, Tone tone);

// A one-line plain-text label.
QLabel *label(const QString &text, Size size = Size::body, Tone tone = Tone::primary, bool medium = false);
// As above, wrapping to whatever width it is given: a word longer than the line is cut at the
// edge rather than widening the sheet.
QLabel *wrapping(const QString &text, Size size = Size::body, Tone tone = Tone::primary);
// A label with a symbol before its text, both in `tone`.
QWidget *symbolLabel(const QString &symbol, const QString &text, Size size, Tone tone);
// `text` on one line: line breaks become spaces and anything past `limit` characters goes,
// so a name of thousands of characters costs no more than the line shows.
QString oneLine(const QString &text, qsizetype limit = 300);
// The symbol's one-colour drawing in `colour`, `side` pixels square at the screen's `ratio`.
QPixmap symbolPixmap(const QString &symbol, const QColor &colour, int side, qreal ratio);
// Recolours a label (or a symbol label's parts) after it was made.
void setTone(QWidget &widget, Tone tone);

} // namespace PluginSheetText
