/*
 * Draws a row of equally wide segments and turns mouse events into a hover tint, tooltips and the
 * picked signal. Painting, hit testing and tooltips all take their geometry from segmentRect, so
 * the area that reacts is the area that is drawn. A press only emits the segment's panel; the
 * raised segment moves when the owner answers with setSelection. Both setters ignore a value equal
 * to the current one and otherwise schedule a repaint.
 */
#include "Views/Sidebar/PanelSwitcher.h"

#include "Views/PlainText.h"
#include "Views/Sidebar/SidebarGlyph.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {

constexpr qreal radius = 6;
constexpr int inset = 2;

} // namespace

PanelSwitcher::PanelSwitcher(QWidget *parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the hover tint would
    // not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(controlHeight);
}

void PanelSwitcher::setSegments(const QList<Segment> &segments)
{
    if (segments == m_segments)
        return;
    m_segments = segments;
    // The old index may name another segment or lie past the end of the new list, so there is no
    // hover until the next mouse move.
    m_hovered = -1;
    // Both size hints depend on the number of segments, so the layout has to ask for them again.
    updateGeometry();
    update();
}

void PanelSwitcher::setSelection(const std::optional<SidebarPanel> &panel)
{
    if (panel == m_selection)
        return;
    m_selection = panel;
    update();
}

QRectF PanelSwitcher::frame() const
{
    return QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
}

QRect PanelSwitcher::segmentRect(qsizetype index) const
{
    // With no segments every index fails this test, which also keeps the division below from
    // dividing by zero.
    if (index < 0 || index >= m_segments.size())
        return {};
    // Both edges are rounded from the same formula, so one segment's right edge is the next one's
    // left and no gap or overlap appears. At a width of 101 with three segments, the edges fall at
    // 2, 34, 67 and 99, giving widths of 32, 33 and 32.
    const qreal width = qreal(this->width() - 2 * inset) / qreal(m_segments.size());
    const int left = inset + int(std::lround(width * qreal(index)));
    const int right = inset + int(std::lround(width * qreal(index + 1)));
    return QRect(left, inset, right - left, height() - 2 * inset);
}

qsizetype PanelSwitcher::segmentAt(QPoint point) const
{
    for (qsizetype index = 0; index < m_segments.size(); ++index)
        if (segmentRect(index).contains(point))
            return index;
    return -1;
}

QSize PanelSwitcher::sizeHint() const
{
    // Three segments ask for 3 * 36 + 4 = 112 pixels; the minimum below comes to 70.
    return {int(m_segments.size()) * 36 + 2 * inset, controlHeight};
}

QSize PanelSwitcher::minimumSizeHint() const
{
    return {int(m_segments.size()) * 22 + 2 * inset, controlHeight};
}

bool PanelSwitcher::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const qsizetype index = segmentAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Given the segment's rectangle, Qt hides the tooltip once the pointer leaves that
            // segment.
            QToolTip::showText(help->globalPos(), PlainText::toolTip(m_segments.at(index).help), this, segmentRect(index));
        }
        return true;
    }
    return QWidget::event(event);
}

void PanelSwitcher::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = SidebarGlyph::isDark(palette());
    QColor trough = palette().color(QPalette::WindowText);
    trough.setAlphaF(dark ? 0.10 : 0.07);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trough);
    painter.drawRoundedRect(frame(), radius, radius);

    const qreal ratio = devicePixelRatioF();
    // On a dark trough the plain accent sinks; a lighter one keeps the chosen glyph clear.
    const QColor accent = dark ? palette().color(QPalette::Highlight).lighter(160) : palette().color(QPalette::Highlight);
    for (qsizetype index = 0; index < m_segments.size(); ++index) {
        const Segment &segment = m_segments.at(index);
        const QRect area = segmentRect(index);
        // An empty selection compares unequal to every panel, so nothing is raised.
        const bool chosen = m_selection == segment.panel;
        if (chosen) {
            // The chosen segment stands up from the trough like a key cap.
            QColor cap = dark ? QColor(255, 255, 255, 46) : QColor(255, 255, 255);
            QColor edge = palette().color(QPalette::WindowText);
            edge.setAlphaF(dark ? 0.10 : 0.14);
            painter.setPen(QPen(edge, 0.8));
            painter.setBrush(cap);
            painter.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), radius - 1.5, radius - 1.5);
        } else if (index == m_hovered) {
            QColor hover = palette().color(QPalette::WindowText);
            hover.setAlphaF(0.06);
            painter.setPen(Qt::NoPen);
            painter.setBrush(hover);
            painter.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), radius - 1.5, radius - 1.5);
        }
        const QColor ink = chosen ? accent : SidebarGlyph::secondary(palette());
        const QPixmap glyph = SidebarGlyph::pixmap(segment.symbol, glyphSize, ink, ratio);
        const QPoint at(area.center().x() - glyphSize / 2 + 1, area.center().y() - glyphSize / 2 + 1);
        painter.drawPixmap(at, glyph);
    }
}

void PanelSwitcher::mousePressEvent(QMouseEvent *event)
{
    // Other buttons go to the base class, which ignores the press and so lets it reach the parent
    // widget.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const qsizetype index = segmentAt(event->position().toPoint());
    if (index >= 0)
        emit picked(m_segments.at(index).panel);
}

void PanelSwitcher::mouseMoveEvent(QMouseEvent *event)
{
    const qsizetype index = segmentAt(event->position().toPoint());
    if (index != m_hovered) {
        m_hovered = index;
        update();
    }
}

void PanelSwitcher::leaveEvent(QEvent *)
{
    // No move event arrives once the pointer is outside, so the tint has to be cleared here.
    m_hovered = -1;
    update();
}
