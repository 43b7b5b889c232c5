/*
 * Shows one of two pages, an invitation or the folder tree under its header, by whether the window
 * has workspace folders. Changes to the folders or the name only request a refresh, which then
 * reads page and title anew from the window's state. An event filter on the tree sees focus and
 * key events before the tree does, so Space and Escape can drive the preview. The workspace is
 * held weakly and tested before use once the panel is built, while the preview controller is a
 * plain reference and has to outlive the panel.
 */
#include "Views/Sidebar/FolderPanelView.h"

#include "Core/Workspace/Workspace.h"
#include "Core/Folders/WorkspaceFolder.h"
#include "Views/Sidebar/FolderTreeView.h"
#include "Views/Sidebar/QuickLookPreviewController.h"
#include "Views/Sidebar/SidebarIconButton.h"
#include "Views/Sidebar/SidebarText.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

} // namespace

// makeEmptyState() runs in the initialiser list, before m_treePage and m_refresh are constructed,
// so it must not touch either of them.
FolderPanelView::FolderPanelView(Workspace &workspace, QuickLookPreviewController &quickLook, QWidget *parent)
    : QWidget(parent),
      m_workspace(&workspace),
      m_quickLook(quickLook),
      m_tree(new FolderTreeView(workspace)),
      m_pages(new QStackedLayout),
      m_emptyState(makeEmptyState()),
      m_treePage(new QWidget),
      m_refresh(this, [this] { refresh(); })
{
    setObjectName(QStringLiteral("folderPanel"));
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->installEventFilter(this);

    auto *treeColumn = new QVBoxLayout(m_treePage);
    treeColumn->setContentsMargins(0, 0, 0, 0);
    treeColumn->setSpacing(0);
    // makeHeader() also sets m_title, which refresh() writes to without a test, so it has to run
    // before the first refresh.
    treeColumn->addWidget(makeHeader());
    treeColumn->addWidget(SidebarText::divider());
    treeColumn->addWidget(m_tree, 1);

    m_pages->addWidget(m_emptyState);
    m_pages->addWidget(m_treePage);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_pages);

    for (auto signal : {&WindowFolders::workspaceFoldersChanged, &WindowFolders::workspaceNameChanged})
        connect(&workspace.folders(), signal, this, [this] { m_refresh.request(); });
    // The selection moving on (by keys, clicks or another document) swaps or hides a preview.
    connect(&workspace, &Workspace::changed, this, [this] { m_quickLook.refresh(); });
    // Called directly, so that the right page and title are there from the start without waiting
    // for a signal.
    refresh();
}

QWidget *FolderPanelView::makeHeader()
{
    auto *header = new QWidget;
    QFont font = SidebarText::caption(this->font());
    font.setBold(true);
    m_title = SidebarText::label(QString(), SidebarText::Emphasis::secondary, font, header);
    m_title->setObjectName(QStringLiteral("folderTitle"));
    // With no minimum width and an ignored size hint, a long title is cut short instead of forcing
    // the sidebar wider; refresh() puts the full text in the tooltip.
    m_title->setMinimumWidth(0);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *reload = new SidebarIconButton(QStringLiteral("arrow.clockwise"), tr("Reload the folder from disk"), header);
    auto *add = new SidebarIconButton(QStringLiteral("folder.badge.plus"), tr("Add folders to workspace"), header);
    auto *close = new SidebarIconButton(QStringLiteral("xmark.circle"), tr("Close folder"), header);
    connect(reload, &QToolButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->folders().noteFoldersChanged();
    });
    connect(add, &QToolButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->folders().addWorkspaceFolderPanel();
    });
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->folders().closeFolder();
    });

    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 3, 6, 3);
    row->setSpacing(2);
    row->addWidget(m_title, 1);
    row->addWidget(reload);
    row->addWidget(add);
    row->addWidget(close);
    return header;
}

