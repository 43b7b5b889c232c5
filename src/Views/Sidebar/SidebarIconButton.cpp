/*
 * Keeps a tool button's icon in the palette's secondary text colour and paints it by hand. The
 * constructor, a new symbol and a palette or style change lead to tint(), which builds the icon
 * anew. paintEvent then only picks one of its ready tints by the button's state.
 */
#include "Views/Sidebar/SidebarIconButton.h"

#include "Views/HoverBacking.h"
#include "Views/Sidebar/SidebarGlyph.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionToolButton>

SidebarIconButton::SidebarIconButton(const QString &symbol, const QString &help, QWidget *parent)
    : QToolButton(parent), m_symbol(symbol)
{
    setToolTip(help);
    setAccessibleName(help);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(side, side);
    setIconSize(QSize(glyphSize, glyphSize));
    setCursor(Qt::ArrowCursor);
    tint();
}

void SidebarIconButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    tint();
}

void SidebarIconButton::tint()
{
    setIcon(SidebarGlyph::icon(m_symbol, glyphSize, SidebarGlyph::secondary(palette()), devicePixelRatioF()));
}

void SidebarIconButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        tint();
}

void SidebarIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    HoverBacking::paint(painter, *this);
    // The base class's painting is not called, so the mode has to be chosen here; disabled
    // outranks the pointer.
    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : (underMouse() ? QIcon::Active : QIcon::Normal);
    // Centres the glyph: (22 - 14) / 2 leaves 4 pixels on each side.
    const QRect area((width() - glyphSize) / 2, (height() - glyphSize) / 2, glyphSize, glyphSize);
    icon().paint(&painter, area, Qt::AlignCenter, mode);
}
