/*
 * Paints one tinted glyph in the middle of a fixed square, over the hover backing and without the
 * style's own button drawing. The colour is part of the rendered icon, so a new symbol, tint,
 * palette or style goes through retint(), which calls m_tint with the button; the tint must
 * therefore be callable from construction on.
 */
#include "Views/Agent/AgentSymbolButton.h"

#include "Views/HoverBacking.h"
#include "Views/Sidebar/SidebarGlyph.h"

#include <QEvent>
#include <QPainter>

AgentSymbolButton::AgentSymbolButton(const QString &symbol, const QString &help, Tint tint, QWidget *parent)
    : QToolButton(parent), m_symbol(symbol), m_tint(std::move(tint))
{
    setObjectName(QStringLiteral("symbol:") + symbol);
    setHelp(help);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(side, side);
    setIconSize(QSize(glyphSize, glyphSize));
    retint();
}

void AgentSymbolButton::setSymbol(const QString &symbol)
{
    // The panel sets the symbol on each refresh, and an unchanged one need not be rendered again.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    setObjectName(QStringLiteral("symbol:") + symbol);
    retint();
}

void AgentSymbolButton::setHelp(const QString &help)
{
    setToolTip(help);
    setAccessibleName(help);
}

void AgentSymbolButton::setTint(Tint tint)
{
    m_tint = std::move(tint);
    retint();
}

void AgentSymbolButton::retint()
{
    setIcon(SidebarGlyph::icon(m_symbol, glyphSize, m_tint(*this), devicePixelRatioF()));
}

void AgentSymbolButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        retint();
}

void AgentSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    HoverBacking::paint(painter, *this);
    if (!isEnabled())
        painter.setOpacity(0.35);
    const QRect area((width() - glyphSize) / 2, (height() - glyphSize) / 2, glyphSize, glyphSize);
    // Drawn in Normal mode even when disabled, because the lower opacity already dims it.
    icon().paint(&painter, area, Qt::AlignCenter, QIcon::Normal);
}
