/*
 * Draws the cells, the selection and the cursor, in the widget's own paint event or for the
 * surface when there is one; both use paintCells(). Each row in the area gets its backgrounds,
 * lines and shaped text at once, while single glyphs are only collected in batches by font and
 * colour. The batches are drawn after the last row, and the cursor on top of them. The painting
 * methods are const, so the glyph cache and the batches are mutable and carry over from paint to
 * paint.
 */
#include "Terminal/TerminalView.h"

#include "Terminal/TerminalSurface.h"

#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

// The result indexes m_styledFonts in its order: 0 regular, 1 bold, 2 italic, 3 both.
int styleIndex(std::uint16_t attributes)
{
    return (attributes & TerminalAttribute::bold ? 1 : 0) + (attributes & TerminalAttribute::italic ? 2 : 0);
}

} // namespace

// ---- Drawing

QColor TerminalView::resolve(const TerminalColor &color, bool bold) const
{
    // Reverse video swaps only the two default colours; indexed and RGB colours stay as they are.
    switch (color.kind) {
    case TerminalColor::DefaultForeground:
        return m_screen.isReverseVideo() ? m_colors.background : m_colors.foreground;
    case TerminalColor::DefaultBackground:
        return m_screen.isReverseVideo() ? m_colors.foreground : m_colors.background;
    case TerminalColor::Indexed:
        // An indexed colour keeps its index in `red`. With bright colours on, bold text in one of
        // the first eight takes the one eight further on: index 1 becomes 9.
        return m_colorTable[bold && m_colors.brightColours && color.red < 8 ? color.red + 8 : color.red];
    case TerminalColor::Rgb:
        break;
    }
    return QColor(color.red, color.green, color.blue);
}

void TerminalView::paintEvent(QPaintEvent *event)
{
    if (m_surface)
        return;
    QPainter painter(this);
    paintCells(painter, event->rect());
}

void TerminalView::paintCells(QPainter &painter, const QRect &area) const
{
    // Comes before any lookup of this paint, because leftGlyphsForLater() is asked at its end. The
    // repaint for what was left is queued, so it is requested from the event loop and not from
    // inside the painting.
    m_glyphs.beginPaint();
    paintVisibleRows(painter, area);
    // What this paint had no time to look up is drawn by the next frame.
    if (m_glyphs.leftGlyphsForLater())
        QMetaObject::invokeMethod(const_cast<TerminalView *>(this), [this] { const_cast<TerminalView *>(this)->updateCells(); },
                                  Qt::QueuedConnection);
}

void TerminalView::paintVisibleRows(QPainter &painter, const QRect &area) const
{
    // The whole area gets the default background first, which lets paintRowBackground() skip the
    // cells that have it.
    const QColor background = resolve({TerminalColor::DefaultBackground}, false);
    painter.fillRect(area, background);
    // QRect::bottom() is the last row of pixels inside the area. With cells 16 high, an area from
    // 40 to 79 covers rows 2 to 4.
    const int first = std::max(0, int(area.top() / m_cellHeight));
    const int last = std::min(m_screen.rows() - 1, int(area.bottom() / m_cellHeight));
    const int offset = scrollOffset();
    const std::int64_t top = topLine();
    // Only the cells under the area, and two on either side whose glyphs may reach into it: an
    // echo repaints a few cells, not the rows they are on.
    const std::pair<int, int> columns{std::max(0, int(area.left() / m_cellWidth) - 2),
                                      int(std::ceil((area.right() + 1) / m_cellWidth)) + 2};
    for (int index = first; index <= last; ++index) {
        const std::pair<int, int> selected = m_selection.columnsOn(top + index, m_screen.columns());
        const int line = m_screen.scrollbackSize() - offset + index;
        if (line < m_screen.scrollbackSize()) {
            const TerminalRow &row = m_screen.scrollbackRow(line);
            paintRow(painter, row, index, columns, selected);
        } else {
            paintRow(painter, m_screen.row(line - m_screen.scrollbackSize()), index, columns, selected);
        }
    }
    // The glyphs of every row at once, a call per font and colour: a glyph reaching below its
    // row is no longer cut off by the next row's background.
    paintGlyphBatches(painter);
    // The cursor's row is a row of the screen, which matches the view's rows only at the bottom.
    // It is drawn last because a block covers the character already painted there.
    if (offset == 0)
        paintCursor(painter);
}

