#pragma once

#include "Core/Folders/WindowFolders.h"
#include "Platform/NextTurn.h"

#include <QPointer>
#include <QTreeView>

#include <memory>
#include <optional>

class Workspace;

class FolderTreeModel;
class TextPromptPresenter;

// The window's folders as a tree. Everything it shows of choice (the highlighted row, the
// expanded folders, where to scroll) is the workspace's; the view lists folders as they open,
// passes clicks, keys, drops and menu choices to the workspace and follows what it publishes.
class FolderTreeView : public QTreeView {
    Q_OBJECT

public:
    FolderTreeView(Workspace &workspace, QWidget *parent = nullptr);
    ~FolderTreeView() override;

    // The tree move a key without modifiers stands for; none for every other key.
    static std::optional<WindowFolders::FolderTreeKey> treeKey(int key);

    FolderTreeModel &folderModel() const { return *m_model; }
    Workspace &workspace() const;
    // Lists the folder of `index` again (the context menu's "Refresh").
    void reload(const QModelIndex &index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void click(const QModelIndex &index);
    // The view's expansion is made to match the workspace's expanded folders.
    void followExpansion();
    void followAllExpansion();
    void expandWithin(const QModelIndex &folder);
    void followSelection();
    void followMarksAndSelection();
    void followRevealRequest();
    void scrollToReveal(int attemptsLeft);
    QUrl dropTarget(const QModelIndex &index) const;

    QPointer<Workspace> m_workspace;
    FolderTreeModel *m_model;
    std::unique_ptr<TextPromptPresenter> m_prompts;
    // The expanded folders as the view last applied them.
    QSet<QString> m_shownExpanded;
    QPersistentModelIndex m_pressed;
    QPoint m_pressPosition;
    // What the workspace publishes is followed once per turn of the event loop.
    NextTurn m_refresh{this, [this] {
        followExpansion();
        followSelection();
    }};
    NextTurn m_marksAndSelection{this, [this] { followMarksAndSelection(); }};
};
