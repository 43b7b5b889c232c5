/*
 * Paints line numbers and bookmark marks from the session's text view, asking it for row positions
 * at each paint instead of storing them. What is kept between frames is the shaped digits, the
 * digit count the width was measured for and the caret line last announced. paintEvent walks the
 * visible lines, gathers their digits into one batch per style and draws each batch once.
 * updateRows and followCaret only invalidate areas, while line() maps a click back to a line.
 * After a font change updateWidth has to run again before the preferred width follows the new
 * font.
 */
#include "Editor/GutterView.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/LineIndex.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorSessionInterface.h"
#include "Text/TextLayout.h"
#include "Text/TextStorage.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Room right of the numbers, and the bookmark margin left of them, around the measured digits.
constexpr qreal numberPadding = 20;
constexpr qreal bookmarkRoom = 16;
// The numbers end this far from the right edge.
constexpr qreal numberRightInset = 9;
// A click this far from the left edge, or nearer, toggles a bookmark.
constexpr qreal bookmarkClickWidth = 22;
// A row this little above the top still gets its number.
constexpr qreal partlyVisibleSlack = 2;

// Divides by ten until one digit is left: 9 gives 1 at once, 1234 takes three divisions and gives
// 4. Zero and negative values give 1, as the loop never starts.
int decimalDigits(qint64 value)
{
    int digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

} // namespace

GutterView::GutterView(QWidget *parent)
    : QWidget(parent)
{
    QFont numbers = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    numbers.setPointSizeF(11);
    numbers.setWeight(QFont::Normal);
    setFont(numbers);
    // Qt no longer clears the background first, so paintEvent has to fill the whole rectangle
    // before it draws anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

GutterView::~GutterView() = default;

EditorSessionInterface *GutterView::session() const
{
    return m_session;
}

void GutterView::setSession(EditorSessionInterface *session)
{
    // Held through a QPointer: the session is not owned, and it reads as null once destroyed.
    // m_caretLine may stay as it is, since paintEvent works out the caret's line itself.
    m_session = session;
    update();
}

void GutterView::setTheme(const Theme &theme)
{
    m_theme = theme;
    update();
}

void GutterView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Both caches belong to the old font. Zero is a digit count updateWidth never arrives at,
        // so its next call is sure to measure again.
        m_digitsShaped = false;
        m_measuredDigits = 0;
        update();
    }
}

QSize GutterView::sizeHint() const
{
    return QSize(int(std::ceil(m_preferredWidth)), 0);
}

bool GutterView::updateWidth(qint64 lineCount)
{
    // 7 lines and 999 lines both give 3 digits, 1000 lines give 4.
    const int digits = std::max(decimalDigits(std::max<qint64>(lineCount, 1)), 3);
    // Asked after every edit: the measuring is left for when the digits change.
    if (digits == m_measuredDigits)
        return false;
    // Stored before the widths are compared, so a change of digits that leaves the width alone is
    // not measured again either.
    m_measuredDigits = digits;
    // With an 8 that is 7 units wide, three digits give 21 + 20 + 16 = 57.
    const qreal measured = QFontMetricsF(font()).horizontalAdvance(QString(digits, u'8'));
    const qreal width = std::ceil(measured + numberPadding + bookmarkRoom);
    if (std::abs(width - m_preferredWidth) <= 0.5)
        return false;
    m_preferredWidth = width;
    update();
    return true;
}

std::optional<qint64> GutterView::line(qreal y) const
{
    const CodeTextView *view = m_session ? m_session->textView() : nullptr;
    if (!view)
        return std::nullopt;
    // Goes from the gutter to the layout, the reverse of the shift in updateRows. With the view
    // scrolled to 300, an inset of 8 and y = 20, the layout is asked at 312.
    const QPointF point(1, y + view->visibleRect().top() - view->textContainerInset().height());
    const qsizetype index = view->textLayout()->characterIndexForPoint(point);
    const LineIndex &lines = m_session->currentLineIndex();
    return lines.lineNumber(std::min<qint64>(view->textStorage()->length(), index));
}