qreal TerminalView::columnLeft(int column) const
{
    // Cell edges are rounded to whole pixels, and neighbours share the rounded edge, so
    // backgrounds meet without a gap. With cells 8.4 wide, column 1 starts at 8 and column 2 at
    // 17.
    return std::round(column * m_cellWidth);
}

std::pair<QColor, QColor> TerminalView::cellColors(const TerminalCell &cell, int column, std::pair<int, int> selected) const
{
    QColor foreground = resolve(cell.foreground, cell.attributes & TerminalAttribute::bold);
    QColor background = resolve(cell.background, false);
    // Reversing comes before the selection, so a selected cell always has the selection's
    // background, while its text keeps the colour it would have had without it.
    if (cell.attributes & TerminalAttribute::reverse)
        std::swap(foreground, background);
    if (column >= selected.first && column < selected.second)
        background = m_colors.selection;
    return {foreground, background};
}

void TerminalView::paintRow(QPainter &painter, const TerminalRow &row, int y, std::pair<int, int> columns, std::pair<int, int> selected) const
{
    const qreal top = y * m_cellHeight;
    // A row may hold fewer cells than the screen has columns. Both ends of the span are limited to
    // that count, so an area right of the last cell gives an empty span and no cell is read out of
    // range.
    const int count = std::min(int(row.cells.size()), m_screen.columns());
    const std::pair<int, int> span{std::min(columns.first, count), std::min(columns.second, count)};
    paintRowBackground(painter, row, top, span, selected);
    paintRowText(painter, row, top, span, selected);
    // The selection goes on past the row's last written cell.
    const int selectedFrom = std::max(selected.first, count);
    // With 20 cells in the row and columns 0 to 80 selected, this fills 20 to 80; the cells before
    // that were coloured by paintRowBackground().
    if (selectedFrom < selected.second) {
        const qreal left = columnLeft(selectedFrom);
        painter.fillRect(QRectF(left, top, columnLeft(selected.second) - left, m_cellHeight), m_colors.selection);
    }
}

void TerminalView::paintRowBackground(QPainter &painter, const TerminalRow &row, qreal top, std::pair<int, int> span, std::pair<int, int> selected) const
{
    // Equal backgrounds side by side are one rectangle; the tail of a wide character takes its
    // head's.
    const QColor defaultBackground = resolve({TerminalColor::DefaultBackground}, false);
    // The head's column also decides whether a tail counts as selected, so a wide character is
    // highlighted whole or not at all.
    const auto backgroundAt = [&](int column) {
        const int owner = column > 0 && row.cells[std::size_t(column)].character == TerminalCell::wideTail ? column - 1 : column;
        return cellColors(row.cells[std::size_t(owner)], owner, selected).second;
    };
    int column = span.first;
    while (column < span.second) {
        const QColor background = backgroundAt(column);
        int end = column + 1;
        while (end < span.second && backgroundAt(end) == background)
            ++end;
        if (background != defaultBackground)
            painter.fillRect(QRectF(columnLeft(column), top, columnLeft(end) - columnLeft(column), m_cellHeight), background);
        column = end;
    }
}

