/*
 * Shows one tinted symbol as a tool button and runs a stored action on a click. The icon is drawn
 * in a fixed colour, so a change of symbol, prominence, palette or style goes through tint(),
 * which draws it again.
 */
#include "Views/Terminal/TerminalHeaderButton.h"

#include "Views/Sidebar/SidebarGlyph.h"

#include <QEvent>

TerminalHeaderButton::TerminalHeaderButton(const QString &symbol, const QString &help, bool isProminent,
                                           std::function<void()> action, QWidget *parent)
    : QToolButton(parent), m_symbol(symbol), m_isProminent(isProminent), m_action(std::move(action))
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(side, side);
    setIconSize(QSize(glyphSize, glyphSize));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setCursor(Qt::ArrowCursor);
    setHelp(help);
    tint();
    connect(this, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a button made without an action ignores
        // the click.
        if (m_action)
            m_action();
    });
}

void TerminalHeaderButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    tint();
}

void TerminalHeaderButton::setHelp(const QString &help)
{
    setToolTip(help);
    // The button shows no text, so its help also serves as the name a screen reader speaks.
    setAccessibleName(help);
}

void TerminalHeaderButton::setProminent(bool isProminent)
{
    if (isProminent == m_isProminent)
        return;
    m_isProminent = isProminent;
    tint();
}

QColor TerminalHeaderButton::tintColour() const
{
    return palette().color(m_isProminent ? QPalette::Highlight : QPalette::PlaceholderText);
}

void TerminalHeaderButton::tint()
{
    setIcon(SidebarGlyph::icon(m_symbol, glyphSize, tintColour(), devicePixelRatioF()));
}

void TerminalHeaderButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        tint();
}
