#include "Views/Terminal/TerminalPanelView.h"

#include "Core/Terminals/TerminalController.h"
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
      m_handle(new TerminalResizeHandle(workspace, m_availableHeight, this))
{
    setObjectName(QStringLiteral("terminalPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, handleInset, 0, 0);
    column->setSpacing(0);
    TerminalController &terminals = workspace.terminals();
    if (!terminals.openSessions().isEmpty())
        makeContentOnce();
    else
        connect(&terminals, &TerminalController::changed, this, &TerminalPanelView::makeContentOnce);
    // The content may be made for it: a panel shown for a chooser has none yet.
    connect(&terminals, &TerminalController::chooserFocusRequested, this, [this] { content().focusChooserWhenShown(); });
    m_handle->raise();
}

TerminalPanelContent &TerminalPanelView::content()
{
    makeContentOnce();
    return *m_content;
}

void TerminalPanelView::makeContentOnce()
{
    if (m_content)
        return;
    disconnect(&m_workspace.terminals(), &TerminalController::changed, this, &TerminalPanelView::makeContentOnce);
    m_content = new TerminalPanelContent(m_workspace, this);
    static_cast<QVBoxLayout *>(layout())->addWidget(m_content, 1);
    // A child laid into a shown widget would show a turn later, after a paint without it.
    if (isVisible())
        m_content->show();
    m_handle->raise();
}

void TerminalPanelView::showEvent(QShowEvent *event)
{
    makeContentOnce();
    QWidget::showEvent(event);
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
