#pragma once

#include <QLatin1StringView>
#include <QUuid>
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
    // What a dragged tab carries: its document id's UUID string. A type of our own rather
    // than plain text, so that no text field, editor or other program takes a tab dropped on it
    // for text to insert.
    static constexpr QLatin1StringView mimeType{"application/x-halvenor-tab"};

    // The drag data of the tab of `documentID`.
    static QMimeData *dragData(const QUuid &documentID);

    // `tabIndex` is the target tab's position in its strip; none for a strip's empty area and
    // an empty pane, which take the tab at their end.
    TabDropDelegate(Workspace &workspace, qsizetype groupIndex, std::optional<qsizetype> tabIndex);

    qsizetype groupIndex() const { return m_groupIndex; }
    std::optional<qsizetype> tabIndex() const { return m_tabIndex; }
    void setIndices(qsizetype groupIndex, std::optional<qsizetype> tabIndex);

    // Only a tab, and only while one of this window's tabs is being dragged.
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