QWidget *FolderPanelView::makeEmptyState()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("noFolder"));
    auto *open = new QPushButton(tr("Open Folder…"), page);
    // A click leaves the keyboard focus where it was.
    open->setFocusPolicy(Qt::NoFocus);
    connect(open, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->folders().openFolderPanel();
    });
    auto *column = new QVBoxLayout(page);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(SidebarText::label(tr("No folder open"), SidebarText::Emphasis::secondary, font(), page), 0,
                      Qt::AlignHCenter);
    column->addWidget(open, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// A name that is set wins over any number of folders. Without one, a single folder gives its own
// title and two give "2 folders". No folders would give "0 folders", which refresh() avoids by
// using an empty title then.
QString FolderPanelView::title(const Workspace &workspace)
{
    if (workspace.folders().workspaceName())
        return *workspace.folders().workspaceName();
    const QList<WorkspaceFolder> &folders = workspace.folders().workspaceFolders();
    if (folders.size() == 1)
        return folders.first().title();
    return tr("%1 folders").arg(folders.size());
}

bool FolderPanelView::showsEmptyState() const
{
    return m_pages->currentWidget() == m_emptyState;
}

void FolderPanelView::refresh()
{
    if (!m_workspace)
        return;
    const bool empty = m_workspace->folders().workspaceFolders().isEmpty();
    m_pages->setCurrentWidget(empty ? m_emptyState : m_treePage);
    const QString title = empty ? QString() : FolderPanelView::title(*m_workspace);
    m_title->setText(title);
    m_title->setToolTip(title);
}

// Looks at the disk on each call, so a file deleted since it was selected gives nothing. QFileInfo
// follows symbolic links: a link to a folder counts as a folder, and a broken link as missing.
std::optional<QUrl> FolderPanelView::quickLookCandidate() const
{
    const std::optional<QString> selected = m_workspace ? m_workspace->folders().selectedSidebarPath() : std::nullopt;
    if (!selected)
        return std::nullopt;
    const QFileInfo item(*selected);
    if (!item.exists() || item.isDir())
        return std::nullopt;
    return QUrl::fromLocalFile(item.filePath());
}

void FolderPanelView::noteTreeFocus(bool focused)
{
    // The tree keeps the window's keyboard flag itself; the preview goes with the focus.
    if (!focused)
        m_quickLook.close();
}

// Returns true when the key was used up here; with false the tree handles it as usual.
bool FolderPanelView::handleTreeKey(QKeyEvent &event)
{
    if (event.key() == Qt::Key_Space && event.modifiers() == Qt::NoModifier) {
        // On a folder, or with nothing selected, Space stays with the tree. Shift+Space never gets
        // this far, since the test above wants no modifiers.
        if (!quickLookCandidate())
            return false;
        // The preview gets a way to ask for the current file, not a fixed URL, so it can follow
        // the selection. The second callback passes keys back to the tree's window and holds its
        // own weak pointer to the workspace.
        m_quickLook.toggle([this] { return quickLookCandidate(); },
                           [workspace = m_workspace](WindowFolders::FolderTreeKey key) {
                               if (workspace)
                                   workspace->folders().pressInFolderTree(key);
                           });
        return true;
    }
    // Escape is taken only while this preview shows; otherwise it goes on to the tree.
    if (event.key() == Qt::Key_Escape && m_quickLook.isShowingOwnPreview()) {
        m_quickLook.close();
        return true;
    }
    return false;
}

bool FolderPanelView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tree) {
        switch (event->type()) {
        case QEvent::FocusIn:
            noteTreeFocus(true);
            break;
        case QEvent::FocusOut:
            // The preview taking the keyboard for a moment is not the tree losing it.
            if (static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
                noteTreeFocus(false);
            break;
        case QEvent::KeyPress:
            // Returning true keeps a used key from the tree, which would otherwise act on it as
            // well.
            if (handleTreeKey(static_cast<QKeyEvent &>(*event)))
                return true;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A hidden tree can't take keys, so the window's keyboard flag is cleared here if it is still set.
// The preview closes even when the workspace is already gone.
void FolderPanelView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_workspace && m_workspace->folders().folderTreeHasKeyboard())
        m_workspace->folders().setFolderTreeHasKeyboard(false);
    m_quickLook.close();
}
