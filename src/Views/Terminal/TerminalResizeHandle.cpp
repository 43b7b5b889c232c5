/*
 * Turns a drag along the panel's top edge into a stored height. The first step keeps the clamped
 * starting height, each step adds its travel to that, and the end of the drag forgets it.
 */
#include "Views/Terminal/TerminalResizeHandle.h"

#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"

#include <algorithm>
#include <cmath>

TerminalResizeHandle::TerminalResizeHandle(Workspace &workspace, std::function<double()> availableHeight,
                                           QWidget *parent)
    : PanelResizeHandle(Axis::vertical, std::nullopt, parent),
      m_workspace(workspace),
      m_availableHeight(std::move(availableHeight))
{
    setFixedHeight(thickness);
    onDrag = [this](double travel) { drag(travel); };
    onEnd = [this] { m_heightAtDragStart.reset(); };
}

double TerminalResizeHandle::clampedHeight(double height, double availableHeight)
{
    // Tested first because comparisons with NaN are false: std::min and std::max below would hand
    // it through.
    if (std::isnan(height))
        return minimumHeight;
    double clamped = std::max(std::min(height, maximumHeight), minimumHeight);
    // A height of 900 with 700 available gives 540; with 200 available, 40 is raised to 80, so the
    // minimum wins over the reserve.
    if (availableHeight > 0)
        clamped = std::max(std::min(clamped, availableHeight - editorReserve), minimumHeight);
    return clamped;
}

void TerminalResizeHandle::drag(double travel)
{
    WindowChrome &chrome = m_workspace.chrome();
    // The setter saves the layout and tells the window that full height ended.
    if (chrome.terminalMaximized())
        chrome.setTerminalMaximized(false);
    const double available = m_availableHeight ? m_availableHeight() : 0;
    // Starts from the clamped height, so that a drag down moves the edge at once even when the
    // stored height is larger than the drawn one.
    if (!m_heightAtDragStart)
        m_heightAtDragStart = clampedHeight(chrome.terminalHeight(), available);
    chrome.setTerminalHeight(clampedHeight(*m_heightAtDragStart + travel, available));
}
