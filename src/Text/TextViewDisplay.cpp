/*
 * Paints the view and works out how little of it must be painted again. Three coordinate systems
 * meet here: layout coordinates plus textContainerOrigin() give view coordinates, and those minus
 * contentOffset() give viewport coordinates. The update methods turn offsets and rectangles into
 * viewport updates, and paintEvent draws background, highlights, glyphs and carets in that order.
 * The blink is shared between restartCaretBlink, which shows the caret and moves the time until
 * which it stays on, and timerEvent, which toggles it once that time has passed.
 */
#include "Text/TextView.h"

#include "Text/TextLayout.h"
#include "Text/TextStorage.h"
#include "Text/TextViewPrivate.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <utility>

using TextViewDetail::tallParagraphRows;
using TextViewDetail::touches;

// Takes view coordinates. With wholeRows the full width of the viewport is repainted and only the
// vertical extent of the rectangle matters.
void TextView::updateViewRect(const QRectF &viewRect, bool wholeRows)
{
    const QRectF inViewport = viewRect.translated(-contentOffset());
    // Rounded outwards so that partly covered pixel rows are included: a top of 10.4 and a bottom
    // of 20.2 give top 10 and height 11.
    const int top = int(std::floor(inViewport.top()));
    const int height = int(std::ceil(inViewport.bottom())) - top;
    const QRect area = wholeRows ? QRect(0, top, viewport()->width(), height)
                                 : QRect(int(std::floor(inViewport.left())), top,
                                         int(std::ceil(inViewport.width())) + 1, height);
    const QRect visible = area.intersected(viewport()->rect());
    if (visible.isEmpty())
        return;
    // What the paint under way covers needs no second paint.
    if (!m_paintArea.isEmpty()) {
        const QRegion rest = QRegion(visible).subtracted(m_paintArea);
        if (!rest.isEmpty())
            viewport()->update(rest);
        return;
    }
    viewport()->update(visible);
}

void TextView::updateParagraphs(qsizetype firstOffset, qsizetype lastOffset)
{
    const qsizetype length = m_storage->length();
    // The last offset is clamped against the first, so a pair in the wrong order shrinks to the
    // first offset.
    firstOffset = std::clamp<qsizetype>(firstOffset, 0, length);
    lastOffset = std::clamp<qsizetype>(lastOffset, firstOffset, length);
    const qsizetype first = m_storage->lineAt(firstOffset);
    const qsizetype last = m_storage->lineAt(lastOffset);
    QRectF rows = m_layout->paragraphsRect(first, last);
    if (rows.height() > tallParagraphRows * m_layout->lineHeight()) {
        // In a tall wrapped paragraph, only the rows from the first offset to the last.
        const qreal top = m_layout->caretRect(firstOffset).top();
        rows = QRectF(0, top, 1, m_layout->caretRect(lastOffset).bottom() - top);
    }
    // Both the paragraph rectangle and the caret rectangles come in layout coordinates, so the
    // origin is added once here.
    updateViewRect(rows.translated(textContainerOrigin()));
}

void TextView::updateCarets()
{
    if (!drawsCaret())
        return;
    const TextRange visible = visibleCharacterRange();
    for (const TextRange &range : std::as_const(m_selection)) {
        // The margin of two on each side leaves room for the shift that alignedCaretRect makes
        // when it rounds to device pixels.
        if (range.isEmpty() && touches(range, visible))
            updateViewRect(caretRectForOffset(range.location).adjusted(-2, 0, 2, 0), false);
    }
    // During composition the caret stands inside the composed text, so its paragraph is repainted.
    if (m_layout->preeditOffset() >= 0)
        updateParagraphs(m_layout->preeditOffset(), m_layout->preeditOffset());
}

bool TextView::drawsCaret() const
{
    return m_editable && hasFocus();
}

void TextView::restartCaretBlink(bool repaint)
{
    // The caret shows at once and stays on for half the flash time. With a flash time of 0 the
    // timer is stopped and the caret never goes off.
    m_caretOn = true;
    if (drawsCaret() && m_cursorFlashTime > 0) {
        if (!m_blinkClock.isValid())
            m_blinkClock.start();
        // Typing restarts the blink on every key; the timer is left running rather than
        // registered anew each time.
        m_caretSteadyUntil = m_blinkClock.elapsed() + m_cursorFlashTime / 2;
        if (!m_blinkTimer.isActive()) {
            m_blinkTimer.start(m_cursorFlashTime / 2, this);
            // A timer started here already runs at the regular interval, so no shortened wait is
            // pending.
            m_blinkWaitsOut = false;
        }
    } else {
        m_blinkTimer.stop();
    }
    if (repaint)
        updateCarets();
}

QRectF TextView::alignedCaretRect(const QRectF &rect) const
{
    // A caret between device pixels is drawn blurred; on a 2x screen one point is two pixels.
    const qreal ratio = devicePixelRatioF();
    // At least one device pixel, in logical units: a ratio of 1.5 rounds to 2 pixels, a width of
    // 1.33. At a ratio of 2, a left edge of 10.3 becomes 20.6, then 21 pixels, which is 10.5.
    const qreal width = std::max<qreal>(1, std::round(ratio)) / ratio;
    const qreal x = std::round(rect.left() * ratio) / ratio;
    const qreal y = std::round(rect.top() * ratio) / ratio;
    return QRectF(x, y, width, std::round(rect.height() * ratio) / ratio);
}

