/*
 * Shows one document as a tab and turns mouse input into workspace actions: select, toggle
 * bookmark, close, open the menu or drag. `configure` stores place, selection and theme, then
 * `refresh` reads the document and updates the child widgets, ending in `refreshButtons`, which
 * hovering also calls by itself. Outgoing drags start in `startDrag` and incoming ones go to the
 * `TabDropDelegate` member; both work on the workspace's one `TabDragState`. The document is held
 * weakly and may vanish before the tab does, so methods test the pointer before they dereference
 * it.
 */
#include "Views/Tabs/TabItemView.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Panes/TabDragState.h"
#include "Core/Workspace/Workspace.h"
#include "Views/PlainText.h"
#include "Views/Sidebar/SidebarRowDelegate.h"
#include "Views/Tabs/TabContextMenu.h"
#include "Views/Tabs/TabGlyphButton.h"
#include "Views/ColourWithAlpha.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

const QColor unsavedOrange(255, 149, 0);
// The tab's row: its margins, the space between its parts, the parts' sizes and the title's font.
constexpr int tabSideMargin = 9;
constexpr int tabPartSpacing = 6;
constexpr QSize documentMarkSize(14, 16);
constexpr QSize closeMarkSize(16, 16);
constexpr int tabTitlePixelSize = 12;

// Shared by the label and `expectedWidth`, so that the width worked out in advance is measured in
// the font the tab really uses.
QFont tabTitleFont(QFont font)
{
    font.setPixelSize(tabTitlePixelSize);
    return font;
}

} // namespace

// The tab starts out as place 0 of group 0; `setPlace` or `configure` must give it its true place
// before its drops, drags and closing act on the right pane.
TabItemView::TabItemView(Workspace &workspace, EditorDocument &document, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_document(&document)
    , m_documentID(document.id())
    , m_drop(workspace, 0, 0)
    , m_documentButton(new TabGlyphButton(TabGlyph::Kind::document, documentMarkSize, 12, this))
    , m_title(new QLabel(this))
    , m_closeButton(new TabGlyphButton(TabGlyph::Kind::cross, closeMarkSize, 12, this))
{
    setFixedHeight(tabHeight);
    setAttribute(Qt::WA_Hover);
    setAcceptDrops(true);
    setObjectName(QStringLiteral("tab"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(tabSideMargin, 0, tabSideMargin, 0);
    row->setSpacing(tabPartSpacing);
    row->addWidget(m_documentButton, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addWidget(m_closeButton, 0, Qt::AlignVCenter);

    m_documentButton->setHoverBacking(false);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(tabTitleFont(m_title->font()));
    // The label is only drawn: clicks and drags belong to the tab.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(m_closeButton, &QAbstractButton::clicked, this, &TabItemView::close);
    // Straight to the shared library: the tab's toggle does not open the bookmarks panel.
    connect(m_documentButton, &QAbstractButton::clicked, this, [this] {
        if (m_document)
            m_workspace.toggleBookmark(m_document);
    });
}

QString TabItemView::bookmarkHelp() const
{
    // Written out once: every tab shown asks at every refresh.
    static const QString key = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D).toString(QKeySequence::NativeText);
    // Tested first, because a document that cannot be bookmarked needs the hint to save it,
    // whatever the shortcut.
    if (!Workspace::canBookmark(m_document))
        return tr("Bookmark — save this file first to keep it in Bookmarks");
    if (m_workspace.isBookmarked(m_document))
        return tr("Bookmarked — click to remove it from Bookmarks (%1)").arg(key);
    return tr("Bookmark — click to keep this file in Bookmarks (%1)").arg(key);
}

EditorDocument *TabItemView::document() const
{
    return m_document;
}

// The group index is kept twice, in the drop target for incoming tabs and here for closing,
// dragging and the menu. Both must change together.
void TabItemView::setPlace(qsizetype groupIndex, qsizetype tabIndex)
{
    m_drop.setIndices(groupIndex, tabIndex);
    m_groupIndex = groupIndex;
}

void TabItemView::configure(qsizetype groupIndex, qsizetype tabIndex, bool isSelected, bool isInActivePane,
                       const PaneColours &theme)
{
    // Compared before the fields are overwritten below. The tab index is left out because nothing
    // painted depends on it.
    const bool changed = m_groupIndex != groupIndex || m_isSelected != isSelected
                         || m_isInActivePane != isInActivePane || m_theme != theme;
    setPlace(groupIndex, tabIndex);
    m_isSelected = isSelected;
    m_isInActivePane = isInActivePane;
    m_theme = theme;
    // Must follow the assignments: `refresh` picks its colours from the new selection and theme.
    refresh();
    if (changed)
        update();
}

QString TabItemView::titleOf(const EditorDocument &document)
{
    const DocumentOrigin &origin = document.origin();
    if (origin.isVirtual() && origin.virtualSource()->label)
        return document.displayName() + QStringLiteral(" — ") + *origin.virtualSource()->label;
    return document.displayName();
}

int TabItemView::expectedWidth(const EditorDocument &document, const QFont &font)
{
    const QFontMetrics metrics(tabTitleFont(font));
    // Shortened exactly as `refresh` shortens the label, so a long name counts for no more than
    // `maximumTitleWidth`.
    const QString shown = metrics.elidedText(titleOf(document), Qt::ElideMiddle, maximumTitleWidth);
    const int title = metrics.boundingRect(QRect(0, 0, 4000, 100), Qt::AlignLeft | Qt::TextSingleLine, shown).width();
    // The fixed parts come to 18 + 12 + 14 + 16 = 60 pixels, so a title of 100 pixels makes a tab
    // of 160. A change to the constructor's row layout must be made here too.
    return 2 * tabSideMargin + 2 * tabPartSpacing + documentMarkSize.width() + title + closeMarkSize.width();
}

QString TabItemView::titleText() const
{
    return m_document ? titleOf(*m_document) : QString();
}

bool TabItemView::isVirtual() const
{
    return m_document && m_document->origin().isVirtual();
}

// A plug-in's buffer never counts as unsaved here, even when its document is dirty, so it shows
// the plain cross and the ordinary close tooltip.
bool TabItemView::showsUnsavedMark() const
{
    return m_document && m_document->isDirty() && !isVirtual();
}

void TabItemView::refresh()
{
    if (!m_document)
        return;
    // Only what changed is set again: a strip of a hundred tabs is refreshed on every change
    // of the window.
    if (const QString title = titleText(); title != m_shownTitle) {
        // The full title is remembered, not the shortened one, so a change hidden by the ellipsis
        // is still noticed.
        m_shownTitle = title;
        m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideMiddle, maximumTitleWidth));
    }
    if (const QString path = m_document->fullPath(); path != m_shownPath) {
        m_shownPath = path;
        const QString tip = PlainText::toolTip(path);
        m_title->setToolTip(tip);
        setToolTip(tip);
    }
    if (const QColor colour = m_theme.foregroundAt(m_isSelected ? 1.0 : 0.78); colour != m_titleColour) {
        m_titleColour = colour;
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, colour);
        m_title->setPalette(palette);
    }
    refreshButtons();
}

