#pragma once

#include "Platform/NextTurn.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class EditorDocument;
class SidebarListView;
class SidebarRowModel;
class Workspace;

// The "Open Files" panel: every document of the window in order, the active one chosen, an
// orange dot on unsaved ones and a blue mark on bookmarked ones. A click shows the document in
// the active pane (taking a terminal that fills the window back to its height first).
class DocumentsPanelView : public QWidget {
    Q_OBJECT

public:
    explicit DocumentsPanelView(Workspace &workspace, QWidget *parent = nullptr);

    SidebarListView *list() const { return m_list; }
    // Shows the document of row `index`.
    void choose(qsizetype index);

private:
    void refresh();
    void showMenu(qsizetype index, const QPoint &at);
    EditorDocument *documentAt(qsizetype index) const;

    QPointer<Workspace> m_workspace;
    SidebarRowModel *m_model;
    SidebarListView *m_list;
    // The documents of the rows, by id, as last listed.
    QList<QUuid> m_ids;
    NextTurn m_refresh;
};