void TextView::drawBackground(QPainter &painter, const QRectF &rect)
{
    painter.fillRect(rect, m_backgroundColor);
}

void TextView::drawInsertionPoint(QPainter &painter, const QRectF &rect, const QColor &color, bool turnedOn)
{
    // The off phase draws nothing; the caret vanishes because paintEvent has repainted the
    // background and text beneath it.
    if (turnedOn)
        painter.fillRect(rect, color);
}

void TextView::paintEvent(QPaintEvent *event)
{
    // While this is set, updateViewRect leaves this area out of new updates; the old value comes
    // back when the paint ends.
    QScopedValueRollback painting(m_paintArea, event->rect());
    QPainter painter(viewport());
    const QPointF offset = contentOffset();
    const QRectF dirty = QRectF(event->rect()).translated(offset);
    // From here the painter works in view coordinates, as dirty does.
    painter.translate(-offset);
    drawBackground(painter, dirty);

    const QPointF origin = textContainerOrigin();
    const QRectF area = dirty.translated(-origin);
    painter.translate(origin);
    // Selected ranges outside the painted characters are skipped, which keeps the highlight list
    // short when there are many.
    const TextRange painted = m_layout->characterRangeForRect(area);
    QList<TextLayout::Highlight> highlights;
    for (const TextRange &range : std::as_const(m_selection)) {
        if (!range.isEmpty() && touches(range, painted))
            highlights.append(TextLayout::Highlight{range, m_selectionColor, true});
    }
    m_layout->drawBackground(painter, area, highlights);
    m_layout->drawGlyphs(painter, area);
    // Back to view coordinates, because caretRectForOffset already includes the origin.
    painter.translate(-origin);

    if (drawsCaret()) {
        auto drawCaret = [&](const QRectF &caret) {
            const QRectF aligned = alignedCaretRect(caret);
            if (aligned.intersects(dirty))
                drawInsertionPoint(painter, aligned, m_insertionPointColor, m_caretOn);
        };
        // While text is being composed only its own caret is drawn, at m_preeditCursor within it,
        // and not those of the selection.
        if (m_layout->preeditOffset() >= 0) {
            drawCaret(m_layout->preeditCaretRect(m_preeditCursor).translated(origin));
        } else {
            for (const TextRange &range : std::as_const(m_selection)) {
                if (range.isEmpty() && touches(range, painted))
                    drawCaret(caretRectForOffset(range.location));
            }
        }
    }
    // Drawn steadily and without asking drawsCaret(), since the view need not have the focus
    // during a drag.
    if (m_dropCaret >= 0)
        drawInsertionPoint(painter, alignedCaretRect(caretRectForOffset(m_dropCaret)), m_insertionPointColor, true);
}

void TextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateWrapWidth();
    updateScrollBars();
}

void TextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // A new platform theme may bring another flash time without the style hints saying so.
    if (event->type() == QEvent::ThemeChange) {
        const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        // The exchange must come first in the condition, so the new time is kept even when no
        // timer runs. The timer is stopped because restartCaretBlink leaves an active one at its
        // old interval.
        if (flashTime != std::exchange(m_cursorFlashTime, flashTime) && m_blinkTimer.isActive()) {
            m_blinkTimer.stop();
            restartCaretBlink(false);
        }
    }
    if (event->type() == QEvent::FontChange) {
        m_layout->setFont(font());
        updateScrollBars();
        viewport()->update();
    }
}

void TextView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartCaretBlink();
}

void TextView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blinkTimer.stop();
    // updateCarets() would return at once here, as drawsCaret() is false without the focus, so the
    // carets to be erased are updated directly.
    const TextRange visible = visibleCharacterRange();
    for (const TextRange &range : std::as_const(m_selection)) {
        if (range.isEmpty() && touches(range, visible))
            updateViewRect(caretRectForOffset(range.location).adjusted(-2, 0, 2, 0), false);
    }
}

void TextView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        // Restarted since the timer was: it waits out the rest, unless that is within the
        // slack a coarse timer is allowed anyway.
        const qint64 half = std::max(m_cursorFlashTime / 2, 1);
        // With a flash time of 1000 the timer ticks every 500. A key at 300 keeps the caret steady
        // until 800, so the tick at 500 finds 300 left and waits that long. A rest of 25 or less
        // counts as over.
        const qint64 rest = m_caretSteadyUntil - m_blinkClock.elapsed();
        if (rest > half / 20) {
            m_blinkTimer.start(int(rest), this);
            m_blinkWaitsOut = true;
            return;
        }
        // The wait just ended was a shortened one, so the timer goes back to the regular half
        // period.
        if (std::exchange(m_blinkWaitsOut, false))
            m_blinkTimer.start(int(half), this);
        m_caretOn = !m_caretOn;
        updateCarets();
    } else if (event->timerId() == m_autoScrollTimer.timerId()) {
        autoScroll();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}
