/*
 * Carries a dragged tab between targets: a drag entering one moves the tab there at once, and the
 * drop then just selects the document and clears the drag state. The owning widget passes on its
 * events in the order enter, move, drop, and the payload is checked at the enter step alone. The
 * document id comes from the shared `TabDragState`; the mime data serves as a marker whose format
 * is tested but whose bytes are not read here.
 */
#include "Views/Tabs/TabDropDelegate.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Panes/TabDragState.h"
#include "Core/Workspace/Workspace.h"

#include <QDropEvent>
#include <QMimeData>

TabDropDelegate::TabDropDelegate(Workspace &workspace, qsizetype groupIndex, std::optional<qsizetype> tabIndex)
    : m_workspace(&workspace)
    , m_groupIndex(groupIndex)
    , m_tabIndex(tabIndex)
{
}

void TabDropDelegate::setIndices(qsizetype groupIndex, std::optional<qsizetype> tabIndex)
{
    m_groupIndex = groupIndex;
    m_tabIndex = tabIndex;
}

QMimeData *TabDropDelegate::dragData(const QUuid &documentID)
{
    auto *data = new QMimeData;
    data->setData(mimeType, documentID.toString(QUuid::WithoutBraces).toUpper().toLatin1());
    return data;
}

bool TabDropDelegate::validateDrop(const QMimeData *data) const
{
    return data && data->hasFormat(mimeType) && m_workspace->tabDrag().documentID().has_value();
}

void TabDropDelegate::dropEntered()
{
    TabDragState &drag = m_workspace->tabDrag();
    if (!drag.documentID())
        return;
    // The source is checked again by the move: the panes may have changed since the drag began.
    m_workspace->move(*drag.documentID(), drag.sourceGroupIndex(), m_groupIndex, m_tabIndex);
    // Once moved, the tab belongs to this pane, so the next target entered must look for it here.
    // An index outside the group list leaves the earlier source standing.
    if (m_groupIndex >= 0 && m_groupIndex < m_workspace->groups().size())
        drag.setSourceGroupIndex(m_groupIndex);
    m_workspace->activateGroup(m_groupIndex);
}

bool TabDropDelegate::performDrop()
{
    TabDragState &drag = m_workspace->tabDrag();
    if (drag.documentID())
        if (EditorDocument *dropped = m_workspace->document(*drag.documentID()))
            m_workspace->select(*dropped);
    // Cleared even when the document was not found, so `validateDrop` refuses until a drag sets an
    // id again.
    drag.setDocumentID(std::nullopt);
    drag.setSourceGroupIndex(std::nullopt);
    return true;
}

void TabDropDelegate::dragEnterEvent(QDragEnterEvent *event)
{
    if (!validateDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    dropEntered();
}

void TabDropDelegate::dragMoveEvent(QDragMoveEvent *event)
{
    // A move, never a copy: the tab leaves where it was.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TabDropDelegate::dropEvent(QDropEvent *event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
    performDrop();
}
