#include "Views/Terminal/TerminalPaneView.h"

#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Workspace/Workspace.h"
#include "Views/EditorArea/PaneBorderView.h"
#include "Views/Terminal/TerminalHeaderView.h"
#include "Views/Terminal/TerminalPaneContainer.h"

#include <QFrame>
#include <QVBoxLayout>

TerminalPaneView::TerminalPaneView(TerminalSession &session, bool isSplit, Workspace &workspace, QWidget *parent)
    : QWidget(parent),
      m_session(&session),
      m_container(new TerminalPaneContainer(session.view(), [&workspace, session = QPointer<TerminalSession>(&session)] {
          if (session)
              workspace.terminals().focusPane(*session);
      }))
{
    setMinimumSize(smallestSize);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setForegroundRole(QPalette::Mid);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TerminalHeaderView(session, workspace, this));
    column->addWidget(divider);
    column->addWidget(m_container, 1);
    // A lone pane has no focus mark.
    if (isSplit)
        m_focusMark = new PaneBorderView(this);
}

TerminalSession *TerminalPaneView::session() const
{
    return m_session;
}

void TerminalPaneView::setFocused(bool focused)
{
    if (m_focusMark)
        m_focusMark->setMarked(focused);
}

bool TerminalPaneView::isMarked() const
{
    return m_focusMark && m_focusMark->isMarked();
}
