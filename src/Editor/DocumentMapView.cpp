/*
 * Draws a miniature of the session's text as rows of coloured bars with a marker over the visible
 * lines, and turns presses and drags into scrolling. Painting drives the work: paintEvent picks up
 * the session's current storage, brings the kept bars up to date and then draws them and the
 * marker. Edits, resizes and theme changes only mark bars as outdated and leave the measuring to
 * the next paint. The row arithmetic rests on m_linesPerRow, which changes only when every row is
 * measured.
 */
#include "Editor/DocumentMapView.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/LineIndex.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorSessionInterface.h"
#include "Platform/ParallelParts.h"
#include "Text/TextLayout.h"
#include "Text/TextStorage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr qreal rowHeight = 2;
// Less than the row height, so a gap of 0.6 separates neighbouring bars.
constexpr qreal barHeight = 1.4;
// The bars keep this far from either side.
constexpr qreal sideMargin = 4;
// Indentation is counted no further, so a row costs little however its line begins.
constexpr qint64 indentationLimit = 40;
constexpr qint64 tabColumns = 4;
// Keeps the marker visible when the shown lines fall into one or two rows.
constexpr qreal minimumMarkerHeight = 6;
// Measuring every row reads every line, some milliseconds a million even side by side: past
// this many the picture goes up first and the bars follow.
constexpr qint64 linesMeasuredAtOnce = 2'000'000;

} // namespace

DocumentMapView::DocumentMapView(QWidget *parent)
    : QWidget(parent)
    , m_measureNextTurn(this,
                        [this] {
                            // Only the flag is set here; the measuring itself happens in the paint
                            // that update() asks for.
                            m_measureDue = true;
                            update();
                        })
{
    // Qt no longer clears the background before a paint, so paintEvent must fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

DocumentMapView::~DocumentMapView() = default;

EditorSessionInterface *DocumentMapView::session() const
{
    return m_session;
}

void DocumentMapView::setSession(EditorSessionInterface *session)
{
    // The storage is not switched here: the next paint finds the new one through follow().
    m_session = session;
    m_barsValid = false;
    update();
}

void DocumentMapView::setTheme(const Theme &theme)
{
    m_theme = theme;
    // Text without colours of its own takes the theme's.
    m_barsValid = false;
    update();
}

// An offset outside the text, or a colour that is missing or invalid, gives the theme's
// foreground.
QColor DocumentMapView::tokenColour(qsizetype offset, const TextStorage &storage) const
{
    if (offset >= 0 && offset < storage.length()) {
        const QVariant colour = storage.attribute(TextAttributeKey::foregroundColor, offset);
        if (colour.canConvert<QColor>()) {
            const QColor value = colour.value<QColor>();
            if (value.isValid())
                return value;
        }
    }
    return m_theme.foreground;
}

// Called at each paint that has text to show, so the same storage returns early and is not
// connected twice.
void DocumentMapView::follow(TextStorage *storage)
{
    if (storage == m_storage)
        return;
    disconnect(m_storageConnection);
    m_storage = storage;
    m_barsValid = false;
    // Another text's bars are not shown while this one's wait to be measured.
    m_bars.clear();
    m_storageLines = storage ? storage->lineCount() : -1;
    if (storage)
        m_storageConnection = connect(storage, &TextStorage::didProcessEditing, this, &DocumentMapView::storageEdited);
}

// Widens the stale range to take in this edit. With 100 to 120 stale, inserting 5 characters at 50
// moves the end to 125 and the start down to 50.
void DocumentMapView::storageEdited(const TextEditInfo &info)
{
    const TextRange edited = info.editedRange;
    if (m_staleFrom > m_staleTo) {
        m_staleFrom = edited.location;
        m_staleTo = edited.end();
    } else {
        // What was stale after the edit's start moved with the text.
        if (m_staleTo >= edited.location)
            m_staleTo = std::max(m_staleTo + info.changeInLength, edited.end());
        m_staleFrom = std::min(m_staleFrom, edited.location);
        m_staleTo = std::max(m_staleTo, edited.end());
    }
    // Lines added or removed move every bar below them, and may change how many lines a bar
    // stands for; an edit within lines changes the bars of its own rows.
    const qsizetype lines = m_storage->lineCount();
    // Compares with the count after the previous edit and stores the new one in the same step.
    const bool linesMoved = lines != std::exchange(m_storageLines, lines);
    if (linesMoved || !m_barsValid) {
        update();
        return;
    }
    // The integer division finds the row: with 3 lines per row, line index 7 is in row 2, so the
    // strip from y 4 to 6 is repainted, plus a pixel for rounding.
    const qreal top = qreal(m_storage->lineAt(edited.location) / m_linesPerRow) * rowHeight;
    const qreal bottom = qreal(m_storage->lineAt(edited.end()) / m_linesPerRow + 1) * rowHeight;
    update(QRect(0, int(std::floor(top)), width(), int(std::ceil(bottom - top)) + 1));
}

void DocumentMapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The height decides how many rows there are and the width the scale of the bars, so either
    // change outdates them all.
    m_barsValid = false;
}