void GutterView::updateRows(qsizetype firstRow, qsizetype lastRow)
{
    const CodeTextView *view = m_session ? m_session->textView() : nullptr;
    if (!view)
        return;
    const qreal rowHeight = view->textLayout()->lineHeight();
    // Goes from the layout to the gutter. With rows of 18, an inset of 8 and the view scrolled to
    // 100, the shift is -92 and row 10 starts at 180 - 92 = 88.
    const qreal shift = view->textContainerInset().height() - view->visibleRect().top();
    // A number in a font taller than its row reaches into the rows around it.
    const qreal overhang = std::max<qreal>(QFontMetricsF(font()).height() - rowHeight, 0) + 1;
    const qreal top = qreal(firstRow) * rowHeight + shift - overhang;
    const qreal bottom = lastRow < 0 ? height() : qreal(lastRow + 1) * rowHeight + shift + overhang;
    if (bottom < 0 || top > height())
        return;
    // Rounded outwards. From 87.5 to 107.5 the rectangle starts at 87 and is 20 + 1 high; without
    // the extra pixel it would end at 107 and miss the last half.
    update(QRect(0, int(std::floor(top)), width(), int(std::ceil(bottom - top)) + 1));
}

void GutterView::followCaret()
{
    const CodeTextView *view = m_session ? m_session->textView() : nullptr;
    if (!view)
        return;
    const LineIndex &lines = m_session->currentLineIndex();
    const TextStorage *storage = view->textStorage();
    const qsizetype length = storage->length();
    const qint64 caretLine = lines.lineNumber(std::min(length, view->selectedRange().location));
    if (caretLine == m_caretLine)
        return;
    const TextRange shown = view->visibleCharacterRange();
    const TextLayout *layout = view->textLayout();
    // The line left loses its bold number and the line entered gains it. The old one is 0 before
    // the first call and may lie past the end after a deletion, hence the check against the
    // current line count.
    for (const qint64 line : {m_caretLine, caretLine}) {
        if (line < 1 || line > lines.lineCount())
            continue;
        const qsizetype start = qsizetype(lines.start(line - 1));
        // Only a line in view is measured: measuring lays it out.
        if (start < shown.location || start > shown.end())
            continue;
        // A line starting at the very end of the text has no character to ask a fragment for, so
        // the caret's rectangle stands in.
        const qreal top = start < length ? layout->lineFragmentForOffset(start).rect.top() : layout->caretRect(length).top();
        // Counts on rows of equal height, as updateRows does: a top of 54 with rows of 18 is row
        // 3. For a wrapped line this is its first row, where the number stands.
        const qsizetype row = qsizetype(std::floor(top / layout->lineHeight()));
        updateRows(row, row);
    }
    // Remembered even when neither line was in view: scrolling there later repaints it with the
    // caret's line worked out afresh.
    m_caretLine = caretLine;
}

void GutterView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal width = this->width();
    const qreal height = this->height();
    painter.fillRect(rect(), m_theme.gutterBackground);
    painter.fillRect(QRectF(width - 1, 0, 1, height), m_theme.indentGuide);

    CodeTextView *view = m_session ? m_session->textView() : nullptr;
    if (!view)
        return;
    const LineIndex &lines = m_session->currentLineIndex();
    const TextStorage *storage = view->textStorage();
    const TextLayout *layout = view->textLayout();
    const qsizetype length = storage->length();
    const QRectF visible = view->visibleRect();
    const qreal insetHeight = view->textContainerInset().height();
    const TextRange shown = view->visibleCharacterRange();

    const qint64 caretLine = lines.lineNumber(std::min(length, view->selectedRange().location));
    QFont boldFont = font();
    boldFont.setBold(true);
    // The flag, not the two optionals, tells that shaping was tried, so a font that cannot be
    // shaped is not tried again at every frame.
    if (!m_digitsShaped) {
        m_digits = shapedDigits(font());
        m_boldDigits = shapedDigits(boldFont);
        m_digitsShaped = true;
    }
    // Both styles must have been shaped; if either is missing, all numbers of the frame go through
    // drawText.
    const bool drawsGlyphs = m_digits && m_boldDigits;
    const qreal labelHeight = QFontMetricsF(font()).height();
    const QList<qint64> bookmarked = m_session->document().bookmarkedLines();
    const qint64 lineCount = lines.lineCount();
    const qreal right = width - numberRightInset;
    Numbers normal;
    Numbers current;

    // Line numbers count from 1 while lines.start() takes an index from 0, hence the `line - 1`
    // below.
    for (qint64 line = lines.lineNumber(shown.location); line <= lineCount; ++line) {
        const qsizetype start = qsizetype(lines.start(line - 1));
        if (line > 1 && start > shown.end())
            break;
        QRectF row;
        if (start < length) {
            row = layout->lineFragmentForOffset(std::min(length - 1, start)).rect;
        } else {
            // The empty last line (or the empty text) has no characters: the caret's row.
            const QRectF caret = layout->caretRect(length);
            row = QRectF(0, caret.top(), 0, caret.height());
        }
        const qreal y = row.top() + insetHeight - visible.top();
        if (y > height)
            break;
        if (row.height() + y < -partlyVisibleSlack)
            continue;
        const bool isCaretLine = line == caretLine;
        // Centres the number in its row: a row of 18 and a label of 14 leave 2 above it. A label
        // taller than the row gives a negative offset, which is why updateRows adds its overhang.
        const qreal top = (row.height() - labelHeight) / 2 + y;
        if (drawsGlyphs) {
            place(line, isCaretLine ? *m_boldDigits : *m_digits, right, top, isCaretLine ? current : normal);
        } else {
            painter.setFont(isCaretLine ? boldFont : font());
            painter.setPen(isCaretLine ? m_theme.gutterActiveForeground : m_theme.gutterForeground);
            painter.drawText(QRectF(0, top, right, labelHeight), Qt::AlignRight | Qt::AlignTop, QString::number(line));
        }
        // The binary search relies on the bookmarked lines being in ascending order.
        if (std::binary_search(bookmarked.cbegin(), bookmarked.cend(), line))
            drawBookmark(painter, y, row.height());
    }
    if (drawsGlyphs) {
        draw(painter, *m_digits, normal, m_theme.gutterForeground);
        draw(painter, *m_boldDigits, current, m_theme.gutterActiveForeground);
    }
}

