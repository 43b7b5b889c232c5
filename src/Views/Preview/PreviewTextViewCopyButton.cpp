/*
 * Draws a small rounded tile with a tinted glyph and switches it between an idle and a confirming
 * state. The state setters and the style setter only store values and request a repaint; painting
 * then reads them, and a timer brings the confirming state back to idle.
 */
#include "Views/Preview/PreviewTextViewCopyButton.h"

#include "Core/Preview/PreviewStyle.h"
#include "Platform/Icons.h"
#include "Views/ColourWithAlpha.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>
#include <QTimer>

PreviewTextViewCopyButton::PreviewTextViewCopyButton(QWidget *parent) : QAbstractButton(parent)
{
    // Palette colours stand in until a style is applied, so the button can be painted before then.
    const QPalette colours = palette();
    m_fill = colours.color(QPalette::Button);
    m_border = colours.color(QPalette::Mid);
    m_idleTint = colours.color(QPalette::PlaceholderText);
    m_confirmedTint = colours.color(QPalette::Highlight);
    resize(buttonSize);
    setFocusPolicy(Qt::NoFocus);
    // The text's I-beam does not reach over the button.
    setCursor(Qt::ArrowCursor);
    setAccessibleName(tr("Copy code"));
    showIdle();
}

void PreviewTextViewCopyButton::apply(const PreviewStyle &style)
{
    m_fill = style.insetOverPage();
    m_border = withAlpha(style.theme.foreground, 0.22);
    m_idleTint = withAlpha(style.theme.foreground, 0.66);
    m_confirmedTint = style.theme.color(TokenKind::keyword);
    update();
}

void PreviewTextViewCopyButton::showIdle()
{
    m_confirming = false;
    setToolTip(tr("Copy"));
    update();
}

void PreviewTextViewCopyButton::confirm()
{
    m_confirming = true;
    setToolTip(tr("Copied"));
    // Each call makes earlier timers stale: if a second confirmation raises the token from 1 to 2,
    // the first timer finds 1 and does nothing, so the second keeps its full period.
    const int token = ++m_confirmationToken;
    QTimer::singleShot(confirmationPeriod, this, [this, token] {
        if (token == m_confirmationToken)
            showIdle();
    });
    update();
}

void PreviewTextViewCopyButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    // The half-unit inset keeps the one-unit border, centred on its path, inside the widget
    // instead of clipped at the edges.
    tile.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(tile, isDown() ? QColor::fromRgbF(m_fill.redF() * 0.92, m_fill.greenF() * 0.92, m_fill.blueF() * 0.92,
                                                      m_fill.alphaF())
                                    : m_fill);
    painter.setPen(QPen(m_border, 1));
    painter.drawPath(tile);

    const qreal ratio = devicePixelRatioF();
    const QSize side(14, 14);
    QPixmap glyph = Icons::glyph(symbol()).pixmap(side, ratio);
    if (glyph.isNull())
        return;
    QPainter tinting(&glyph);
    // SourceIn keeps the glyph's alpha and replaces its colour, so only its shape matters.
    tinting.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tinting.fillRect(glyph.rect(), tint());
    tinting.end();
    const QRectF place(QPointF((width() - side.width()) / 2.0, (height() - side.height()) / 2.0), QSizeF(side));
    painter.drawPixmap(place, glyph, glyph.rect());
}
