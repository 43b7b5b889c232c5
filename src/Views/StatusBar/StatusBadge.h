#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QPalette;
class QToolButton;
class QWidget;

// What the status bar's badges share: a divider, then a borderless button with a small dot
// and a word, its tooltip in paragraphs.
namespace StatusBadge {

inline constexpr int dotSize = 6;

enum class DotShape { filled, ring };

// The green of something working, a shade darker on a light bar so it stays visible.
QColor working(const QPalette &palette);
// The yellow of something on its way.
QColor pending(const QPalette &palette);
// The dot as a button's icon, the same whether the button is enabled or not: the dot is the
// state, not the button's.
QIcon dot(const QColor &colour, DotShape shape, qreal devicePixelRatio);
// Lays out `badge` as a divider and a new button showing `word`; returns the button.
QToolButton *build(QWidget &badge, QWidget *&divider, const QString &buttonName, const QString &word);
// `help`'s paragraphs (split at blank lines) as rich text, so that a long one wraps instead of
// running off the screen.
QString tooltip(const QString &help);

} // namespace StatusBadge
