/*
 * Gives the status bar's badges their common layout and drawing. A badge calls build once for its
 * divider and button, then sets the icon from dot and the tooltip from tooltip whenever its state
 * or palette changes. Nothing is remembered here between calls, so a badge must ask again for
 * colours after a palette change.
 */
#include "Views/StatusBar/StatusBadge.h"

#include "Views/StatusBar/StatusBarStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStringList>
#include <QToolButton>

namespace StatusBadge {

namespace {

// Between the dot and the word, beyond what the style puts beside a button's icon.
constexpr int dotGap = 2;

// Lightness runs from 0 to 255, so the window colour counts as dark in the lower half.
bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace

QColor working(const QPalette &palette)
{
    return isDark(palette) ? QColor(48, 209, 88) : QColor(36, 160, 64);
}

QColor pending(const QPalette &palette)
{
    return isDark(palette) ? QColor(255, 214, 10) : QColor(196, 160, 0);
}

QIcon dot(const QColor &colour, DotShape shape, qreal devicePixelRatio)
{
    // The pixmap is sized in device pixels: 8 by 6 becomes 16 by 12 at a ratio of 2. With the
    // ratio set on it, the painting below stays in logical units. The extra width is left
    // transparent as the gap before the word.
    QPixmap pixmap(QSize(dotSize + dotGap, dotSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (shape == DotShape::ring) {
        // A ring of one pixel, drawn inside the dot's square.
        painter.setPen(QPen(colour, 1));
        painter.setBrush(Qt::NoBrush);
        // The pen straddles its path, so the half-pixel inset keeps the stroke between 0 and 6
        // instead of clipping it at the edge.
        painter.drawEllipse(QRectF(0.5, 0.5, dotSize - 1, dotSize - 1));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(0, 0, dotSize, dotSize));
    }
    // Painting has to end before the icon takes copies of the pixmap.
    painter.end();
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Active);
    return icon;
}

// The divider is handed back through the reference, and the badge owns it and the button. The
// badge must not have a layout yet, since this installs one.
QToolButton *build(QWidget &badge, QWidget *&divider, const QString &buttonName, const QString &word)
{
    divider = StatusBarStyle::makeDivider(&badge);
    auto *button = new QToolButton(&badge);
    button->setObjectName(buttonName);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The same size as the pixmap from dot, gap included, so the icon is not scaled down.
    button->setIconSize(QSize(dotSize + dotGap, dotSize));
    button->setText(word);
    button->setFont(StatusBarStyle::font(badge.font()));

    auto *row = new QHBoxLayout(&badge);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(StatusBarStyle::spacing);
    row->addWidget(divider, 0, Qt::AlignVCenter);
    row->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

QString tooltip(const QString &help)
{
    QString paragraphs;
    // Escaping comes after the split and before the tags are added, so only those tags act as
    // markup. An empty help still yields one empty paragraph.
    for (const QString &paragraph : help.split(QStringLiteral("\n\n")))
        paragraphs += QStringLiteral("<p>") + paragraph.toHtmlEscaped() + QStringLiteral("</p>");
    return paragraphs;
}

} // namespace StatusBadge
