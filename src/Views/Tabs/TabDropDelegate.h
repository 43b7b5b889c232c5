#pragma once

#include <QtGlobal>

#include <optional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class Workspace;

// The drop target of a tab, of a tab strip's empty area or of an empty pane. Dragged tabs move
// live: entering a target moves the tab there at once, with its editor session, so the strips
// show the new order before the button is released. The drag itself carries only text; which
// tab is on its way comes from the window's `TabDragState`. Main thread only.
class TabDropDelegate {
public:
    // `tabIndex` is the target tab's position in its strip; none for a strip's empty area and
    // an empty pane, which take the tab at their end.
    TabDropDelegate(Workspace &workspace, qsizetype groupIndex, std::optional<qsizetype> tabIndex);

    qsizetype groupIndex() const { return m_groupIndex; }
    std::optional<qsizetype> tabIndex() const { return m_tabIndex; }
    void setIndices(qsizetype groupIndex, std::optional<qsizetype> tabIndex);

    // Only text, and only while one of this window's tabs is being dragged.
    bool validateDrop(const QMimeData *data) const;
    // Moves the dragged tab here and makes this pane the active one.
    void dropEntered();
    // Shows the dropped tab and ends the drag.
    bool performDrop();

    // The target widget's drag events, handed on as they come.
    void dragEnterEvent(QDragEnterEvent *event);
    void dragMoveEvent(QDragMoveEvent *event);
    void dropEvent(QDropEvent *event);

private:
    Workspace *m_workspace;
    qsizetype m_groupIndex;
    std::optional<qsizetype> m_tabIndex;
};
