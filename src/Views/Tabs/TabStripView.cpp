/*
 * Keeps one entry per open document of a pane in three parallel lists (ids, tab widgets, widths)
 * and lays the tabs out by hand inside a scrolled row. `configure` stores the new state first,
 * lets `follow` append to or rebuild the lists, refreshes what changed and ends in `place`. A
 * widget may be null until `place` or `tabs` asks `madeTab` for it, and until then its width is an
 * estimate. Width changes are only noted as the lowest stale index, and `updateLefts` turns them
 * into positions before those are read. Scrolling and resizing of the view come back to `place`
 * too, so every path leads to the same layout step.
 */
#include "Views/Tabs/TabStripView.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/Workspace.h"
#include "Views/Tabs/TabGlyphButton.h"
#include "Views/Tabs/TabItemView.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

// A wheel turned over the strip scrolls it sideways, as there is nothing to scroll up or down.
class SidewaysWheel : public QObject {
public:
    explicit SidewaysWheel(QScrollArea *area) : QObject(area), m_area(area) {}

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
        QScrollBar *bar = m_area->horizontalScrollBar();
        // The sideways part wins when there is one. A delta of -120 adds 60 pixels to the offset,
        // and the bar itself clamps the value at either end.
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        return true;
    }

private:
    QScrollArea *m_area;
};

} // namespace

namespace {

// Around the tabs, and between them, as the desktop's tab bars leave.
constexpr int rowMargin = 2;
constexpr int tabSpacing = 1;

} // namespace

