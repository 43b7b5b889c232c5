/*
 * Shows one terminal as a row: a group marker, an icon, the name, a status and a close button that
 * appears under the pointer. refresh() reads the session and the controller's panes, and
 * paintEvent() draws the background from the flags that refresh() and the hover and drop handlers
 * set. A left press and release shows the terminal, while a press with enough movement drags it;
 * m_pressedAt tells the two apart. A terminal dropped here is placed by the leader of this row's
 * group.
 */
#include "Views/Terminal/TerminalListRow.h"

#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Workspace/Workspace.h"
#include "Views/ColourWithAlpha.h"
#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Terminal/TerminalArrangeItems.h"
#include "Views/Terminal/TerminalDrag.h"
#include "Views/Terminal/TerminalHeaderView.h"
#include "Views/Terminal/TerminalPanelFonts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

QLabel *rowLabel(QWidget *parent, double points, const QColor &colour, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(parent);
    label->setFont(TerminalPanelFonts::font(label->font(), points, weight));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

} // namespace

TerminalListRow::TerminalListRow(TerminalSession &session, Place place, Workspace &workspace, QWidget *parent)
    : QWidget(parent),
      m_session(&session),
      m_place(place),
      m_workspace(workspace),
      m_marker(rowLabel(this, 11, SidebarGlyph::tertiary(palette()))),
      m_icon(new QLabel(this)),
      m_title(rowLabel(this, 11, SidebarGlyph::primary(palette()))),
      m_exited(rowLabel(this, 9, QColor(0xff, 0x95, 0x00))),
      m_elsewhere(new QLabel(this)),
      m_close(new QToolButton(this))
{
    setFixedHeight(height);
    setAcceptDrops(true);
    setMouseTracking(true);
    // Only the family is replaced, so the size from rowLabel() stays. In a fixed-width font the
    // marker characters are equally wide, which keeps the titles of a group in line.
    QFont mono = m_marker->font();
    mono.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    m_marker->setFont(mono);
    setPlace(place);
    const qreal ratio = devicePixelRatioF();
    m_icon->setFixedWidth(12);
    m_icon->setPixmap(SidebarGlyph::pixmap(session.binding().isFolder() ? QStringLiteral("folder") : QStringLiteral("doc.text"),
                                           9, SidebarGlyph::secondary(palette()), ratio));
    // Left to itself, QLabel guesses whether its text is rich, and a name with tags in it would be
    // drawn as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMinimumWidth(10);
    // The title's own width is ignored by the layout, so a long name takes what the row has left
    // and does not push out the labels and button after it.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_exited->setText(tr("exited"));
    m_elsewhere->setPixmap(SidebarGlyph::pixmap(QStringLiteral("rectangle.split.2x1"), 8, SidebarGlyph::tertiary(palette()), ratio));
    m_elsewhere->setToolTip(tr("Showing in another pane"));
    m_close->setIcon(SidebarGlyph::icon(QStringLiteral("xmark"), 11, SidebarGlyph::secondary(palette()), ratio));
    m_close->setFixedSize(18, 18);
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setToolTip(tr("End this shell"));
    // Invisible and deaf until the pointer is over the row, without moving the title.
    auto *fade = new QGraphicsOpacityEffect(m_close);
    fade->setOpacity(0);
    m_close->setGraphicsEffect(fade);
    m_close->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_session)
            m_workspace.closeTerminal(*m_session);
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 2, 0);
    row->setSpacing(5);
    row->addWidget(m_marker);
    row->addWidget(m_icon);
    row->addWidget(m_title, 1);
    row->addWidget(m_exited);
    row->addWidget(m_elsewhere);
    row->addWidget(m_close);

    // These signals cover the session's own state. The focus and the panes, which refresh() reads
    // as well, are not among them.
    connect(&session, &TerminalSession::nameChanged, this, &TerminalListRow::refresh);
    connect(&session, &TerminalSession::isRunningChanged, this, &TerminalListRow::refresh);
    connect(&session, &TerminalSession::reportedDirectoryChanged, this, &TerminalListRow::refresh);
    refresh();
}

TerminalSession *TerminalListRow::session() const
{
    return m_session;
}

void TerminalListRow::setPlace(Place place)
{
    m_place = place;
    m_marker->setText(marker(place));
    // A terminal alone in its group needs no marker, and hiding the label also gives its room to
    // the title.
    m_marker->setVisible(place.count >= 2);
}

QString TerminalListRow::marker(Place place)
{
    if (place.count < 2)
        return {};
    // A group of three shows "┌", "├" and "└" from top to bottom. A group of two has index 0 and
    // the last index only, so no middle piece.
    if (place.index == 0)
        return QStringLiteral("┌");
    return place.index == place.count - 1 ? QStringLiteral("└") : QStringLiteral("├");
}

QString TerminalListRow::markerText() const
{
    // isVisibleTo() tells whether the label would show once the row does, so the answer is right
    // even before the row is on screen.
    return m_marker->isVisibleTo(this) ? m_marker->text() : QString();
}

QString TerminalListRow::titleText() const
{
    return m_title->text();
}

QString TerminalListRow::status() const
{
    // The returned words are fixed, unlike the label's translated text.
    if (m_exited->isVisibleTo(this))
        return QStringLiteral("exited");
    return m_elsewhere->isVisibleTo(this) ? QStringLiteral("elsewhere") : QString();
}

bool TerminalListRow::closeButtonTakesClicks() const
{
    // setHovering() switches this attribute, so it doubles as the record of whether the button is
    // active.
    return !m_close->testAttribute(Qt::WA_TransparentForMouseEvents);
}

