#pragma once

#include "Platform/NextTurn.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class BookmarkRowModel;
class BookmarkTreeView;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class SidebarIconButton;
class Workspace;
struct BookmarkDrop;
struct BookmarkItem;

// The bookmarks panel of the sidebar: a search field, a small toolbar (bookmark the file in
// front, a new bookmark folder, an actions menu) and below them the shared bookmark tree, a word
// for an empty tree, or one for a search that found nothing. Everything it shows or changes
// goes through the window's `bookmarkLibrary`, so every window's panel shows the same tree; the
// search text and the selected row are this panel's own.
class BookmarksPanelView : public QWidget {
    Q_OBJECT

public:
    explicit BookmarksPanelView(Workspace &workspace, QWidget *parent = nullptr);

    // Blanks around the query do not count.
    bool isSearching() const;
    const std::optional<QUuid> &selection() const { return m_selection; }
    // The selected item when it is a folder that still exists: where new folders go.
    std::optional<QUuid> folderForNewItems() const;

    QLineEdit *searchField() const { return m_search; }
    BookmarkTreeView *tree() const { return m_tree; }
    SidebarIconButton *bookmarkButton() const { return m_bookmarkButton; }
    SidebarIconButton *newFolderButton() const { return m_newFolderButton; }
    QWidget *emptyState() const { return m_emptyState; }
    QLabel *noMatchText() const { return m_noMatch; }
    // The page shown below the header now.
    QWidget *currentBody() const;

    // The actions menu and the list's menu, as they would open now.
    QMenu *buildActionsMenu(QWidget *parent);
    QMenu *buildListMenu(QWidget *parent);
    // A click on row `index`: selects it and opens the file or folds the folder.
    void clickRow(int index);
    // Stores every folder as closed.
    void collapseAll();
    // Brings the rows and controls up to date at once, without waiting for the next turn.
    void refreshNow();

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *makeHeader();
    // The search row's backing and the drawn marks follow the palette (light or dark).
    void tint();
    QWidget *makeEmptyState();
    BookmarkDrop dropTarget(std::optional<int> row) const;
    void refresh();
    void refreshToolbar();
    void showRowMenu(int index, const QPoint &at);

    QPointer<Workspace> m_workspace;
    std::optional<QUuid> m_selection;
    BookmarkRowModel *m_rows;
    QLineEdit *m_search;
    QFrame *m_searchRow = nullptr;
    QLabel *m_magnifier = nullptr;
    QLabel *m_emptyIcon = nullptr;
    SidebarIconButton *m_clearSearch;
    SidebarIconButton *m_bookmarkButton;
    SidebarIconButton *m_newFolderButton;
    SidebarIconButton *m_actionsButton;
    QStackedWidget *m_body;
    QWidget *m_emptyState;
    QPushButton *m_emptyStateButton;
    BookmarkTreeView *m_tree;
    QLabel *m_noMatch;
    NextTurn m_refresh;
};
