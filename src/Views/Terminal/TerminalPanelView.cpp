#include "Views/Terminal/TerminalPanelView.h"

#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"
#include "Views/Terminal/TerminalPanelContent.h"
#include "Views/Terminal/TerminalResizeHandle.h"

#include <QVBoxLayout>

#include <cmath>

TerminalPanelView::TerminalPanelView(Workspace &workspace, std::function<double()> availableHeight, QWidget *parent)
    : QWidget(parent),
      m_workspace(workspace),
      m_availableHeight(std::move(availableHeight)),
      m_content(new TerminalPanelContent(workspace, this)),
      m_handle(new TerminalResizeHandle(workspace, m_availableHeight, this))
{
    setObjectName(QStringLiteral("terminalPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, handleInset, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_content, 1);
    m_handle->raise();
}

int TerminalPanelView::panelHeight() const
{
    const double available = m_availableHeight ? m_availableHeight() : 0;
    return int(std::lround(TerminalResizeHandle::clampedHeight(m_workspace.chrome().terminalHeight(), available)));
}

void TerminalPanelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Laid over the top edge, clear of the content below it.
    m_handle->setGeometry(0, 0, width(), handleInset);
    m_handle->raise();
}
