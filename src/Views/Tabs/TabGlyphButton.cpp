/*
 * Paints a single glyph in a fixed-size button, with an optional backing while the pointer is over
 * it. The setters ask for a repaint only when a value really changes, so callers may set
 * everything again on each refresh at little cost.
 */
#include "Views/Tabs/TabGlyphButton.h"

#include <QPainter>

TabGlyphButton::TabGlyphButton(TabGlyph::Kind glyph, QSize size, qreal glyphSize, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_size(size)
    , m_glyphSize(glyphSize)
    , m_colour(palette().color(QPalette::WindowText))
{
    setFixedSize(size);
    // Makes Qt repaint when the pointer enters or leaves; `paintEvent` reads `underMouse()`, so
    // the backing would otherwise lag behind.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void TabGlyphButton::setGlyph(TabGlyph::Kind glyph)
{
    if (m_glyph != glyph) {
        m_glyph = glyph;
        update();
    }
}

void TabGlyphButton::setColour(const QColor &colour)
{
    if (m_colour != colour) {
        m_colour = colour;
        update();
    }
}

void TabGlyphButton::setMarkOpacity(qreal opacity)
{
    if (m_opacity != opacity) {
        m_opacity = opacity;
        update();
    }
}

void TabGlyphButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hoverBacking && isEnabled() && underMouse() && m_opacity > 0) {
        QColor backing = m_colour;
        backing.setAlphaF(isDown() ? 0.22 : 0.13);
        painter.setPen(Qt::NoPen);
        painter.setBrush(backing);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
    QColor colour = m_colour;
    // The factors multiply: an opaque colour at mark opacity 0.75 on a disabled button ends at
    // 0.75 × 0.45, about 0.34.
    colour.setAlphaF(colour.alphaF() * m_opacity * (isEnabled() ? 1 : 0.45));
    QRectF mark(0, 0, m_glyphSize, m_glyphSize);
    mark.moveCenter(QRectF(rect()).center());
    TabGlyph::paint(painter, m_glyph, mark, colour);
}