void TerminalListRow::refresh()
{
    if (!m_session)
        return;
    const TerminalPanes panes = m_workspace.terminals().panes();
    m_isFocused = panes.focused == m_session->id();
    const bool isOnScreen = panes.ids().contains(m_session->id());
    QFont titleFont = m_title->font();
    titleFont.setWeight(m_isFocused ? QFont::Medium : QFont::Normal);
    m_title->setFont(titleFont);
    m_title->setText(TerminalArrangeItems::numberedName(*m_session));
    const bool running = m_session->isRunning();
    m_exited->setVisible(!running);
    // At most one of the two labels shows. An ended shell reads "exited" even if it sits in a
    // pane, and the focused terminal is marked by its background and weight instead.
    m_elsewhere->setVisible(running && isOnScreen && !m_isFocused);
    setToolTip(TerminalHeaderView::folder(*m_session).path());
    // The focus is also painted as a background, which a change of the labels alone would not
    // redraw.
    update();
}

void TerminalListRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    // Focus wins over hover, so the focused row looks the same under the pointer. The drop line
    // below is drawn on top of either.
    if (m_isFocused)
        painter.fillPath(shape, withAlpha(palette().color(QPalette::Highlight), 0.20));
    else if (m_isHovering)
        painter.fillPath(shape, withAlpha(palette().color(QPalette::WindowText), 0.07));
    if (m_isDropTarget)
        painter.fillRect(QRectF(0, 0, width(), 2), palette().color(QPalette::Highlight));
}

void TerminalListRow::setHovering(bool hovering)
{
    m_isHovering = hovering;
    // The constructor gives the button an opacity effect, and the cast depends on that staying so.
    static_cast<QGraphicsOpacityEffect *>(m_close->graphicsEffect())->setOpacity(hovering ? 1 : 0);
    m_close->setAttribute(Qt::WA_TransparentForMouseEvents, !hovering);
    update();
}

void TerminalListRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void TerminalListRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

// Shares its name with QWidget::show(), which is not virtual. Called on a TerminalListRow this
// selects the terminal and gives it the keyboard; called through a QWidget pointer it makes the
// row visible.
void TerminalListRow::show()
{
    if (!m_session)
        return;
    m_workspace.terminals().select(*m_session);
    m_session->focus();
}

void TerminalListRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressedAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void TerminalListRow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressedAt && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - *m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag, so a release that reaches the row afterwards does not count as
        // a click as well.
        m_pressedAt.reset();
        if (m_session)
            TerminalDrag::start(*this, *m_session, m_title->text());
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TerminalListRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The exchange reads and clears the press in one step, before the position is tested. Letting
    // go outside the row therefore cancels the click and leaves no press behind.
    if (event->button() == Qt::LeftButton && std::exchange(m_pressedAt, std::nullopt) && rect().contains(event->position().toPoint()))
        show();
    QWidget::mouseReleaseEvent(event);
}

void TerminalListRow::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_session)
        return;
    // Popped up rather than run: a choice that rebuilds the list never deletes a row whose menu
    // loop still runs.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("Show"), this, &TerminalListRow::show);
    menu->addSeparator();
    TerminalArrangeItems::fill(*menu, *m_session, m_workspace);
    menu->addSeparator();
    menu->addAction(tr("Close Terminal"), this, [this] {
        // Events keep running while the menu is open, so the session may be gone by the time the
        // item is chosen.
        if (m_session)
            m_workspace.closeTerminal(*m_session);
    });
    menu->popup(event->globalPos());
}

// Returns the first terminal of the group this one is in, or this terminal when it has no group or
// the leader is not found. The result is null once the session is gone.
TerminalSession *TerminalListRow::groupLeader() const
{
    const TerminalGroups &groups = m_workspace.terminals().groups();
    const std::optional<qsizetype> index = m_session ? groups.groupIndex(m_session->id()) : std::nullopt;
    // The index is tested first, since reading the group needs it.
    if (!index || groups.groups.at(*index).ids().isEmpty())
        return m_session;
    TerminalSession *leader = m_workspace.terminals().session(groups.groups.at(*index).ids().first());
    return leader ? leader : m_session.data();
}

bool TerminalListRow::dropStrings(const QStringList &strings)
{
    TerminalSession *dragged = TerminalDrag::session(strings, m_workspace.terminals());
    // Text that names no open terminal of this controller is refused, and so is a terminal dropped
    // on its own row.
    if (!dragged || dragged == m_session)
        return false;
    // Passing the leader makes the rows of a group equal as targets: with A, B and C in a group, a
    // drop on C is placed by A, just as a drop on A is.
    m_workspace.terminals().place(*dragged, groupLeader());
    dragged->focus();
    return true;
}

void TerminalListRow::dragEnterEvent(QDragEnterEvent *event)
{
    // Any text is let in at this stage; whether it names a terminal is settled by dropStrings() at
    // the drop.
    if (!event->mimeData()->hasText())
        return;
    event->acceptProposedAction();
    m_isDropTarget = true;
    update();
}

void TerminalListRow::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    m_isDropTarget = false;
    update();
}

void TerminalListRow::dropEvent(QDropEvent *event)
{
    // A drag ends over the row with either a leave or a drop, never both, so each handler takes
    // the drop line away itself.
    m_isDropTarget = false;
    update();
    if (dropStrings({event->mimeData()->text()}))
        event->acceptProposedAction();
    else
        event->ignore();
}