void TerminalView::paintRowText(QPainter &painter, const TerminalRow &row, qreal top, std::pair<int, int> span, std::pair<int, int> selected) const
{
    const qreal baseline = top + m_ascent;
    // These attributes need drawing even on a blank cell, so an underlined space is not skipped
    // below.
    constexpr std::uint16_t lined = TerminalAttribute::underline | TerminalAttribute::doubleUnderline | TerminalAttribute::strike;
    // Lines under or through cells of one look side by side are drawn once.
    int linedFrom = -1;
    // The open run of lined cells is [linedFrom, linedTo), with -1 in linedFrom when there is
    // none. Its attributes and colour are set when it opens, so closing it only resets linedFrom.
    int linedTo = -1;
    std::uint16_t linedAttributes = 0;
    QColor linedColor;
    const auto drawLines = [&] {
        if (linedFrom < 0)
            return;
        painter.setPen(linedColor);
        const qreal left = columnLeft(linedFrom);
        const qreal right = columnLeft(linedTo);
        if (linedAttributes & (TerminalAttribute::underline | TerminalAttribute::doubleUnderline)) {
            const qreal line = baseline + 1.5;
            painter.drawLine(QLineF(left, line, right, line));
            if (linedAttributes & TerminalAttribute::doubleUnderline)
                painter.drawLine(QLineF(left, line + 2, right, line + 2));
        }
        if (linedAttributes & TerminalAttribute::strike) {
            // Measured from the top of the row: with an ascent of 12 the line lies 7.8 below it.
            const qreal line = top + m_ascent * 0.65;
            painter.drawLine(QLineF(left, line, right, line));
        }
        linedFrom = -1;
    };
    for (int column = span.first; column < span.second; ++column) {
        const TerminalCell &cell = row.cells[std::size_t(column)];
        // A span that starts on a tail loses nothing: the area's columns were widened by two, so
        // the head of a character reaching into the area is drawn too.
        if (cell.character == TerminalCell::wideTail)
            continue;
        // Within the loop body this `span` is the cell's width in columns and hides the parameter
        // of the same name.
        const int span = cell.attributes & TerminalAttribute::wide ? 2 : 1;
        const bool blank = cell.character == TerminalCell::blank || cell.character == U' ';
        if (blank && !(cell.attributes & lined))
            continue;
        const QColor foreground = cellColors(cell, column, selected).first;
        if (cell.attributes & lined) {
            // A gap ends the run as well as a new look does: after lined columns 2 to 4, linedTo
            // is 5, so a lined cell at 7 draws the first run before opening its own.
            if (linedFrom >= 0 && (linedTo != column || linedAttributes != (cell.attributes & lined) || linedColor != foreground))
                drawLines();
            if (linedFrom < 0) {
                linedFrom = column;
                linedAttributes = cell.attributes & lined;
                linedColor = foreground;
            }
            linedTo = column + span;
        }
        if (blank)
            continue;
        const int style = styleIndex(cell.attributes);
        const qreal left = columnLeft(column);
        // A cell with combining marks has to be shaped together with them, so the single-glyph
        // lookup is skipped for it.
        const TerminalGlyphCache::Glyph &glyph = cell.attributes & TerminalAttribute::combined
            ? TerminalGlyphCache::shapedGlyph()
            : m_glyphs.glyph(cell.character, style);
        if (glyph.kind == TerminalGlyphCache::Glyph::Single) {
            addToGlyphBatch(glyph, foreground, QPointF(left, baseline) + glyph.offset);
            continue;
        }
        // Neither a single glyph nor shaped text: no character is drawn in this paint, but the
        // cell's lines were already recorded above.
        if (glyph.kind != TerminalGlyphCache::Glyph::Shaped)
            continue;
        // Combining marks and characters that shape into several glyphs: laid out as text.
        const QList<QGlyphRun> *runs = m_glyphs.shapedRuns(drawableText(cell, row.combiningAt(column)), style);
        if (!runs)
            continue;
        painter.setPen(foreground);
        for (const QGlyphRun &run : *runs)
            painter.drawGlyphRun(QPointF(left, baseline), run);
    }
    // A run that reaches the end of the span has no later cell to close it.
    drawLines();
}

QString TerminalView::drawableText(const TerminalCell &cell, const std::u32string *marks)
{
    // What no font has would make Qt try every font on the desktop: such characters are left out.
    QString text;
    const auto add = [&text](char32_t character) {
        if (TerminalGlyphCache::isDrawable(character))
            text += QString::fromUcs4(&character, 1);
    };
    add(cell.character);
    if (cell.attributes & TerminalAttribute::combined && marks)
        for (const char32_t mark : *marks)
            add(mark);
    return text;
}

