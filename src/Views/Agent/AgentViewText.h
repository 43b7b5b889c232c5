#pragma once

#include "Core/Preview/PreviewStyle.h"

#include <QColor>
#include <QFont>
#include <QString>

class PreviewTextLabel;
class QLabel;
class QWidget;

// The texts, symbols and colours the agent's message views are drawn with. Colours come from
// the view's palette, so the views follow the light and dark appearance.
namespace AgentViewText {

enum class Emphasis { primary, secondary, tertiary, attention };

// The small text of notes, tool lines and results, from the widget's own font.
QFont caption(const QFont &base);
// The text of the user's own messages: a little under the body size.
QFont callout(const QFont &base);
// The desktop's fixed-pitch font at `size` points.
QFont monospaced(qreal size);

bool isDark(const QWidget &widget);
QColor colour(const QWidget &widget, Emphasis emphasis);

// Reply text: the built-in theme of the appearance (never the editor's chosen one), body text
// at 12 points, code in the fixed-pitch font at 11, and no folder for relative links.
PreviewStyle replyStyle(bool dark);

// `text` exactly as written, never read as markup, wrapping, in `font` and `colour`.
PreviewTextLabel *label(const QString &text, const QFont &font, const QColor &colour, bool selectable);
// `text` after `symbol`, both in `colour`, the symbol as high as one line of `font`.
QWidget *symbolRow(const QString &symbol, QWidget *text, const QFont &font, const QColor &colour);

// Colours `label` at `emphasis` from its parent's palette, now and whenever the appearance
// changes: its text, or the symbol it shows `symbolSize` pixels square when `symbol` is given.
void tint(QLabel &label, Emphasis emphasis, const QString &symbol = {}, int symbolSize = 0);

} // namespace AgentViewText
