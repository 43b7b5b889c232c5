#include "Text/TextView.h"

#include "Text/TextLayout.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

// Sideways the view moves, and its scroll range grows, a quarter of its width at a time. Typing
// at the end of a line wider than the view then scrolls (which repaints the whole view and both
// scroll bars) once every few dozen keys instead of with each key.
int sidewaysStep(int viewWidth)
{
    return std::max(1, viewWidth / 4);
}

// A long text's range grows with every Return. Told of it, the scroll area lays its bars out
// again a turn later and raises both, one after the other, so that each is out of order the
// next time: both are repainted whole, their fills spread over the thread pool, on every line
// typed. It needs telling only when the bar is to be shown or hidden, or its value moves.
void setMaximum(QScrollBar *bar, int maximum)
{
    const bool stillNeeded = bar->minimum() == 0 && (bar->maximum() > 0) == (maximum > 0);
    const QSignalBlocker quiet(stillNeeded && bar->value() <= maximum ? bar : nullptr);
    bar->setRange(0, maximum);
}

} // namespace

QPointF TextView::contentOffset() const
{
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRectF TextView::visibleRect() const
{
    return QRectF(contentOffset(), QSizeF(viewport()->size()));
}

TextRange TextView::visibleCharacterRange() const
{
    return m_layout->characterRangeForRect(visibleRect().translated(-textContainerOrigin()));
}

qsizetype TextView::characterIndexForInsertion(const QPointF &point) const
{
    return m_layout->offsetForPoint(point - textContainerOrigin());
}

QRectF TextView::caretRectForOffset(qsizetype offset) const
{
    return m_layout->caretRect(offset).translated(textContainerOrigin());
}

QPointF TextView::viewportToView(const QPointF &point) const
{
    return point + contentOffset();
}

QPointF TextView::viewToViewport(const QPointF &point) const
{
    return point - contentOffset();
}

void TextView::scrollToPoint(const QPointF &point)
{
    horizontalScrollBar()->setValue(int(std::round(point.x())));
    verticalScrollBar()->setValue(int(std::round(point.y())));
}

// A range taller than the view is shown from its start, so only the lines that can fit in
// the view count: undoing an edit of the whole text must not lay out all of it to find out.
TextRange TextView::partThatCanBeSeen(TextRange range) const
{
    range = range.clampedTo(m_storage->length());
    const qsizetype rows = qsizetype(viewport()->height() / std::max<qreal>(m_layout->lineHeight(), 1)) + 2;
    const qsizetype lastLine = m_storage->lineAt(range.location) + rows;
    if (lastLine >= m_storage->lineCount())
        return range;
    return TextRange::fromBounds(range.location, std::min(range.end(), m_storage->lineStart(lastLine)));
}

// Laying out what comes into view may correct the height of rows above the target, which
// moves it; a few passes settle it.
void TextView::scrollRangeToVisible(TextRange range)
{
    range = partThatCanBeSeen(range);
    for (int pass = 0; pass < 4; ++pass) {
        QRectF target = m_layout->boundingRect(range).translated(textContainerOrigin());
        target.setWidth(std::max<qreal>(target.width(), 1));
        // The first and last rows come into view with the inset that frames them.
        const qreal textBottom = m_layout->usedSize().height() + m_inset.height();
        if (target.top() <= m_inset.height() + 0.5)
            target.setTop(0);
        if (target.bottom() >= textBottom - 0.5)
            target.setBottom(textBottom + m_inset.height());
        const QRectF visible = visibleRect();
        qreal x = visible.left();
        qreal y = visible.top();
        if (target.top() < visible.top() || target.height() > visible.height())
            y = target.top();
        else if (target.bottom() > visible.bottom())
            y = target.bottom() - visible.height();
        if (!wrapsLines()) {
            const qreal jump = sidewaysStep(int(visible.width()));
            if (target.left() < visible.left())
                x = target.left() - m_inset.width() - jump;
            else if (target.right() > visible.right())
                x = target.right() - visible.width() + m_inset.width() + jump;
        }
        const QPoint before(horizontalScrollBar()->value(), verticalScrollBar()->value());
        scrollToPoint(QPointF(std::max<qreal>(x, 0), std::max<qreal>(y, 0)));
        const QPoint after(horizontalScrollBar()->value(), verticalScrollBar()->value());
        if (after == before)
            break;
        m_layout->ensureLayout(visibleRect().translated(-textContainerOrigin()));
    }
}

void TextView::centerSelectionInVisibleArea()
{
    for (int pass = 0; pass < 4; ++pass) {
        const QRectF caret = caretRectForOffset(selectedRange().location);
        const QRectF visible = visibleRect();
        const QPoint before(horizontalScrollBar()->value(), verticalScrollBar()->value());
        qreal x = visible.left();
        if (!wrapsLines() && (caret.left() < visible.left() || caret.right() > visible.right()))
            x = caret.left() - visible.width() / 2;
        scrollToPoint(QPointF(std::max<qreal>(x, 0), std::max<qreal>(caret.center().y() - visible.height() / 2, 0)));
        const QPoint after(horizontalScrollBar()->value(), verticalScrollBar()->value());
        if (after == before)
            break;
        m_layout->ensureLayout(visibleRect().translated(-textContainerOrigin()));
    }
}

void TextView::updateScrollBars()
{
    const QSizeF used = m_layout->usedSize();
    const QSize area = viewport()->size();
    const qreal lineHeight = m_layout->lineHeight();
    const qreal height = used.height() + 2 * m_inset.height();
    // Room for the caret after the longest line.
    const qreal width = wrapsLines() ? area.width() : used.width() + 2 * m_inset.width() + m_layout->spaceWidth();
    QScrollBar *vertical = verticalScrollBar();
    setMaximum(vertical, std::max(0, int(std::ceil(height)) - area.height()));
    vertical->setPageStep(area.height());
    vertical->setSingleStep(std::max(1, int(lineHeight)));
    QScrollBar *horizontal = horizontalScrollBar();
    const int reach = std::max(0, int(std::ceil(width)) - area.width());
    const int step = sidewaysStep(area.width());
    setMaximum(horizontal, (reach + step - 1) / step * step);
    horizontal->setPageStep(area.width());
    horizontal->setSingleStep(std::max(1, int(m_layout->spaceWidth() * 4)));
}

// The container follows the view's width whether or not lines wrap, so that turning wrapping
// on lays the text out once, at the right width.
void TextView::updateWrapWidth()
{
    m_layout->setContainerWidth(std::max<qreal>(40, viewport()->width() - 2 * m_inset.width()));
}

void TextView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx)
    Q_UNUSED(dy)
    viewport()->update();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
}
