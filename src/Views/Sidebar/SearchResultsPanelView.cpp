/*
 * Builds the find-in-files panel and keeps its header in step with the search. Controls act only
 * on FindInFilesModel, whose signals start a timer that runs refresh, and refresh reads everything
 * again instead of tracking what changed. The list has its own path: SearchResultsModel follows
 * the results, and the delegate asks choosingHits whether to draw tick boxes. makeHeader and
 * makeList have to run before the first refresh, which uses the widgets they create.
 */
#include "Views/Sidebar/SearchResultsPanelView.h"

#include "Core/Find/FindInFilesModel.h"
#include "Core/Find/FindState.h"
#include "Core/Folders/WindowFolders.h"
#include "Core/Settings/AppSettings.h"
#include "Platform/Icons.h"
#include "Views/Find/CompactSearchView.h"
#include "Views/Find/FindViewSupport.h"
#include "Views/Sidebar/SearchResultDelegate.h"
#include "Views/Sidebar/SearchResultsModel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>

using namespace FindViewSupport;

namespace {

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain line is drawn in the foreground colour, so the role ties it to the palette instead
    // of a fixed colour.
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

SearchResultsPanelView::SearchResultsPanelView(Workspace &window, FindInFilesModel &results, WindowFolders &folders,
                                               QWidget *parent)
    : QWidget(parent), m_results(results), m_folders(folders)
{
    setObjectName(QStringLiteral("searchResultsPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_searchBox = new CompactSearchView(window, true, {}, this);
    m_searchDivider = divider(this);
    column->addWidget(m_searchBox);
    column->addWidget(m_searchDivider);
    column->addWidget(makeHeader());
    column->addWidget(divider(this));
    makeList();
    // The stretch gives the list all the height left over by the parts above it.
    column->addWidget(m_list, 1);

    // The signals below share one timer, so several arriving before it fires lead to a single
    // refresh.
    QTimer *refreshSoon = oncePerTurn(*this, [this] { refresh(); });
    const auto request = [refreshSoon] { refreshSoon->start(); };
    connect(&results, &FindInFilesModel::hitsChanged, this, request);
    connect(&results, &FindInFilesModel::uncheckedHitsChanged, this, request);
    connect(&results, &FindInFilesModel::isSearchingChanged, this, request);
    connect(&results.findState(), &FindState::showsReplaceChanged, this, request);
    connect(&AppSettings::shared(), &AppSettings::useFindDialogChanged, this, request);
    // Called directly, so that visibility and captions are right before any signal has come.
    refresh();
}

QWidget *SearchResultsPanelView::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);

    m_progress = new QProgressBar(header);
    // An empty range makes the bar a busy indicator, since no total is given for the search.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(40, 8);
    m_progress->setAccessibleName(tr("Searching"));

    m_allResults = new QCheckBox(header);
    // Needed to show the partly ticked state. It also makes Qt cycle the box through three states
    // on clicks, which the handler below ignores.
    m_allResults->setTristate(true);
    m_allResults->setToolTip(tr("Tick or untick every result"));
    m_allResults->setAccessibleName(m_allResults->toolTip());
    // The box shows the state of the results; a click decides from that state, not its own.
    connect(m_allResults, &QCheckBox::clicked, this, [this] {
        // Counted afresh from the results: 3 of 10 ticked is mixed, so a click ticks all 10; at 10
        // of 10 it unticks them all.
        const SearchResultCheck state = SearchResultChecks::of(m_results.checkedHits().size(),
                                                               m_results.hits().size());
        m_results.setHits(m_results.hits(), SearchResultChecks::ticksOnClick(state));
    });

    m_count = new QLabel(header);
    m_count->setFont(captionFont(m_count->font()));
    makeSecondary(*m_count);

    m_stop = new QPushButton(tr("Stop"), header);
    m_stop->setFlat(true);
    m_stop->setFont(captionFont(m_stop->font()));
    m_stop->setCursor(Qt::PointingHandCursor);
    m_stop->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0 2px; }"));
    connect(m_stop, &QPushButton::clicked, this, [this] { m_results.stop(); });

    m_replaceSelected = new QPushButton(tr("Replace Selected…"), header);
    m_replaceSelected->setFont(captionFont(m_replaceSelected->font()));
    m_replaceSelected->setToolTip(tr("Replace only the ticked results on disk, after confirmation"));
    connect(m_replaceSelected, &QPushButton::clicked, this, [this] { m_results.replaceSelected(); });

    m_clear = new QToolButton(header);
    m_clear->setIcon(Icons::icon(QStringLiteral("trash")));
    m_clear->setAutoRaise(true);
    m_clear->setToolTip(tr("Clear results"));
    m_clear->setAccessibleName(tr("Clear results"));
    // Handing over an empty list makes SearchResultsModel reset, as the new list is shorter than
    // the shown one.
    connect(m_clear, &QToolButton::clicked, this, [this] { m_results.setHits(QList<FileSearchHit>()); });

    // The progress bar and the tick box can share the left end because refresh never shows both at
    // once.
    row->addWidget(m_progress);
    row->addWidget(m_allResults);
    row->addWidget(m_count);
    row->addWidget(m_stop);
    // Pushes the two actions after it to the right edge.
    row->addStretch(1);
    row->addWidget(m_replaceSelected);
    row->addWidget(m_clear);
    return header;
}

