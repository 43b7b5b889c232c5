#pragma once

#include "Views/PanelResizeHandle.h"

#include <functional>
#include <optional>

class Workspace;

// The strip along the terminal panel's top edge: dragging it up makes the panel taller, down
// shorter, within the panel's range and never over the last stretch of the editor above it.
// The height is saved on every step of the drag, and a drag always takes the panel out of
// full-height mode, starting from the height the panel has of its own.
class TerminalResizeHandle : public PanelResizeHandle {
    Q_OBJECT

public:
    static constexpr int thickness = 7;
    static constexpr double minimumHeight = 80;
    static constexpr double maximumHeight = 1200;
    // What the panel leaves to the editor above it while it can.
    static constexpr double editorReserve = 160;

    // `availableHeight` measures the area holding the editor and the panel together; zero or
    // less while nothing was measured yet.
    TerminalResizeHandle(Workspace &workspace, std::function<double()> availableHeight, QWidget *parent = nullptr);

    // The height the panel is drawn at for a stored `height`: within 80 to 1200, then, when
    // `availableHeight` is known, no taller than it less the editor's reserve, but never below
    // 80. A height that is not a number counts as the smallest.
    static double clampedHeight(double height, double availableHeight);

private:
    void drag(double travel);

    Workspace &m_workspace;
    std::function<double()> m_availableHeight;
    // Taken at the first step of a drag, so that every step measures from where it began.
    std::optional<double> m_heightAtDragStart;
};