void TabItemView::refreshButtons()
{
    const QColor secondary = m_theme.foregroundAt(0.55);
    // A plug-in's buffer is marked as such; any other document's mark is its bookmark toggle.
    const bool bookmarkable = Workspace::canBookmark(m_document);
    const bool bookmarked = m_workspace.isBookmarked(m_document);
    // Presses fall through to the tab, which lets a drag start on the mark; `mouseReleaseEvent`
    // then clicks the button from code when the press was a plain click.
    m_documentButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Disabling does two jobs: the button paints the mark fainter, and `mouseReleaseEvent` treats
    // a click on it as a click on the tab.
    m_documentButton->setEnabled(bookmarkable);
    m_documentButton->setGlyph(isVirtual()   ? TabGlyph::Kind::pluginBuffer
                               : bookmarked ? TabGlyph::Kind::bookmarkedDocument
                                            : TabGlyph::Kind::document);
    m_documentButton->setColour(bookmarked ? SidebarRowDelegate::bookmarkColour() : secondary);
    if (const QString help = isVirtual() ? QString() : bookmarkHelp(); m_documentButton->toolTip() != help)
        m_documentButton->setToolTip(help);

    const bool unsaved = showsUnsavedMark();
    // Hovering swaps the dot for the cross, so the pointer meets a close button where the unsaved
    // mark was.
    const bool dot = unsaved && !m_isHovering;
    m_closeButton->setGlyph(dot ? TabGlyph::Kind::dirtyDot : TabGlyph::Kind::cross);
    m_closeButton->setColour(dot ? unsavedOrange : m_theme.foreground);
    // A clean, unselected tab without the pointer hides the cross by opacity alone. The button
    // keeps its space in the row, so the tab does not change width on hover.
    m_closeButton->setMarkOpacity(unsaved || m_isHovering || m_isSelected ? 0.75 : 0.0);
    const QString tip = unsaved ? tr("Unsaved changes — click to close") : tr("Close this tab");
    if (m_closeButton->toolTip() != tip)
        m_closeButton->setToolTip(tip);
}

