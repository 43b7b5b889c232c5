#pragma once

#include "Views/PanelResizeHandle.h"

#include <functional>
#include <optional>

// The handle on the inner edge of a side panel: dragging it away from the panel widens the
// panel, towards it narrows it, always within the panel's range. The width is read and written
// through the two functions it is given, on every step of the drag.
class SidePanelResizeHandle : public PanelResizeHandle {
    Q_OBJECT

public:
    static constexpr int thickness = 7;

    struct Range {
        double minimum;
        double maximum;
    };
    // The sidebar's and the right dock's ranges.
    static constexpr Range sidebarRange{200, 600};
    static constexpr Range rightDockRange{220, 720};

    // `edge` is the side of the panel the handle lies on: trailing for a panel on the left of
    // the window, leading for one on the right.
    SidePanelResizeHandle(Edge edge, Range range, std::function<double()> width,
                          std::function<void(double)> setWidth, QWidget *parent = nullptr);

    // The width a drag of `travel` from a panel `start` wide gives.
    static double widthAfterDrag(double start, double travel, Edge edge, Range range);

private:
    Edge m_edge;
    Range m_range;
    std::function<double()> m_width;
    std::function<void(double)> m_setWidth;
    // Taken at the first step of a drag, so that every step measures from where it began.
    std::optional<double> m_widthAtDragStart;
};
