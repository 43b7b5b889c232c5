/*
 * Stacks a session's header, a divider and the container that borrows its terminal widget, and
 * joins a terminal dropped here to this pane's group. Presses and context menus reach the
 * workspace through callbacks given to the container. The session can end before the pane does, so
 * both the callbacks and the drop check a guarded pointer first. The focus mark and the drop mark
 * lie over the pane, outside its layout.
 */
#include "Views/Terminal/TerminalPaneView.h"

#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Workspace/Workspace.h"
#include "Views/ColourWithAlpha.h"
#include "Views/EditorArea/PaneBorderView.h"
#include "Views/Terminal/TerminalContextMenu.h"
#include "Views/Terminal/TerminalDrag.h"
#include "Views/Terminal/TerminalHeaderView.h"
#include "Views/Terminal/TerminalPaneContainer.h"

#include <QDropEvent>
#include <QFrame>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The mark of a pane a terminal is dragged over: a faint accent fill inside an accent border,
// laid over the pane without taking its clicks.
class TerminalDropMark : public QWidget {
public:
    explicit TerminalDropMark(QWidget *pane) : QWidget(pane) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor accent = palette().color(QPalette::Highlight);
        QPainter painter(this);
        painter.fillRect(rect(), withAlpha(accent, 0.12));
        painter.setPen(QPen(withAlpha(accent, 0.70), 2));
        // A 2 pixel pen reaches 1 pixel to each side of its line, so the inset keeps the border
        // whole: in a pane 180 wide the right edge runs at 179 and covers 178 to 180.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

} // namespace

TerminalPaneView::TerminalPaneView(TerminalSession &session, bool isSplit, Workspace &workspace, QWidget *parent)
    : QWidget(parent),
      m_workspace(workspace),
      m_session(&session),
      m_container(new TerminalPaneContainer(session.view(), [&workspace, session = QPointer<TerminalSession>(&session)] {
          // The container calls this a turn of the event loop after the press, by when the session
          // may be gone.
          if (session)
              workspace.terminals().focusPane(*session);
      })),
      m_dropMark(new TerminalDropMark(this))
{
    // The panel's splitters do not collapse their children, so this is as far as a handle can
    // squeeze the pane.
    setMinimumSize(smallestSize);
    setAcceptDrops(true);
    // Runs each time a menu opens, so the items are made for the session as it is then.
    m_container->setMenuItems([&workspace, session = QPointer<TerminalSession>(&session)](QMenu &menu) {
        if (session)
            TerminalContextMenu::addPaneItems(menu, workspace, *session);
    });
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
    // Hidden explicitly, or Qt would show it along with the pane.
    m_dropMark->hide();
}

// Null once the session is destroyed, which callers must check.
TerminalSession *TerminalPaneView::session() const
{
    return m_session;
}

void TerminalPaneView::setFocused(bool focused)
{
    // Null in a lone pane, where the call does nothing and isMarked stays false.
    if (m_focusMark)
        m_focusMark->setMarked(focused);
}

bool TerminalPaneView::isMarked() const
{
    return m_focusMark && m_focusMark->isMarked();
}

bool TerminalPaneView::dropStrings(const QStringList &strings)
{
    TerminalController &terminals = m_workspace.terminals();
    TerminalSession *dragged = TerminalDrag::session(strings, terminals);
    // Everything is checked before anything changes, so a refused drop leaves the groups as they
    // were.
    if (!dragged || !m_session || !terminals.groups().canJoin(dragged->id(), m_session->id()))
        return false;
    terminals.join(*dragged, *m_session);
    dragged->focus();
    return true;
}

void TerminalPaneView::setDropTarget(bool target)
{
    // No layout sizes the mark, so it is fitted to the pane here. The header and the container
    // joined the pane after it and would cover it unless it is raised.
    m_dropMark->setGeometry(rect());
    m_dropMark->setVisible(target);
    m_dropMark->raise();
}

void TerminalPaneView::dragEnterEvent(QDragEnterEvent *event)
{
    // Left unaccepted, so the pane shows no mark and gets no drop. Any text passes at this point;
    // dropStrings decides whether it names a terminal that can join.
    if (!event->mimeData()->hasText())
        return;
    event->acceptProposedAction();
    setDropTarget(true);
}

void TerminalPaneView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    setDropTarget(false);
}

void TerminalPaneView::dropEvent(QDropEvent *event)
{
    // A drop comes in place of a leave event, so the mark has to go here too, even when the drop
    // is refused.
    setDropTarget(false);
    if (dropStrings({event->mimeData()->text()}))
        event->acceptProposedAction();
    else
        event->ignore();
}