bool TabItemView::event(QEvent *event)
{
    // The mark lets the tab have its presses, so the tab speaks for it.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        // The button is a direct child, so its geometry and the event's position share the tab's
        // coordinates. With an empty button tooltip, as for a plug-in's buffer, the event goes on
        // to the tab's own tooltip, the path.
        if (m_documentButton->geometry().contains(help->pos()) && !m_documentButton->toolTip().isEmpty()) {
            QToolTip::showText(help->globalPos(), m_documentButton->toolTip(), this);
            return true;
        }
    }
    return QWidget::event(event);
}

void TabItemView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_isSelected)
        painter.fillRect(rect(), m_theme.background);
    else if (m_isHovering)
        painter.fillRect(rect(), m_theme.foregroundAt(0.07));
    if (m_isSelected) {
        const QColor accent = palette().color(QPalette::Highlight);
        // A two-pixel accent bar on the top edge marks the selected tab, at full strength in the
        // active pane and faded to 0.35 in the others.
        painter.fillRect(QRect(0, 0, width(), 2), withAlpha(accent, m_isInActivePane ? 1.0 : 0.35));
    } else {
        // A faint rule between tabs, as the desktop's tab bars draw, so their extents show.
        painter.fillRect(QRect(width() - 1, 7, 1, height() - 14), m_theme.foregroundAt(0.12));
    }
}

void TabItemView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_isHovering = true;
    // Hover affects the close button's glyph, colour and opacity, but not the title or path, so
    // the full `refresh` is not needed.
    refreshButtons();
    update();
}

void TabItemView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_isHovering = false;
    refreshButtons();
    update();
}

// --- Clicking and dragging -------------------------------------------------------------------

void TabItemView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressedAt = event->position().toPoint();
    // Accepted for every button, so that the press does not travel on to the parent widget.
    event->accept();
}

void TabItemView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton))
        return;
    // Small jitters during a click stay below the platform's drag distance, measured as horizontal
    // plus vertical movement from the press.
    if ((event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Forgotten before the drag starts, so that a later move cannot start a second one and a later
    // release is not taken for a click.
    m_pressedAt.reset();
    startDrag();
}

void TabItemView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool clicked = m_pressedAt && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // The document mark is the bookmark toggle; the tab keeps the press, so a drag may start on it.
    const QRect mark = m_documentButton->geometry();
    // Press and release must both fall on the mark. A press on the mark released elsewhere on the
    // tab selects the document instead of toggling the bookmark.
    const bool onMark = clicked && mark.contains(*m_pressedAt) && mark.contains(event->position().toPoint());
    m_pressedAt.reset();
    // `click()` emits `clicked`, which runs the toggle connected in the constructor. A disabled
    // mark falls through to selecting the tab.
    if (onMark && m_documentButton->isEnabled())
        m_documentButton->click();
    else if (clicked && m_document)
        m_workspace.select(*m_document);
}

void TabItemView::startDrag()
{
    if (!m_document)
        return;
    const QUuid id = m_document->id();
    TabDragState &state = m_workspace.tabDrag();
    // Must come before `exec`: drop targets refuse the drag unless the shared state already names
    // a document, and they take the source pane from it.
    state.begin(id, m_groupIndex);

    auto *drag = new QDrag(this);
    drag->setMimeData(TabDropDelegate::dragData(id));
    drag->setPixmap(grab());
    drag->setHotSpot(mapFromGlobal(QCursor::pos()));
    // Set around `exec`, which returns only when the drag has ended, while drop targets may
    // already be moving the tab.
    m_isDragging = true;
    // The strip keeps this tab alive while the drag runs, even when the tab moves elsewhere.
    drag->exec(Qt::MoveAction);
    m_isDragging = false;
    // Released outside every tab target, or cancelled: the drag is over all the same.
    if (state.documentID() == id) {
        state.setDocumentID(std::nullopt);
        state.setSourceGroupIndex(std::nullopt);
    }
}

void TabItemView::dragEnterEvent(QDragEnterEvent *event) { m_drop.dragEnterEvent(event); }
void TabItemView::dragMoveEvent(QDragMoveEvent *event) { m_drop.dragMoveEvent(event); }
void TabItemView::dropEvent(QDropEvent *event) { m_drop.dropEvent(event); }

// --- Closing and the menu --------------------------------------------------------------------

void TabItemView::close()
{
    // The group index goes along so that the workspace knows which pane's tab is meant.
    if (m_document)
        m_workspace.closeTab(*m_document, m_groupIndex);
}

void TabItemView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_document)
        return;
    QMenu *menu = TabContextMenu::build(m_workspace, *m_document, m_groupIndex, this);
    // `popup` returns at once while the menu is still open, so the menu deletes itself on closing;
    // otherwise each one would stay as a child until the tab goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