void TerminalView::addToGlyphBatch(const TerminalGlyphCache::Glyph &glyph, const QColor &color, QPointF position) const
{
    const QRgb rgba = color.rgba();
    // Neighbouring cells often share font and colour, so the last batch is tried before the hash.
    // At the start of a paint both counters are 0, which makes the first test true and keeps a
    // stale batch from being used.
    if (m_lastBatch >= m_usedBatches || m_glyphBatches[m_lastBatch].font != glyph.font || m_glyphBatches[m_lastBatch].color != rgba) {
        // The font fills the upper 32 bits and the colour the lower: font 2 with 0xff0000ff gives
        // 0x00000002ff0000ff.
        const std::uint64_t key = std::uint64_t(std::uint32_t(glyph.font)) << 32 | rgba;
        auto found = m_batchIndex.constFind(key);
        if (found == m_batchIndex.cend()) {
            // Batches from earlier paints are taken over with the room in their lists; the vector
            // grows only when all of them are in use.
            if (m_usedBatches == m_glyphBatches.size())
                m_glyphBatches.emplace_back();
            GlyphBatch &batch = m_glyphBatches[m_usedBatches];
            batch.font = glyph.font;
            batch.color = rgba;
            found = m_batchIndex.insert(key, m_usedBatches++);
        }
        m_lastBatch = *found;
    }
    GlyphBatch &batch = m_glyphBatches[m_lastBatch];
    batch.glyphs.append(glyph.index);
    batch.positions.append(position);
}

void TerminalView::paintGlyphBatches(QPainter &painter) const
{
    for (std::size_t index = 0; index < m_usedBatches; ++index) {
        GlyphBatch &batch = m_glyphBatches[index];
        {
            // Gone before the lists are cleared, so that they keep their room for the next paint.
            QGlyphRun run;
            run.setRawFont(m_glyphs.font(batch.font));
            run.setGlyphIndexes(batch.glyphs);
            run.setPositions(batch.positions);
            painter.setPen(QColor::fromRgba(batch.color));
            // Drawn from the origin, because the positions collected are already in the view's
            // coordinates.
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        batch.glyphs.clear();
        batch.positions.clear();
    }
    // Only the count goes back to 0 and the batches stay in the vector. The index has to be
    // emptied with it, or a key would lead to a batch that now belongs to another font or colour.
    m_usedBatches = 0;
    m_lastBatch = 0;
    m_batchIndex.clear();
}

void TerminalView::paintCursor(QPainter &painter) const
{
    const TerminalScreen::Cursor cursor = m_screen.cursor();
    if (!cursor.visible || m_childHasEnded)
        return;
    const TerminalRow &row = m_screen.row(cursor.row);
    // The cursor may stand right of the row's last cell, so the column is checked before the cell
    // is read.
    const bool wide = cursor.column < int(row.cells.size()) && row.cells[std::size_t(cursor.column)].attributes & TerminalAttribute::wide;
    const QRectF cell(std::round(cursor.column * m_cellWidth), cursor.row * m_cellHeight, std::round(m_cellWidth) * (wide ? 2 : 1), m_cellHeight);
    if (!hasFocus()) {
        painter.setPen(QPen(m_colors.caret, 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the one-pixel outline inside the cell.
        painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    switch (cursor.shape) {
    case TerminalScreen::CursorShape::Underline:
        painter.fillRect(QRectF(cell.left(), cell.bottom() - 2, cell.width(), 2), m_colors.caret);
        return;
    case TerminalScreen::CursorShape::Bar:
        painter.fillRect(QRectF(cell.left(), cell.top(), 2, cell.height()), m_colors.caret);
        return;
    case TerminalScreen::CursorShape::Block:
        break;
    }
    // A block hides the character under it, so its base character is drawn again below in the
    // background colour; the glyph batches are already painted by now, so this goes straight to
    // the painter.
    painter.fillRect(cell, m_colors.caret);
    if (cursor.column >= int(row.cells.size()))
        return;
    const TerminalCell &under = row.cells[std::size_t(cursor.column)];
    if (under.character == TerminalCell::blank || under.character == TerminalCell::wideTail)
        return;
    const char32_t base = under.character;
    if (!TerminalGlyphCache::isDrawable(base))
        return;
    painter.setPen(m_colors.background);
    painter.setFont(m_styledFonts[std::size_t(styleIndex(under.attributes))]);
    painter.drawText(QPointF(cell.left(), cell.top() + m_ascent), QString::fromUcs4(&base, 1));
}
