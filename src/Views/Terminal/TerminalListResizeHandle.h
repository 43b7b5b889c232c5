#pragma once

#include "Views/PanelResizeHandle.h"

#include <optional>

class Workspace;

// The strip between the terminal panes and the terminal list at their right: dragging it left
// widens the list, right narrows it, within the list's range. The width is saved on every step
// of the drag. A stored width outside the range is left as it is until a drag starts from it.
class TerminalListResizeHandle : public PanelResizeHandle {
    Q_OBJECT

public:
    static constexpr int thickness = 7;
    static constexpr double minimumWidth = 120;
    static constexpr double maximumWidth = 420;

    explicit TerminalListResizeHandle(Workspace &workspace, QWidget *parent = nullptr);

    // The list's width after a drag of `travel` (rightwards positive) from `start`.
    static double widthAfterDrag(double start, double travel);

private:
    void drag(double travel);

    Workspace &m_workspace;
    std::optional<double> m_widthAtDragStart;
};
