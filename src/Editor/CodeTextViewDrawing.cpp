// What the code text view draws besides the text: the band behind the caret's line,
// indentation guides, marks for invisible characters, marks at the end of soft-wrapped rows,
// underlines of misspelled words, and the caret moved into virtual space. All but the caret
// lie under the glyphs.

#include "Editor/CodeTextView.h"

#include "Text/TextLayout.h"
#include "Text/TextStorage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Themes have no colour of their own for misspellings: they are underlined in the red that
// marks them everywhere else on the desktop.
const QColor misspellingColour(255, 59, 48);

// The view's font at 0.9 times its size: marks stay a little smaller than the text they mark.
QFont markFont(const QFont &viewFont)
{
    QFont font = viewFont;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.9);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, qRound(font.pixelSize() * 0.9)));
    return font;
}

} // namespace

void CodeTextView::drawBackground(QPainter &painter, const QRectF &rect)
{
    TextView::drawBackground(painter, rect);
    // Only the rows being painted are looked at: a caret blink or a keystroke costs its own
    // rows, a full repaint the visible ones, never the whole text.
    const QRectF area = rect.intersected(visibleRect());
    if (area.isEmpty())
        return;
    if (m_highlightsCurrentLine)
        drawCurrentLine(painter, area);
    if (m_showsIndentGuides)
        drawIndentGuides(painter, area);
    if (m_showsInvisibles)
        drawInvisibles(painter, area);
    if (m_showsWrapIndicators)
        drawWrapIndicators(painter, area);
    if (!m_misspelledRanges.isEmpty())
        drawMisspellings(painter, area);
}

void CodeTextView::drawInsertionPoint(QPainter &painter, const QRectF &rect, const QColor &color, bool turnedOn)
{
    QRectF caret = rect;
    if (m_virtualColumns >= 1)
        caret.translate(characterWidth() * m_virtualColumns, 0);
    TextView::drawInsertionPoint(painter, caret, color, turnedOn);
}

TextRange CodeTextView::characterRangeIn(const QRectF &area) const
{
    const TextRange range = textLayout()->characterRangeForRect(area.translated(-textContainerOrigin()));
    const qsizetype length = textStorage()->length();
    const qsizetype start = std::min(range.location, length);
    return TextRange{start, std::min(range.end(), length) - start};
}

QRectF CodeTextView::lineRowsRect(qsizetype start, qsizetype contentEnd) const
{
    const TextLayout *layout = textLayout();
    const qreal top = layout->caretRect(start).top();
    const qreal bottom = layout->caretRect(contentEnd).bottom();
    return QRectF(0, top, 0, bottom - top).translated(textContainerOrigin());
}

void CodeTextView::drawCurrentLine(QPainter &painter, const QRectF &area)
{
    QRectF band = currentLineBand();
    if (band.isNull())
        return;
    band.setRight(std::max(area.right(), band.right()));
    painter.fillRect(band, m_theme.currentLine);
}

QRectF CodeTextView::currentLineBand() const
{
    const TextRange selection = selectedRange();
    if (!m_highlightsCurrentLine || !selection.isEmpty())
        return {};
    const LineBounds line = lineBounds(selection.location);
    QRectF band = line.start < textStorage()->length() && !textLayout()->wrapsLines()
                      // Unwrapped, a line's rows are known without laying it out (followed on
                      // every keystroke, before the typed line has its colours).
                      ? textLayout()->paragraphsRect(textStorage()->lineAt(line.start), textStorage()->lineAt(line.start))
                            .translated(textContainerOrigin())
                      : lineRowsRect(line.start, line.start + line.contentLength);
    if (band.height() <= 0)
        band.setHeight(TextLayout::defaultLineHeight(font()));
    band.setLeft(0);
    band.setRight(visibleRect().right());
    return band;
}

void CodeTextView::followCurrentLine()
{
    // The selection's own rows are repainted by the text view; a tall wrapped line's band
    // reaches further, and only a move to another line changes it at all.
    const QRectF band = currentLineBand();
    if (band == m_currentLineBand)
        return;
    for (const QRectF &shown : {m_currentLineBand, band}) {
        if (shown.isNull())
            continue;
        const QPointF top = viewToViewport(shown.topLeft());
        const QPointF bottom = viewToViewport(shown.bottomLeft());
        viewport()->update(QRect(0, int(std::floor(top.y())), viewport()->width(),
                                 int(std::ceil(bottom.y()) - std::floor(top.y())) + 1));
    }
    m_currentLineBand = band;
}