void SearchResultsPanelView::makeList()
{
    m_model = new SearchResultsModel(m_results, this);
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("searchResults"));
    // The model is set before the connections below on purpose. Slots run in the order they were
    // connected, so the view has handled new rows or a reset before it is told to expand; the
    // other way round, a reset would fold the groups again.
    m_list->setModel(m_model);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    // This bars only the user from folding rows; expand and expandAll still work from code.
    m_list->setItemsExpandable(false);
    m_list->setExpandsOnDoubleClick(false);
    // Without indentation both kinds of row start at the same left edge, and the delegate's own
    // inset is the only margin.
    m_list->setIndentation(0);
    // File rows and result rows differ in height, so the view has to ask the delegate for each.
    m_list->setUniformRowHeights(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContentsMargins(0, 4, 0, 4);
    // The delegate gets a question to ask rather than a copied flag, so each paint sees the
    // current state. The view does not take ownership of a delegate, hence the list as its parent.
    m_delegate = new SearchResultDelegate(*m_model, [this] { return choosingHits(); }, m_list);
    m_list->setItemDelegate(m_delegate);
    // A file's results always show under it: groups are never folded.
    const auto expandNew = [this](const QModelIndex &parent, int first, int last) {
        // New results under a file that is already open need nothing; only new top-level rows have
        // to be expanded.
        if (parent.isValid())
            return;
        for (int row = first; row <= last; ++row)
            m_list->expand(m_model->index(row, 0));
    };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, expandNew);
    connect(m_model, &QAbstractItemModel::modelReset, m_list, &QTreeView::expandAll);
    // Covers files the model took in while it was constructed, before rowsInserted was connected.
    m_list->expandAll();
    connect(m_delegate, &SearchResultDelegate::tickClicked, this, &SearchResultsPanelView::toggle);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &SearchResultsPanelView::showRowMenu);
    connect(m_delegate, &SearchResultDelegate::resultClicked, this, [this](const QModelIndex &index) {
        // The pointer from hit reaches into the model's groups, so open is given a copy that stays
        // valid even if the list changes meanwhile. A file row would give null and do nothing.
        if (const FileSearchHit *hit = m_model->hit(index))
            m_results.open(FileSearchHit(*hit));
    });
}

QMenu *SearchResultsPanelView::rowMenu(const QPoint &at)
{
    // The point is in viewport coordinates, as both indexAt and the context menu signal of a
    // scroll area use.
    const QModelIndex index = m_list->indexAt(at);
    const QList<FileSearchHit> hits = index.isValid() ? m_model->hitsOf(index) : QList<FileSearchHit>();
    if (hits.isEmpty())
        return nullptr;
    // A file row reveals the file of its first result.
    const QUrl file = QUrl::fromLocalFile(hits.first().path);
    auto *menu = new QMenu(m_list);
    QAction *reveal = menu->addAction(tr("Reveal in Folder Tree"));
    reveal->setEnabled(m_folders.canReveal(file));
    // The action holds its own copy of the URL and no pointer to the panel, so later changes to
    // the results do not affect it. Naming m_folders as context drops the connection if that
    // object goes away.
    connect(reveal, &QAction::triggered, &m_folders, [folders = &m_folders, file] { folders->reveal(file); });
    return menu;
}

void SearchResultsPanelView::showRowMenu(const QPoint &at)
{
    if (QMenu *menu = rowMenu(at)) {
        // popup returns at once, so the menu has to delete itself when it closes; otherwise one
        // would stay behind under the list after each use.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    }
}

void SearchResultsPanelView::toggle(const QModelIndex &index)
{
    // A file with 2 of 5 results ticked is mixed, so the first click ticks all 5 and the next
    // unticks them. A single result is only ever on or off.
    const SearchResultCheck state = m_model->check(index);
    m_results.setHits(m_model->hitsOf(index), SearchResultChecks::ticksOnClick(state));
}

bool SearchResultsPanelView::choosingHits() const
{
    // Both the delegate and refresh rely on this, so row boxes and header actions appear under the
    // same condition.
    return m_results.findState().showsReplace() && !m_results.hits().isEmpty();
}

void SearchResultsPanelView::refresh()
{
    const bool useDialog = AppSettings::shared().useFindDialog();
    m_searchBox->setVisible(!useDialog);
    m_searchDivider->setVisible(!useDialog);

    const bool searching = m_results.isSearching();
    const bool choosing = choosingHits();
    const qsizetype total = m_results.hits().size();
    const qsizetype ticked = m_results.checkedHits().size();
    m_progress->setVisible(searching);
    m_stop->setVisible(searching);
    // The overall box waits for the search to end, while the boxes on the rows and the replace
    // button already show during it.
    m_allResults->setVisible(!searching && choosing);
    const SearchResultCheck all = SearchResultChecks::of(ticked, total);
    // Setting the state from code does not emit clicked, so this cannot run the handler that
    // changes the ticks.
    m_allResults->setCheckState(all == SearchResultCheck::on ? Qt::Checked
                                : all == SearchResultCheck::mixed ? Qt::PartiallyChecked
                                                                   : Qt::Unchecked);
    m_allResults->setAccessibleDescription(SearchResultChecks::accessibleValue(all));
    // A running search comes first, even while results are being chosen. With 3 of 12 ticked, the
    // captions are "Searching… 12 results", "3 of 12 selected" and "12 results".
    if (searching)
        m_count->setText(tr("Searching… ") + QString::number(total) + tr(" results"));
    else if (choosing)
        m_count->setText(QString::number(ticked) + tr(" of ") + QString::number(total) + tr(" selected"));
    else
        m_count->setText(QString::number(total) + tr(" results"));
    m_replaceSelected->setVisible(choosing);
    // Visible and enabled are separate: the button can show while canReplaceSelected still forbids
    // its use.
    m_replaceSelected->setEnabled(m_results.canReplaceSelected());
    // Opening or closing the replace row changes the tick boxes without any signal from the model,
    // so the rows are repainted here. Their heights do not depend on the boxes, so no new layout
    // is needed.
    m_list->viewport()->update();
}
