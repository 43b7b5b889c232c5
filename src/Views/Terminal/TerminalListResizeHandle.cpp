/*
 * Turns drags of the strip into widths of the terminal list. The first step stores the width,
 * later steps are computed from that stored width, and the end of the drag forgets it.
 */
#include "Views/Terminal/TerminalListResizeHandle.h"

#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"

#include <algorithm>
#include <cmath>

TerminalListResizeHandle::TerminalListResizeHandle(Workspace &workspace, QWidget *parent)
    : PanelResizeHandle(Axis::horizontal, std::nullopt, parent), m_workspace(workspace)
{
    setFixedWidth(thickness);
    onDrag = [this](double travel) { drag(travel); };
    onEnd = [this] { m_widthAtDragStart.reset(); };
}

double TerminalListResizeHandle::widthAfterDrag(double start, double travel)
{
    // Travel to the left is negative and widens the list: 200 with -50 gives 250, and with -300
    // gives 500, cut to 420.
    const double width = start - travel;
    // A stored width that is not a number must not reach the layout.
    if (std::isnan(width))
        return minimumWidth;
    return std::min(std::max(width, minimumWidth), maximumWidth);
}

void TerminalListResizeHandle::drag(double travel)
{
    WindowChrome &chrome = m_workspace.chrome();
    if (!m_widthAtDragStart)
        m_widthAtDragStart = chrome.terminalListWidth();
    chrome.setTerminalListWidth(widthAfterDrag(*m_widthAtDragStart, travel));
}
