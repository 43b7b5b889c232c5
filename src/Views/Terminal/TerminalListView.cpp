/*
 * Keeps a row for each open terminal in step with the controller's groups, and turns a drop below
 * the rows into a new last group. The controller's change signal leads to refresh, which compares
 * the groups' ids with those last listed, rebuilds the rows when they differ, and then has each
 * row update its marks. While the view is hidden, a change only sets a stale flag, which showEvent
 * settles. Drops arrive through an event filter on the spare widget under the rows.
 */
#include "Views/Terminal/TerminalListView.h"

#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"
#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Terminal/TerminalDrag.h"
#include "Views/Terminal/TerminalHeaderButton.h"
#include "Views/Terminal/TerminalListRow.h"
#include "Views/Terminal/TerminalPanelFonts.h"

#include <QDropEvent>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QVBoxLayout>

// The layout and the drop area are built on the holder, so it must stay declared before them. It
// starts without a parent; the scroll area takes ownership in setWidget.
TerminalListView::TerminalListView(Workspace &workspace, QWidget *parent)
    : QWidget(parent),
      m_workspace(workspace),
      m_rowsHolder(new QWidget),
      m_rowsLayout(new QVBoxLayout(m_rowsHolder)),
      m_dropArea(new QWidget(m_rowsHolder))
{
    setObjectName(QStringLiteral("terminalList"));
    setAutoFillBackground(true);
    m_rowsLayout->setContentsMargins(4, 4, 4, 4);
    m_rowsLayout->setSpacing(1);
    m_dropArea->setMinimumHeight(dropAreaHeight);
    m_dropArea->setAcceptDrops(true);
    m_dropArea->installEventFilter(this);
    // The one item with a stretch: it takes whatever height the rows leave, and keeps its 40
    // pixels when they fill the column. rebuildRows relies on it being the last item.
    m_rowsLayout->addWidget(m_dropArea, 1);

    auto *scroll = new QScrollArea(this);
    scroll->setWidget(m_rowsHolder);
    // Lets the holder grow to the viewport, which gives the drop area spare height to fill.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(divider);
    column->addWidget(scroll, 1);

    connect(&workspace.terminals(), &TerminalController::changed, this, &TerminalListView::refresh);
    // Not visible yet, so this only marks the view stale; the first rows are made in showEvent.
    refresh();
}

QWidget *TerminalListView::makeHeader()
{
    auto *header = new QWidget(this);
    header->setFixedHeight(26);
    auto *title = new QLabel(tr("Terminals"), header);
    title->setFont(TerminalPanelFonts::font(title->font(), 10, QFont::Medium));
    QPalette colours = title->palette();
    colours.setColor(QPalette::WindowText, SidebarGlyph::secondary(colours));
    title->setPalette(colours);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(6);
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(new TerminalHeaderButton(QStringLiteral("plus"), tr("New terminal"), false,
                                            [this] { m_workspace.newTerminal(); }, header));
    // Hides the list through the window's setting, which the panel listens to, rather than hiding
    // this widget directly.
    row->addWidget(new TerminalHeaderButton(QStringLiteral("sidebar.right"), tr("Hide this list"), false,
                                            [this] { m_workspace.chrome().setShowTerminalList(false); }, header));
    return header;
}

void TerminalListView::refresh()
{
    // Hidden, it catches up as it shows.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    // Ids in group order are all that decides a rebuild: {A, B}, {C} turning into {A}, {B, C} is a
    // change even though the same terminals are listed.
    QList<QList<QUuid>> listed;
    for (const TerminalPanes &group : m_workspace.terminals().groups().groups)
        listed << group.ids();
    // The rows stay while the groups do: a title, a focus or an exit only repaints them.
    if (listed != m_listed) {
        m_listed = listed;
        rebuildRows();
    }
    for (TerminalListRow *row : std::as_const(m_rows))
        row->refresh();
}

void TerminalListView::rebuildRows()
{
    // A regrouping moves the rows it has; only terminals new to the list get one, since making
    // a row (its glyphs above all) costs far more than moving it.
    QHash<QUuid, TerminalListRow *> kept;
    // All rows leave the layout, so that putting them back sets the order afresh. A row whose
    // session is gone has no id to be found by and is deleted at once.
    for (TerminalListRow *row : std::as_const(m_rows)) {
        m_rowsLayout->removeWidget(row);
        if (row->session())
            kept.insert(row->session()->id(), row);
        else
            delete row;
    }
    m_rows.clear();
    const TerminalController &terminals = m_workspace.terminals();
    for (const QList<QUuid> &ids : std::as_const(m_listed)) {
        for (qsizetype index = 0; index < ids.size(); ++index) {
            // A terminal no longer open has no row; its neighbours keep their marks.
            TerminalSession *session = terminals.session(ids.at(index));
            if (!session)
                continue;
            // Counted over the group's ids, open or not: with the middle one of three gone, the
            // others stay at 0 of 3 and 2 of 3.
            const TerminalListRow::Place place{index, ids.size()};
            // Taking the row out of the hash leaves behind just the rows that no listed terminal
            // claimed, which are deleted at the end.
            TerminalListRow *row = kept.take(session->id());
            if (row)
                row->setPlace(place);
            else
                row = new TerminalListRow(*session, place, m_workspace, m_rowsHolder);
            // Just before the drop area: with two rows in place the count is 3, so the third goes
            // in at index 2 and the drop area moves to 3.
            m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
            m_rows << row;
        }
    }
    qDeleteAll(kept);
}

bool TerminalListView::dropStringsBelowRows(const QStringList &strings)
{
    TerminalController &terminals = m_workspace.terminals();
    TerminalSession *dragged = TerminalDrag::session(strings, terminals);
    if (!dragged)
        return false;
    // Either question would keep a chooser in the panel, in place of the panes or beside them.
    terminals.setAskingForNewTerminal(false);
    terminals.setAskingForSplit(false);
    // The groups are edited as a copy and handed back whole; having no group to stand before puts
    // the dragged terminal last.
    TerminalGroups groups = terminals.groups();
    groups.place(dragged->id(), std::nullopt);
    terminals.setGroups(groups);
    dragged->focus();
    return true;
}

void TerminalListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt already counts the widget as visible when this event arrives, so refresh gets past its
    // own check.
    if (m_stale)
        refresh();
}

bool TerminalListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_dropArea)
        return false;
    if (event->type() == QEvent::DragEnter) {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        if (drag->mimeData()->hasText())
            drag->acceptProposedAction();
        // Consumed with or without text; without it the drag stays unaccepted. Whether the text
        // names a terminal is asked only at the drop.
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        if (dropStringsBelowRows({drop->mimeData()->text()}))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    return false;
}
