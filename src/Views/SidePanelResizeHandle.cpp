/*
 * Turns a drag into a panel width: the width at the start plus the signed travel, clamped to the
 * range. The start is read on the first step and cleared at the end.
 */
#include "Views/SidePanelResizeHandle.h"

#include <algorithm>

SidePanelResizeHandle::SidePanelResizeHandle(Edge edge, Range range, std::function<double()> width,
                                             std::function<void(double)> setWidth, QWidget *parent)
    : PanelResizeHandle(Axis::horizontal, edge, parent),
      m_edge(edge),
      m_range(range),
      m_width(std::move(width)),
      m_setWidth(std::move(setWidth))
{
    setFixedWidth(thickness);
    onDrag = [this](double travel) {
        if (!m_widthAtDragStart)
            m_widthAtDragStart = m_width();
        m_setWidth(widthAfterDrag(*m_widthAtDragStart, travel, m_edge, m_range));
    };
    onEnd = [this] { m_widthAtDragStart.reset(); };
}

double SidePanelResizeHandle::widthAfterDrag(double start, double travel, Edge edge, Range range)
{
    // On a leading edge, travel of -50 from 300 gives 350, and +150 gives 150, raised to a minimum
    // of 220.
    const double signedTravel = edge == Edge::trailing ? travel : -travel;
    return std::min(std::max(start + signedTravel, range.minimum), range.maximum);
}
