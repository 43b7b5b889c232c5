/*
 * Shows a list of strings in a frameless window that does not take the keyboard focus, so typing
 * can go on in the editor while it is open. `setCandidates` fills the list and sizes the window,
 * and `place` relies on that size to find room on the screen, so it comes second. The current row
 * is moved and read from outside, while a click emits `chosen`; neither closes the popup.
 */
#include "Editor/CompletionPopup.h"

#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>

CompletionPopup::CompletionPopup(QWidget *owner)
    : QFrame(owner, Qt::ToolTip | Qt::FramelessWindowHint)
    , m_list(new QListView(this))
    , m_model(new QStringListModel(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setFocusPolicy(Qt::NoFocus);
    m_list->setModel(m_model);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row for all, which matches the height worked out from row 0 in
    // `setCandidates`.
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sized by its rows, not by what a scroll area asks for at least.
    m_list->setMinimumSize(1, 1);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_list);
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { Q_EMIT chosen(index.data().toString()); });
}

CompletionPopup::~CompletionPopup() = default;

void CompletionPopup::setCandidates(const QStringList &candidates)
{
    m_model->setStringList(candidates);
    // No row is current after a refill, so `currentIndex` gives -1 until `moveCurrent` picks one.
    m_list->setCurrentIndex(QModelIndex());
    m_list->clearSelection();
    m_list->scrollToTop();
    // Only the longest entry is measured, with room for a few characters more: a list of
    // hundreds is filled again at every keystroke, and an entry that is still too wide is
    // elided.
    const QFontMetrics metrics(font());
    const auto longest = std::max_element(candidates.begin(), candidates.end(),
                                          [](const QString &a, const QString &b) { return a.size() < b.size(); });
    // An empty list has no longest entry to dereference. Length is counted in units, so the entry
    // measured need not be the widest drawn.
    const int widest = longest == candidates.end() ? 0 : metrics.horizontalAdvance(*longest);
    // An empty list reports -1 for its first row, and the font's height takes over.
    const int rowHeight = std::max(m_list->sizeHintForRow(0), metrics.height());
    const bool scrolls = candidates.size() > visibleRows;
    // The frame on both sides plus the layout's one-pixel margins.
    const int margin = 2 * frameWidth() + 2;
    const int scrollBar = scrolls ? m_list->verticalScrollBar()->sizeHint().width() : 0;
    const int width = std::clamp(widest + 6 * metrics.averageCharWidth() + margin + scrollBar,
                                 12 * metrics.averageCharWidth(), 60 * metrics.averageCharWidth());
    // Three rows of 18 pixels with a margin of 4 make a height of 58.
    resize(width, int(std::min<qsizetype>(candidates.size(), visibleRows)) * rowHeight + margin);
}

void CompletionPopup::place(const QPoint &below, const QPoint &above)
{
    const QScreen *screen = QGuiApplication::screenAt(below);
    // With no screen at that point, the room is the popup's own rectangle, which leaves the
    // horizontal position alone.
    const QRect room = screen ? screen->availableGeometry() : QRect(below, size());
    QPoint corner = below;
    // Moves above only if it fits there. With a height of 200, room from 0 to 1079, `below` at 950
    // and `above` at 930, the bottom would be 1150, so the top becomes 730.
    if (corner.y() + height() > room.bottom() && above.y() - height() >= room.top())
        corner.setY(above.y() - height());
    // The inner maximum keeps the bounds in order when the popup is wider than the room; the left
    // edge then wins.
    corner.setX(std::clamp(corner.x(), room.left(), std::max(room.left(), room.right() - width())));
    move(corner);
    show();
}

QStringList CompletionPopup::candidates() const
{
    return m_model->stringList();
}

int CompletionPopup::currentIndex() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? current.row() : -1;
}

QString CompletionPopup::currentCandidate() const
{
    // Without a current row the index is invalid and the result is an empty string.
    return m_list->currentIndex().data().toString();
}

void CompletionPopup::moveCurrent(int rows)
{
    const int count = m_model->rowCount();
    if (count == 0)
        return;
    const int current = currentIndex();
    // The first move down picks the first row, the first move up the last. Later moves stop at the
    // ends: from row 8 of 10, five down gives 9.
    const int target = current < 0 ? (rows > 0 ? 0 : count - 1) : std::clamp(current + rows, 0, count - 1);
    const QModelIndex index = m_model->index(target);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index);
}

void CompletionPopup::setColors(const QColor &background, const QColor &text, const QColor &selection)
{
    // Skips setting the palette again when the colours are unchanged.
    if (palette().color(QPalette::Base) == background && palette().color(QPalette::Text) == text
        && palette().color(QPalette::Highlight) == selection)
        return;
    QPalette colors = palette();
    colors.setColor(QPalette::Base, background);
    colors.setColor(QPalette::Window, background);
    colors.setColor(QPalette::Text, text);
    colors.setColor(QPalette::WindowText, text);
    colors.setColor(QPalette::Highlight, selection);
    // The selected row keeps the ordinary text colour, so `selection` has to be readable behind
    // it.
    colors.setColor(QPalette::HighlightedText, text);
    setPalette(colors);
    m_list->setPalette(colors);
}