void CodeTextView::drawIndentGuides(QPainter &painter, const QRectF &area)
{
    const qreal column = characterWidth();
    if (m_indentWidth * column <= 1)
        return;
    const TextStorage *storage = textStorage();
    const qsizetype length = storage->length();
    const QPointF origin = textContainerOrigin();
    std::vector<QLineF> guides;
    // The line being walked: where the next one starts, its indentation, and the top and
    // bottom of its rows so far. A line's guides run through all its rows.
    qsizetype nextLineStart = -1;
    qsizetype indentation = 0;
    qreal top = 0;
    qreal bottom = 0;
    auto finishLine = [&] {
        for (qsizetype level = m_indentWidth; level <= indentation; level += m_indentWidth) {
            const qreal x = origin.x() + column * qreal(level) + 0.5;
            guides.emplace_back(x, top + origin.y(), x, bottom + origin.y());
        }
    };
    textLayout()->enumerateLineFragments(area.translated(-origin), [&](const TextLayout::LineFragment &row) {
        if (row.range.location < nextLineStart) {
            bottom = row.rect.bottom();
            return true;
        }
        finishLine();
        const qsizetype line = storage->lineAt(std::min(row.range.location, length));
        const qsizetype start = storage->lineStart(line);
        nextLineStart = storage->lineStart(line + 1);
        if (nextLineStart < 0)
            nextLineStart = length + 1;
        indentation = 0;
        for (qsizetype at = start; at < length; ++at) {
            const QChar c = storage->characterAt(at);
            if (c == u' ')
                indentation += 1;
            else if (c == u'\t')
                indentation += m_indentWidth - indentation % m_indentWidth;
            else
                break;
        }
        top = row.rect.top();
        bottom = row.rect.bottom();
        return true;
    });
    finishLine();
    if (guides.empty())
        return;
    painter.save();
    painter.setPen(QPen(m_theme.indentGuide, 1));
    painter.drawLines(guides.data(), int(guides.size()));
    painter.restore();
}

void CodeTextView::drawInvisibles(QPainter &painter, const QRectF &area)
{
    const TextRange range = characterRangeIn(area);
    if (range.isEmpty())
        return;
    const QPointF origin = textContainerOrigin();
    QList<QPointF> spaces;
    QList<QPointF> tabs;
    QList<QPointF> lineFeeds;
    textLayout()->enumerateCharacterRects(
        range, [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; },
        [&](qsizetype, QChar c, const QRectF &rect) {
            (c == u' ' ? spaces : c == u'\t' ? tabs : lineFeeds).append(rect.topLeft() + origin);
        });
    if (spaces.isEmpty() && tabs.isEmpty() && lineFeeds.isEmpty())
        return;
    const Marks &shapes = marks();
    painter.save();
    painter.setPen(m_theme.invisibles);
    drawMarks(painter, shapes.space, spaces);
    drawMarks(painter, shapes.tab, tabs);
    drawMarks(painter, shapes.lineFeed, lineFeeds);
    painter.restore();
}

void CodeTextView::drawWrapIndicators(QPainter &painter, const QRectF &area)
{
    const TextStorage *storage = textStorage();
    const qsizetype length = storage->length();
    if (length == 0)
        return;
    const TextLayout *layout = textLayout();
    const QPointF origin = textContainerOrigin();
    const MarkGlyph &mark = marks().wrap;
    const qreal rightmost = layout->containerWidth() + origin.x() - mark.width;
    QList<QPointF> topLefts;
    layout->enumerateLineFragments(area.translated(-origin), [&](const TextLayout::LineFragment &fragment) {
        const TextRange range = fragment.range;
        // The text's last row, and every row that ends a real line, continue nothing.
        if (range.isEmpty() || range.end() >= length || isLineTerminator(storage->characterAt(range.end() - 1)))
            return true;
        const qreal x = std::min(fragment.usedRect.right() + origin.x() + 1, rightmost);
        topLefts.append(QPointF(x, fragment.usedRect.top() + origin.y()));
        return true;
    });
    painter.save();
    painter.setPen(m_theme.invisibles);
    drawMarks(painter, mark, topLefts);
    painter.restore();
}

