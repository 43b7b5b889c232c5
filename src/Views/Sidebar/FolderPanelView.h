#pragma once

#include "Platform/NextTurn.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedLayout;
class QuickLookPreviewController;
class SidebarIconButton;
class Workspace;

// The sidebar's "Folder" panel: the window's folders as one tree under a header that names
// them and offers reload, add and close; or, with no folder, an invitation to open one. It
// bridges the tree's keyboard focus to the window and opens the preview of the selected file
// with Space.
class FolderPanelView : public QWidget {
    Q_OBJECT

public:
    FolderPanelView(Workspace &workspace, QuickLookPreviewController &quickLook, QWidget *parent = nullptr);

    // The header's title: the workspace's name, else the one folder's name, else "N folders".
    static QString title(const Workspace &workspace);
    // The file the preview should show now: the selected tree item when it is an existing file.
    std::optional<QUrl> quickLookCandidate() const;

    QWidget *tree() const { return m_tree; }
    QLabel *titleLabel() const { return m_title; }
    bool showsEmptyState() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeEmptyState();
    void refresh();
    // The tree's focus changed to `focused`.
    void noteTreeFocus(bool focused);
    bool handleTreeKey(QKeyEvent &event);

    QPointer<Workspace> m_workspace;
    QuickLookPreviewController &m_quickLook;
    QLabel *m_title = nullptr;
    QWidget *m_tree;
    QStackedLayout *m_pages;
    QWidget *m_emptyState;
    QWidget *m_treePage;
    NextTurn m_refresh;
};