std::optional<GutterView::Digits> GutterView::shapedDigits(const QFont &font)
{
    QTextLayout layout(QStringLiteral("0123456789"), font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // Glyph i must be digit i. Several runs mean that more than one font was needed, and any other
    // glyph count breaks that mapping.
    if (runs.size() != 1 || runs.first().glyphIndexes().size() != 10)
        return std::nullopt;
    const QGlyphRun &run = runs.first();
    Digits digits;
    digits.rawFont = run.rawFont();
    digits.ascent = line.ascent();
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> advances = digits.rawFont.advancesForGlyphIndexes(indexes);
    for (int i = 0; i < 10; ++i) {
        digits.glyphs[size_t(i)] = indexes[i];
        digits.advances[size_t(i)] = advances[i].x();
    }
    return digits;
}

void GutterView::place(qint64 line, const Digits &digits, qreal right, qreal top, Numbers &into)
{
    const QString text = QString::number(line);
    qreal x = right;
    for (const QChar c : text)
        x -= digits.advances[size_t(c.digitValue())];
    for (const QChar c : text) {
        const size_t digit = size_t(c.digitValue());
        into.glyphs.append(digits.glyphs[digit]);
        // Glyph positions lie on the baseline, so the ascent is added to the top.
        into.positions.append(QPointF(x, top + digits.ascent));
        x += digits.advances[digit];
    }
}

void GutterView::draw(QPainter &painter, const Digits &digits, const Numbers &numbers, const QColor &colour)
{
    if (numbers.glyphs.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(digits.rawFont);
    run.setGlyphIndexes(numbers.glyphs);
    run.setPositions(numbers.positions);
    painter.setPen(colour);
    painter.drawGlyphRun(QPointF(0, 0), run);
}

void GutterView::drawBookmark(QPainter &painter, qreal y, qreal lineHeight) const
{
    const auto entry = m_theme.tokens.find(TokenKind::attribute);
    QColor colour = entry != m_theme.tokens.end() ? entry->second : m_theme.foreground;
    colour.setAlphaF(0.9f);
    // A row of 18 would give 14 and is held to 11; a row of 10 would give 6 and is raised to 7.
    const qreal side = std::clamp<qreal>(lineHeight - 4, 7, 11);
    QPainterPath mark;
    mark.addRoundedRect(QRectF(2 + (m_markerMargin - side) / 2, y + (lineHeight - side) / 2, side, side), side / 3,
                        side / 3);
    // paintEvent goes on using this painter for the rows below, so the antialiasing hint must not
    // outlast the mark.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(mark, colour);
    painter.restore();
}

void GutterView::mousePressEvent(QMouseEvent *event)
{
    // A press outside the margin, or one with no line to be found beside it, goes on to QWidget's
    // own handling.
    if (m_session && event->position().x() <= bookmarkClickWidth) {
        if (const std::optional<qint64> clicked = line(event->position().y())) {
            m_session->toggleBookmark(*clicked);
            update();
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}