TabStripView::TabStripView(Workspace &workspace, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_drop(workspace, 0, std::nullopt)
    , m_scroll(new QScrollArea(this))
    , m_row(new QWidget)
    , m_newFile(new TabGlyphButton(TabGlyph::Kind::plus, QSize(26, 26), 12, m_row))
{
    setObjectName(QStringLiteral("tabStrip"));
    setFixedHeight(stripHeight);
    setAcceptDrops(true);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip sizes the row itself, from the widths it keeps.
    m_scroll->setWidgetResizable(false);
    // The scroll area takes ownership of the row here and switches its background fill on, so the
    // fill can be switched off only after this call.
    m_scroll->setWidget(m_row);
    // The scroll area paints what it holds; the strip's tint must show through instead.
    m_row->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(new SidewaysWheel(m_scroll));
    // The filter installed last runs first: the strip sees each event of the view before the wheel
    // filter does, and passes it on.
    m_scroll->viewport()->installEventFilter(this);
    // A scroll brings other tabs into the view. They are made and shown here, while those already
    // placed are not configured again.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(false); });
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    m_newFile->setToolTip(
        tr("New file (%1)").arg(QKeySequence(QKeySequence::New).toString(QKeySequence::NativeText)));
    connect(m_newFile, &QAbstractButton::clicked, this, &TabStripView::newFile);
    // The first left edge is fixed and the others are summed from it. Setting it now also lets
    // `place` read the last edge when a resize comes before any `configure`.
    m_lefts << rowMargin;
}

TabStripView::~TabStripView() = default;

void TabStripView::configure(const EditorGroup &group, qsizetype groupIndex, bool isInActivePane, const PaneColours &theme)
{
    // Compared before the members are overwritten. These three go into every tab, so a change to
    // one of them means configuring all tabs that have a widget.
    const bool placeChanged = m_groupIndex != groupIndex || m_isInActivePane != isInActivePane || m_theme != theme;
    m_groupIndex = groupIndex;
    m_isInActivePane = isInActivePane;
    m_drop.setIndices(groupIndex, std::nullopt);
    if (m_theme != theme) {
        m_theme = theme;
        update();
    }
    // The selection, like the members above, must be stored before the calls below, as
    // `configureTab` reads them all from the strip.
    const std::optional<QUuid> wasSelected = std::exchange(m_selectedID, group.selectedID);

    // New tabs are configured as they are made; of the others, only those whose state changed
    // here and those in sight, which `place` refreshes.
    follow(group.documentIDs);
    if (placeChanged) {
        for (qsizetype index = 0; index < m_ordered.size(); ++index)
            configureTab(index);
    } else if (wasSelected != m_selectedID) {
        // Both the tab that loses the selection and the one that gains it look different now.
        // Either may be absent from the list, in which case the id is not found and nothing
        // happens.
        for (const std::optional<QUuid> &id : {wasSelected, m_selectedID})
            if (id)
                configureTab(*id);
    }
    place(true);

    // Only a change to another tab scrolls; the first showing and an emptied selection do not.
    if (m_hasShown && group.selectedID && group.selectedID != wasSelected)
        keepInView(*group.selectedID);
    m_hasShown = true;
}

// Chooses the cheap way when it can: from A, B to A, B, C only C is added, while from A, B to A,
// C, B everything is rebuilt. The comparison needs the old `m_ids`, which is why it is replaced
// last.
void TabStripView::follow(const QList<QUuid> &ids)
{
    if (ids == m_ids)
        return;
    // Every id of the last list had its open document, and the new list only adds to its end.
    const bool appended = ids.size() > m_ids.size() && m_ordered.size() == m_ids.size()
                          && std::equal(m_ids.cbegin(), m_ids.cend(), ids.cbegin());
    if (appended)
        appendTabs(ids, m_ids.size());
    else
        rebuildTabs(ids);
    m_ids = ids;
}

void TabStripView::appendTabs(const QList<QUuid> &ids, qsizetype from)
{
    // The old last edge, where the new-file button stood, is still right and becomes the left of
    // the first new tab. With two tabs before, edges 0 to 2 stand and those from 3 on are worked
    // out.
    m_firstStaleLeft = std::min(m_firstStaleLeft, m_ordered.size());
    for (qsizetype index = from; index < ids.size(); ++index) {
        const EditorDocument *document = m_workspace.document(ids.at(index));
        // An id without an open document gets no entry. The lists are then shorter than `m_ids`,
        // so the next change of the ids goes through `rebuildTabs`.
        if (!document)
            continue;
        m_orderedIDs << document->id();
        m_ordered << nullptr;
        m_widths << TabItemView::expectedWidth(*document, font());
    }
}

void TabStripView::rebuildTabs(const QList<QUuid> &ids)
{
    // Widths already known are carried over by id, as the indices may all change; -1 below marks a
    // tab that still has to be estimated.
    QHash<QUuid, int> knownWidths;
    for (qsizetype index = 0; index < m_orderedIDs.size(); ++index)
        knownWidths.insert(m_orderedIDs.at(index), m_widths.at(index));
    QSet<QUuid> kept;
    m_orderedIDs.clear();
    m_widths.clear();
    for (const QUuid &id : ids)
        if (const EditorDocument *document = m_workspace.document(id)) {
            kept.insert(id);
            m_orderedIDs << id;
            m_widths << knownWidths.value(id, -1);
            if (m_widths.last() < 0)
                m_widths.last() = TabItemView::expectedWidth(*document, font());
        }
    // Must come before the look-ups below, so that `m_ordered` is filled from the tabs that stay
    // and holds no pointer to one about to be deleted.
    dropLeftTabs(kept);
    m_ordered.clear();
    for (qsizetype index = 0; index < m_orderedIDs.size(); ++index) {
        TabItemView *item = m_tabs.value(m_orderedIDs.at(index));
        m_ordered << item;
        // A kept tab may have moved. It is told its new index at once, even out of sight, where
        // `place` would not configure it.
        if (item)
            item->setPlace(m_groupIndex, index);
    }
    m_firstStaleLeft = 0;
}

QList<TabItemView *> TabStripView::tabs()
{
    QList<TabItemView *> all;
    for (qsizetype index = 0; index < m_ordered.size(); ++index)
        if (TabItemView *item = madeTab(index))
            all << item;
    return all;
}

TabItemView *TabStripView::madeTab(qsizetype index)
{
    if (TabItemView *made = m_ordered.at(index))
        return made;
    EditorDocument *document = m_workspace.document(m_orderedIDs.at(index));
    if (!document)
        return nullptr;
    // Stored before configuring, because `configureTab` finds the widget through `m_ordered`. Its
    // real width may differ from the estimate, which makes the edges after it stale.
    m_ordered[index] = tab(*document);
    configureTab(index);
    return m_ordered.at(index);
}

TabItemView *TabStripView::tab(EditorDocument &document)
{
    if (TabItemView *held = m_tabs.value(document.id()))
        return held;
    // A tab dragged out and back again is the very widget running the drag.
    for (qsizetype index = 0; index < m_leaving.size(); ++index)
        if (m_leaving.at(index)->document() == &document) {
            TabItemView *back = m_leaving.takeAt(index);
            m_tabs.insert(document.id(), back);
            return back;
        }
    auto *made = new TabItemView(m_workspace, document, m_row);
    // Out of sight until `place` finds it in the view.
    made->hide();
    m_tabs.insert(document.id(), made);
    return made;
}

// Moves the tabs not in `kept` to `m_leaving`, then deletes those not being dragged. A dragged one
// stays there until a later rebuild finds its drag over, or until `tab` takes it back for the same
// document.
void TabStripView::dropLeftTabs(const QSet<QUuid> &kept)
{
    for (auto entry = m_tabs.begin(); entry != m_tabs.end();) {
        if (kept.contains(entry.key())) {
            ++entry;
            continue;
        }
        TabItemView *item = entry.value();
        entry = m_tabs.erase(entry);
        // `m_placed` holds plain pointers that `place` hides later, so a leaving tab must be taken
        // out of it.
        m_placed.removeOne(item);
        item->hide();
        m_leaving << item;
    }
    // Runs backwards so that taking one out does not shift those still to be looked at. Deletion
    // waits for the event loop, so a tab whose own event led here outlives its handler.
    for (qsizetype index = m_leaving.size() - 1; index >= 0; --index)
        if (!m_leaving.at(index)->isDragging())
            m_leaving.takeAt(index)->deleteLater();
}

void TabStripView::configureTab(qsizetype index)
{
    TabItemView *item = m_ordered.at(index);
    if (!item)
        return;
    item->configure(m_groupIndex, index, m_selectedID == item->documentID(), m_isInActivePane, m_theme);
    noteWidth(index);
}

void TabStripView::configureTab(const QUuid &documentID)
{
    if (const qsizetype index = m_orderedIDs.indexOf(documentID); index >= 0)
        configureTab(index);
}

// Takes over the widget's real width and lowers the stale mark to the leftmost change. The tab's
// own left edge does not depend on its width, so only the edges after it are affected. The tab at
// `index` must have a widget.
void TabStripView::noteWidth(qsizetype index)
{
    const int width = m_ordered.at(index)->sizeHint().width();
    if (m_widths.at(index) == width)
        return;
    m_widths[index] = width;
    m_firstStaleLeft = std::min(m_firstStaleLeft, index);
}

// Sums the widths into left edges, starting at the first stale one. Widths of 100 and 80 give 2,
// 103 and 184: the margin, then each tab plus one pixel of spacing, the last being the new-file
// button's edge. A mark of count + 1 means that nothing is stale.
void TabStripView::updateLefts()
{
    const qsizetype count = m_ordered.size();
    m_lefts.resize(count + 1);
    if (m_firstStaleLeft > count)
        return;
    for (qsizetype index = m_firstStaleLeft; index < count; ++index)
        m_lefts[index + 1] = m_lefts.at(index) + m_widths.at(index) + tabSpacing;
    m_firstStaleLeft = count + 1;
}

// Works in two passes: first it configures the tabs in the view until their widths settle, then it
// sizes the row, reads the range again and sets geometry and visibility. The cost follows the tabs
// in view, as the range is found by binary search.
void TabStripView::place(bool refreshPlaced)
{
    // Resizing the row may move the scroll bar, which asks for a placing of its own.
    if (m_isPlacing)
        return;
    m_isPlacing = true;
    const QWidget *view = m_scroll->viewport();
    const auto shownRange = [this, view] {
        // The view alone: a tab shown costs its first showing, and a scroll places the next ones
        // as cheaply as a batch of files placed these.
        const int offset = m_scroll->horizontalScrollBar()->value();
        const auto tabEdges = m_lefts.cbegin();
        const qsizetype count = m_ordered.size();
        // The first tab shown is the first whose successor starts right of the offset, and the end
        // is the first tab starting at or past the view's right edge. With edges 2, 103 and 184,
        // an offset of 103 starts at tab 1, and a view 103 wide at offset 0 ends before it.
        const qsizetype first = std::upper_bound(tabEdges + 1, tabEdges + count + 1, offset) - (tabEdges + 1);
        const qsizetype end = std::lower_bound(tabEdges, tabEdges + count, offset + view->width()) - tabEdges;
        return std::pair(first, std::max(first, end));
    };

    // Refreshing a tab may change its width, and so which tabs are in the view.
    QSet<TabItemView *> wasPlaced(m_placed.cbegin(), m_placed.cend());
    // Keeps a tab from being configured twice in one placing, however many rounds it stays in the
    // range.
    QSet<TabItemView *> refreshed;
    for (int round = 0; round < 3; ++round) {
        updateLefts();
        const auto [first, end] = shownRange();
        for (qsizetype index = first; index < end; ++index) {
            TabItemView *item = m_ordered.at(index);
            if (!item) {
                refreshed.insert(madeTab(index));
            } else if ((refreshPlaced || !wasPlaced.contains(item)) && !refreshed.contains(item)) {
                configureTab(index);
                refreshed.insert(item);
            }
        }
        // No width changed in this round, so the range it used still holds. Otherwise the next
        // round moves the edges and looks again, up to three rounds in all.
        if (m_firstStaleLeft > m_ordered.size())
            break;
    }
    // The last round may have left stale edges, and the row's size is read from them next.
    updateLefts();

    const int rowHeight = view->height();
    // The row is at least as wide as the view. With the last edge at 184 and a button 26 wide, the
    // content takes 212 pixels, and a view of 400 makes the row 400.
    const int contentWidth = m_lefts.last() + m_newFile->width() + rowMargin;
    if (const QSize rowSize(std::max(contentWidth, view->width()), rowHeight); m_row->size() != rowSize)
        m_row->resize(rowSize);
    m_newFile->move(m_lefts.last(), (rowHeight - m_newFile->height()) / 2);

    // Read again, since resizing the row may have moved the offset while the nested placing was
    // turned away.
    const auto [first, end] = shownRange();
    QList<TabItemView *> placing;
    for (qsizetype index = first; index < end; ++index)
        if (TabItemView *item = m_ordered.at(index) ? m_ordered.at(index) : madeTab(index))
            placing << item;
    for (TabItemView *item : std::as_const(m_placed))
        if (!placing.contains(item))
            item->hide();
    for (qsizetype index = first; index < end; ++index) {
        TabItemView *item = m_ordered.at(index);
        if (!item)
            continue;
        if ((refreshPlaced || !wasPlaced.contains(item)) && !refreshed.contains(item))
            configureTab(index);
        const QRect place(m_lefts.at(index), (rowHeight - TabItemView::tabHeight) / 2, m_widths.at(index), TabItemView::tabHeight);
        if (item->geometry() != place)
            item->setGeometry(place);
        // Asks whether the tab itself was hidden; `isVisible` would also be false whenever a
        // parent is not showing.
        if (item->isHidden())
            item->show();
    }
    m_placed = placing;
    m_isPlacing = false;
}

bool TabStripView::eventFilter(QObject *watched, QEvent *event)
{
    // A wider view can show more tabs, and the row's height and least width follow the view. The
    // event still goes on to the scroll area.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        place(false);
    return QWidget::eventFilter(watched, event);
}

// Scrolls by the least that shows the whole tab. A tab from 103 to 183 in a view 150 wide at
// offset 0 moves the offset to 33. Setting the bar runs `place`, which makes the tab's widget if
// needed.
void TabStripView::keepInView(const QUuid &documentID)
{
    // Once the view has its size.
    QMetaObject::invokeMethod(
        this,
        [this, documentID] {
            // Looked up when the queued call runs, as the tab may have moved or gone since.
            const qsizetype index = m_orderedIDs.indexOf(documentID);
            if (index < 0)
                return;
            updateLefts();
            QScrollBar *bar = m_scroll->horizontalScrollBar();
            const int left = m_lefts.at(index);
            const int right = left + m_widths.at(index);
            const int viewWidth = m_scroll->viewport()->width();
            if (left < bar->value())
                bar->setValue(left);
            else if (right > bar->value() + viewWidth)
                bar->setValue(right - viewWidth);
        },
        Qt::QueuedConnection);
}

void TabStripView::newFile()
{
    // The new document joins the active pane: this one.
    m_workspace.activateGroup(m_groupIndex);
    m_workspace.newDocument();
}

void TabStripView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_theme.background);
    // A black veil over the theme's background, 25% in a dark theme and 6% in a light one, sets
    // the strip apart from the pane.
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, m_theme.isDark ? 0.25f : 0.06f));
}

// `m_drop` acts on the indices last given by `configure`: this group, and no particular tab.
void TabStripView::dragEnterEvent(QDragEnterEvent *event) { m_drop.dragEnterEvent(event); }
void TabStripView::dragMoveEvent(QDragMoveEvent *event) { m_drop.dragMoveEvent(event); }
void TabStripView::dropEvent(QDropEvent *event) { m_drop.dropEvent(event); }