DocumentMapView::LongestLine DocumentMapView::longestLineOf(qint64 row) const
{
    const qint64 first = row * m_linesPerRow + 1;
    const qint64 last = std::min(first + m_linesPerRow - 1, m_lineCount);
    LongestLine longest;
    m_storage->forEachLineSpan(first - 1, last - 1, [&](qsizetype, qsizetype start, qsizetype content) {
        if (content > longest.length)
            longest = {start, content};
    });
    return longest;
}

DocumentMapView::Bar DocumentMapView::barFor(const LongestLine &line) const
{
    const TextStorage &storage = *m_storage;
    const qint64 longestStart = line.start;
    const qint64 longest = line.length;
    if (longest <= 0)
        return {};
    qint64 indentation = 0;
    for (qint64 at = longestStart; at < longestStart + longest && indentation < indentationLimit; ++at) {
        const QChar c = storage.characterAt(at);
        if (c == u' ')
            indentation += 1;
        else if (c == u'\t')
            indentation += tabColumns;
        else
            break;
    }
    const qreal drawingWidth = width() - 2 * sideMargin;
    // At a width of 118 the scale is 1 pixel a column: a line of 50 characters with 8 leading
    // spaces gives a bar at x 12, 42 wide. A line of 300 is cut to 102, ending at the right
    // margin.
    const qreal scale = drawingWidth / columnSpan;
    // The smaller of the two keeps the offset inside the line even when it holds nothing but
    // spaces.
    QColor colour = tokenColour(longestStart + std::min(longest - 1, indentation), storage);
    colour.setAlphaF(0.55f);
    return Bar{sideMargin + qreal(indentation) * scale,
               std::min(qreal(longest - indentation) * scale, drawingWidth - qreal(indentation) * scale), colour};
}

void DocumentMapView::updateBars(qint64 lineCount)
{
    const qint64 rows = std::max<qint64>(1, qint64(height() / rowHeight));
    // Rounded up so that all lines fit: a height of 400 has 200 rows, so 1000 lines take 5 a row
    // and 1001 take 6, filling 167 rows. With 150 lines each has its own row.
    const qint64 perRow = std::max<qint64>(1, (lineCount + rows - 1) / rows);
    const qint64 usedRows = std::min(rows, (lineCount + perRow - 1) / perRow);
    const bool stale = m_staleFrom <= m_staleTo;
    if (!m_barsValid || lineCount != m_lineCount || perRow != m_linesPerRow || qint64(m_bars.size()) != usedRows) {
        if (lineCount > linesMeasuredAtOnce && !m_measureDue) {
            // Returning here leaves the stale range and the validity flag as they are, so the
            // paint after the request still knows what to measure.
            m_measureNextTurn.request();
            return;
        }
        measureAll(lineCount, perRow, usedRows);
    } else if (stale) {
        // The line count stayed, so only the edited lines changed length or colour; the
        // lines after them kept theirs and their line numbers.
        const LineIndex &lines = m_session->currentLineIndex();
        const qint64 length = m_storage->length();
        const qint64 firstRow = (lines.lineNumber(std::min<qint64>(m_staleFrom, length)) - 1) / perRow;
        const qint64 lastRow = (lines.lineNumber(std::min<qint64>(m_staleTo, length)) - 1) / perRow;
        // A whole row is measured again, since after the edit another of its lines may be the
        // longest.
        for (qint64 row = firstRow; row <= std::min(lastRow, usedRows - 1); ++row)
            m_bars[size_t(row)] = barFor(longestLineOf(row));
    }
    m_barsValid = true;
    m_staleFrom = 1;
    m_staleTo = 0;
}

