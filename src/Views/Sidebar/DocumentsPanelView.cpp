/*
 * Lists the workspace's open documents and brings the chosen one to the active pane. Each refresh
 * rebuilds the rows and m_ids side by side, so a row number from the list finds its document
 * through the id at the same position. Later workspace changes ask for a refresh through
 * m_refresh, while the constructor fills the list directly.
 */
#include "Views/Sidebar/DocumentsPanelView.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/Workspace.h"
#include "Views/Sidebar/SidebarItemContextMenu.h"
#include "Views/Sidebar/SidebarListView.h"
#include "Views/Sidebar/SidebarRowModel.h"

#include <QMenu>
#include <QVBoxLayout>

DocumentsPanelView::DocumentsPanelView(Workspace &workspace, QWidget *parent)
    : QWidget(parent),
      m_workspace(&workspace),
      m_model(new SidebarRowModel(this)),
      m_list(new SidebarListView(*m_model, this)),
      m_refresh(this, [this] { refresh(); })
{
    setObjectName(QStringLiteral("documentsPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);
    connect(m_list, &SidebarListView::rowClicked, this, [this](int index) { choose(index); });
    connect(m_list, &SidebarListView::rowMenuRequested, this, &DocumentsPanelView::showMenu);
    // Names, dots and marks follow the documents: their changes are announced as the window's.
    connect(&workspace, &Workspace::changed, this, [this] { m_refresh.request(); });
    refresh();
}

EditorDocument *DocumentsPanelView::documentAt(qsizetype index) const
{
    if (!m_workspace || index < 0 || index >= m_ids.size())
        return nullptr;
    // Looking up by id rather than keeping pointers means a document closed since the last refresh
    // is not reached through a stale one.
    return m_workspace->document(m_ids.at(index));
}

void DocumentsPanelView::refresh()
{
    if (!m_workspace)
        return;
    const EditorDocument *active = m_workspace->activeDocument();
    QList<SidebarRow> rows;
    // The ids must be filled in the same loop and order as the rows; skipping a document in one
    // alone would make clicks open the wrong one.
    m_ids.clear();
    for (const EditorDocument *document : m_workspace->documents()) {
        m_ids.append(document->id());
        rows.append(SidebarRow{.text = document->displayName(),
                               .tooltip = document->fullPath(),
                               .markSymbol = QStringLiteral("doc.text"),
                               .unsaved = document->isDirty(),
                               .trailingText = {},
                               .trailingSymbol = m_workspace->isBookmarked(document) ? QStringLiteral("bookmark.fill") : QString(),
                               .isSelected = active && active->id() == document->id()});
    }
    m_model->setRows(rows);
}

void DocumentsPanelView::choose(qsizetype index)
{
    EditorDocument *document = documentAt(index);
    if (!document)
        return;
    // This runs before the document is shown, and its answer is kept: the editor is given the
    // focus only if the terminal really left full height.
    const bool leftFullHeight = m_workspace->leaveTerminalFullHeightForSidebarChoice();
    m_workspace->showInActivePane(*document);
    if (leftFullHeight)
        m_workspace->focusEditor();
}

void DocumentsPanelView::showMenu(qsizetype index, const QPoint &at)
{
    EditorDocument *document = documentAt(index);
    if (!document)
        return;
    QMenu menu(this);
    SidebarItemContextMenu::addDocumentItems(&menu, *m_workspace, *document);
    // An empty menu is not opened. exec() waits until the menu closes, which lets it live on the
    // stack.
    if (!menu.isEmpty())
        menu.exec(at);
}