// A red wave under each misspelled word, in the space below the baseline, drawn row by row
// for a word a wrap splits.
void CodeTextView::drawMisspellings(QPainter &painter, const QRectF &area)
{
    const TextRange painted = characterRangeIn(area);
    if (painted.isEmpty())
        return;
    const auto first = std::lower_bound(m_misspelledRanges.cbegin(), m_misspelledRanges.cend(), painted.location,
                                        [](const TextRange &word, qsizetype at) { return word.end() <= at; });
    if (first == m_misspelledRanges.cend() || first->location >= painted.end())
        return;
    const TextLayout *layout = textLayout();
    const QPointF origin = textContainerOrigin();
    const QFontMetricsF metrics(font());
    // Where the layout puts the baseline in a row, and the wave's middle below it.
    const qreal baseline = std::floor((layout->lineHeight() - metrics.height()) / 2) + metrics.ascent();
    const qreal below = std::max<qreal>(1.5, metrics.descent() * 0.5);
    constexpr qreal amplitude = 1;
    constexpr qreal halfWave = 2;
    QPainterPath waves;
    for (auto word = first; word != m_misspelledRanges.cend() && word->location < painted.end(); ++word) {
        layout->enumerateLineFragments(*word, [&](const TextLayout::LineFragment &row) {
            const qsizetype from = std::max(word->location, row.range.location);
            const qsizetype to = std::min(word->end(), row.range.end());
            if (from >= to)
                return true;
            const QRectF head = layout->characterRect(from);
            const QRectF tail = layout->characterRect(to - 1);
            const qreal left = std::min(head.left(), tail.left()) + origin.x();
            const qreal right = std::max(head.right(), tail.right()) + origin.x();
            const qreal middle = row.rect.top() + baseline + below + origin.y();
            waves.moveTo(left, middle + amplitude);
            bool up = true;
            for (qreal x = left + halfWave; x < right + halfWave; x += halfWave, up = !up)
                waves.lineTo(std::min(x, right), middle + (up ? -amplitude : amplitude));
            return true;
        });
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(misspellingColour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(waves);
    painter.restore();
}

// --- Marks ----------------------------------------------------------------------------------

const CodeTextView::Marks &CodeTextView::marks()
{
    const QFont wanted = markFont(font());
    if (!m_marks || m_marks->font != wanted) {
        m_marks = Marks{
            wanted,
            shapedMark(QStringLiteral("\u00B7"), wanted),
            shapedMark(QStringLiteral("\u2192"), wanted),
            shapedMark(QStringLiteral("\u00B6"), wanted),
            shapedMark(QStringLiteral("\u21B5"), wanted),
        };
    }
    return *m_marks;
}

// Shaping finds the font that has the mark (the view's font, or a fall-back); its glyph is
// then drawn at every position in one run.
CodeTextView::MarkGlyph CodeTextView::shapedMark(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    MarkGlyph mark;
    mark.text = text;
    mark.width = line.naturalTextWidth();
    mark.ascent = line.ascent();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() == 1 && runs.first().glyphIndexes().size() == 1) {
        mark.font = runs.first().rawFont();
        mark.glyph = runs.first().glyphIndexes().first();
        mark.ascent = runs.first().positions().first().y();
    }
    return mark;
}

void CodeTextView::drawMarks(QPainter &painter, const MarkGlyph &mark, const QList<QPointF> &topLefts)
{
    if (topLefts.isEmpty())
        return;
    if (!mark.font.isValid()) {
        for (const QPointF &topLeft : topLefts)
            painter.drawText(topLeft + QPointF(0, mark.ascent), mark.text);
        return;
    }
    QList<QPointF> baselines;
    baselines.reserve(topLefts.size());
    for (const QPointF &topLeft : topLefts)
        baselines.append(topLeft + QPointF(0, mark.ascent));
    QGlyphRun run;
    run.setRawFont(mark.font);
    run.setGlyphIndexes(QList<quint32>(topLefts.size(), mark.glyph));
    run.setPositions(baselines);
    painter.drawGlyphRun(QPointF(0, 0), run);
}
