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
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        return true;
    }

private:
    QScrollArea *m_area;
};

} // namespace

TabStripView::TabStripView(Workspace &workspace, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_drop(workspace, 0, std::nullopt)
    , m_scroll(new QScrollArea(this))
    , m_row(new QWidget)
    , m_rowLayout(new QHBoxLayout(m_row))
    , m_newFile(new TabGlyphButton(TabGlyph::Kind::plus, QSize(26, 26), 12, m_row))
{
    setObjectName(QStringLiteral("tabStrip"));
    setFixedHeight(stripHeight);
    setAcceptDrops(true);

    m_rowLayout->setContentsMargins(2, 0, 2, 0);
    m_rowLayout->setSpacing(1);
    m_rowLayout->addWidget(m_newFile, 0, Qt::AlignVCenter);
    m_rowLayout->addStretch(1);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_row);
    // The scroll area paints what it holds; the strip's tint must show through instead.
    m_row->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(new SidewaysWheel(m_scroll));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    m_newFile->setToolTip(
        tr("New file (%1)").arg(QKeySequence(QKeySequence::New).toString(QKeySequence::NativeText)));
    connect(m_newFile, &QAbstractButton::clicked, this, &TabStripView::newFile);
}

TabStripView::~TabStripView() = default;

void TabStripView::configure(const EditorGroup &group, qsizetype groupIndex, bool isInActivePane, const PaneColours &theme)
{
    m_groupIndex = groupIndex;
    m_drop.setIndices(groupIndex, std::nullopt);
    if (m_theme != theme) {
        m_theme = theme;
        update();
    }

    const QList<EditorDocument *> shown = m_workspace.documents(group);
    // Each tab shown or moved would lay out the whole row again: a batch of new tabs in a
    // strip of thousands would cost thousands of layouts. The row is laid out once, after.
    m_rowLayout->setEnabled(false);
    QSet<QUuid> kept;
    bool inOrder = true;
    for (qsizetype index = 0; index < shown.size(); ++index) {
        EditorDocument *document = shown.at(index);
        TabItemView *item = tab(*document);
        kept.insert(document->id());
        item->configure(groupIndex, index, group.selectedID == document->id(), isInActivePane, theme);
        inOrder = inOrder && m_rowLayout->itemAt(int(index))->widget() == item;
    }
    dropLeftTabs(kept);
    if (!inOrder) {
        for (EditorDocument *document : shown)
            m_rowLayout->removeWidget(m_tabs.value(document->id()));
        for (qsizetype index = 0; index < shown.size(); ++index)
            m_rowLayout->insertWidget(index, m_tabs.value(shown.at(index)->id()), 0, Qt::AlignVCenter);
    }
    for (TabItemView *item : std::as_const(m_tabs))
        item->setVisible(true);
    m_rowLayout->setEnabled(true);
    m_rowLayout->activate();

    // Only a change to another tab scrolls; the first showing and an emptied selection do not.
    if (m_hasShown && group.selectedID && group.selectedID != m_selectedID)
        keepInView(*group.selectedID);
    m_selectedID = group.selectedID;
    m_hasShown = true;
}

QList<TabItemView *> TabStripView::tabs() const
{
    QList<TabItemView *> ordered;
    for (int index = 0; index < m_rowLayout->count(); ++index)
        if (auto *item = qobject_cast<TabItemView *>(m_rowLayout->itemAt(index)->widget()))
            ordered << item;
    return ordered;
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
    m_tabs.insert(document.id(), made);
    // Placed at the end for now; `show` puts every tab in its place.
    m_rowLayout->insertWidget(m_rowLayout->indexOf(m_newFile), made, 0, Qt::AlignVCenter);
    return made;
}

void TabStripView::dropLeftTabs(const QSet<QUuid> &kept)
{
    for (auto entry = m_tabs.begin(); entry != m_tabs.end();) {
        if (kept.contains(entry.key())) {
            ++entry;
            continue;
        }
        TabItemView *item = entry.value();
        entry = m_tabs.erase(entry);
        m_rowLayout->removeWidget(item);
        item->hide();
        m_leaving << item;
    }
    for (qsizetype index = m_leaving.size() - 1; index >= 0; --index)
        if (!m_leaving.at(index)->isDragging())
            m_leaving.takeAt(index)->deleteLater();
}

void TabStripView::keepInView(const QUuid &documentID)
{
    // Once the row has laid the tabs out in their new places.
    QMetaObject::invokeMethod(
        this,
        [this, documentID] {
            if (TabItemView *item = m_tabs.value(documentID)) {
                m_row->layout()->activate();
                m_scroll->ensureWidgetVisible(item, 0, 0);
            }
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
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, m_theme.isDark ? 0.25f : 0.06f));
}

void TabStripView::dragEnterEvent(QDragEnterEvent *event) { m_drop.dragEnterEvent(event); }
void TabStripView::dragMoveEvent(QDragMoveEvent *event) { m_drop.dragMoveEvent(event); }
void TabStripView::dropEvent(QDropEvent *event) { m_drop.dropEvent(event); }