void DocumentMapView::measureAll(qint64 lineCount, qint64 linesPerRow, qint64 usedRows)
{
    m_measureDue = false;
    // Both values must be set before the rows are measured, because longestLineOf reads them from
    // every thread.
    m_lineCount = lineCount;
    m_linesPerRow = linesPerRow;
    m_bars.resize(size_t(usedRows));
    // Every line of the text is read: millions of them are read on several threads.
    std::vector<LongestLine> longest(static_cast<size_t>(usedRows));
    const int parts = ParallelParts::count(lineCount * qint64(sizeof(qsizetype)));
    ParallelParts::runOver(usedRows, parts, [&](int, qsizetype from, qsizetype end) {
        // Each part writes only the slots of its own rows in a vector already at full size, so no
        // lock is needed.
        for (qint64 row = from; row < end; ++row)
            longest[size_t(row)] = longestLineOf(row);
    });
    // Colours and indentation are read afterwards, on the calling thread.
    for (qint64 row = 0; row < usedRows; ++row)
        m_bars[size_t(row)] = barFor(longest[size_t(row)]);
}

void DocumentMapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal mapWidth = width();
    const qreal mapHeight = height();
    painter.fillRect(rect(), m_theme.gutterBackground);
    painter.fillRect(QRectF(0, 0, 1, mapHeight), m_theme.indentGuide);

    CodeTextView *view = m_session ? m_session->textView() : nullptr;
    if (!view || mapHeight <= 4 || view->textStorage()->length() == 0)
        return;
    // Must come before updateBars, which reads m_storage.
    follow(view->textStorage());
    const LineIndex &lines = m_session->currentLineIndex();
    const qint64 lineCount = std::max<qint64>(lines.lineCount(), 1);
    updateBars(lineCount);

    for (size_t row = 0; row < m_bars.size(); ++row) {
        const Bar &bar = m_bars[row];
        if (bar.width > 0.5)
            painter.fillRect(QRectF(bar.x, qreal(row) * rowHeight, bar.width, barHeight), bar.colour);
    }

    const qsizetype length = m_storage->length();
    const TextRange shown = view->visibleCharacterRange();
    const qint64 first = lines.lineNumber(std::min(shown.location, length));
    const qint64 last = lines.lineNumber(std::min(shown.end(), length));
    const qreal top = qreal((first - 1) / m_linesPerRow) * rowHeight;
    const qreal bottom = qreal((last - 1) / m_linesPerRow) * rowHeight + rowHeight;
    const QRectF marker(0, top, mapWidth, std::max(bottom - top, minimumMarkerHeight));
    QColor fill = m_theme.selection;
    fill.setAlphaF(0.3f);
    QColor edge = m_theme.selection;
    edge.setAlphaF(0.9f);
    painter.fillRect(marker, fill);
    painter.setPen(QPen(edge, 1));
    // Half a pixel inwards, so that the one-pixel outline stays within the marker.
    painter.drawRect(marker.adjusted(0.5, 0.5, -0.5, -0.5));
}

void DocumentMapView::mousePressEvent(QMouseEvent *event)
{
    m_isDragging = true;
    scroll(event->position().y());
    event->accept();
}

void DocumentMapView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_isDragging)
        scroll(event->position().y());
    event->accept();
}

void DocumentMapView::mouseReleaseEvent(QMouseEvent *event)
{
    m_isDragging = false;
    event->accept();
}

void DocumentMapView::scroll(qreal y)
{
    CodeTextView *view = m_session ? m_session->textView() : nullptr;
    if (!view)
        return;
    const LineIndex &lines = m_session->currentLineIndex();
    const qint64 lineCount = std::max<qint64>(lines.lineCount(), 1);
    const qreal mapHeight = height();
    const qreal fraction = std::clamp<qreal>(mapHeight >= 1 ? y / mapHeight : y, 0, 1);
    const qint64 line = std::min(qint64(qreal(lineCount) * fraction) + 1, lineCount);
    const qsizetype length = view->textStorage()->length();
    // Held to the last character, since a final empty line starts past it; an empty text gives 0.
    const qsizetype character = std::min<qsizetype>(lines.start(line - 1), std::max<qsizetype>(length - 1, 0));
    // The character's row in view coordinates, so that the line, not the row above it, is
    // what ends up in the middle.
    const QRectF glyph = view->textLayout()->characterRect(character).translated(view->textContainerOrigin());
    const qreal visibleHeight = view->visibleRect().height();
    // The lower bound is applied last, so a line near the top scrolls to 0 and never to a negative
    // position.
    const qreal target = std::max<qreal>(
        std::min<qreal>(glyph.center().y() - visibleHeight / 2, view->verticalScrollBar()->maximum()), 0);
    view->scrollToPoint(QPointF(0, target));
    // The marker has to be drawn at its new place.
    update();
}
