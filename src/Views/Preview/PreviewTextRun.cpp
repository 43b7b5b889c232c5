/*
 * Turns parsed preview blocks into QTextDocument content at one moving cursor, and records in the
 * shared rendering where top-level blocks start, where figures sit and what the copy regions
 * cover. A block enters through appendTopLevel and is dispatched by kind in append, which quotes
 * and lists call again for their children. Paragraphs, frames and tables are opened by three
 * helpers that also report starts, and m_fresh tells openBlock whether the cursor's block can be
 * reused. A frame has to be closed before the next sibling is written, so that the cursor leaves
 * it. collapseSpacers then flattens the empty blocks that Qt keeps around frames.
 */
#include "Views/Preview/PreviewTextRun.h"

#include "Core/Preview/PreviewText.h"
#include "Views/Preview/PreviewRenderingProperty.h"
#include "Views/Preview/PreviewTextBuilder.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace {

// Spacing, in points, that the blocks keep around and inside themselves.
constexpr qreal topLevelGap = 14;
constexpr qreal listIndent = 26;
// Markers end at 18 and the item's text starts at listIndent, 26, which leaves 8 points between
// them whatever the marker's width.
constexpr qreal markerEnd = 18;
constexpr qreal nestedGap = 6;
constexpr qreal quoteChildGap = 10;
constexpr qreal codePaddingX = 10;
constexpr qreal codePaddingY = 8;
constexpr qreal cellGapX = 16;
constexpr qreal cellPaddingY = 3.5;
// Variation selector that asks for the text form of the character before it, so a task box takes
// the marker's colour instead of being drawn as an emoji.
constexpr QChar textPresentation(0xFE0E);

} // namespace

// The style and the rendering are held by reference, so both must outlive the run. Colours and the
// body font are resolved once here. m_labelHeight is the height of a 10-point label rounded up,
// which code() reserves above a block that names its language.
PreviewTextRun::PreviewTextRun(const PreviewStyle &style, PreviewRendering &written, QTextCursor cursor, bool fresh,
                               int figureBase)
    : m_style(style), m_written(written), m_cursor(std::move(cursor)), m_fresh(fresh), m_figureBase(figureBase)
{
    const Theme &theme = style.theme;
    m_foreground = theme.foreground;
    m_dimmed = style.color(PreviewInk::named(PreviewInk::Kind::secondary));
    m_line = style.color(PreviewInk::named(PreviewInk::Kind::border));
    m_keyword = theme.color(TokenKind::keyword);
    m_body = bodyFont(style);
    QFont label = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    label.setPointSizeF(10);
    const QFontMetricsF metrics(label);
    m_labelHeight = std::ceil(metrics.ascent() + metrics.descent());
}

void PreviewTextRun::prepare(QTextDocument *document, const PreviewStyle &style)
{
    // Nothing here is undone by the user, so no undo steps are stored. The margin is zero because
    // the outer spacing comes from the root frame's format, which the view sets.
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    document->setDefaultFont(bodyFont(style));
}

qreal PreviewTextRun::gapBefore(qsizetype index)
{
    return index == 0 ? 0 : topLevelGap;
}

// Has to agree with the early exits of quote, list and table: if it says true for a block that
// opens nothing, that block's start would wait for the next output instead.
bool PreviewTextRun::writes(const PreviewNode &node)
{
    switch (node.kind) {
    case PreviewNode::Kind::quote: return !node.children.isEmpty();
    case PreviewNode::Kind::list: return !node.listContent.items.isEmpty();
    case PreviewNode::Kind::table: return !node.tableContent.headers.isEmpty() || !node.tableContent.rows.isEmpty();
    default: return true;
    }
}

// An invalid `last` makes `end` invalid too, so the walk then runs to the end of the document.
void PreviewTextRun::collapseSpacers(QTextBlock first, const QTextBlock &last)
{
    QTextBlockFormat spacer;
    spacer.setLineHeight(0, QTextBlockFormat::FixedHeight);
    QTextCharFormat tiny;
    tiny.setFontPointSize(1);
    const QTextBlock end = last.isValid() ? last.next() : QTextBlock();
    for (QTextBlock block = first; block.isValid() && block != end; block = block.next()) {
        // A block's length counts its separator, so 1 means empty. The property spares blocks that
        // openBlock made on purpose, such as an empty paragraph or a blank line of code, which
        // must keep their height.
        if (block.length() > 1 || block.blockFormat().hasProperty(PreviewRenderingProperty::holdsOutput))
            continue;
        QTextCursor cursor(block);
        cursor.setBlockFormat(spacer);
        cursor.setBlockCharFormat(tiny);
    }
}

// The block is counted as pending before it writes, and the first thing it opens gives it a start
// through noteStart. One that opens nothing stays pending: an empty quote before a paragraph
// starting at 40 makes blockStarts receive 40 twice, so later indices still match the nodes.
void PreviewTextRun::appendTopLevel(const PreviewNode &node, qreal gap)
{
    ++m_pendingStarts;
    append(node, {}, gap);
}

void PreviewTextRun::noteStart(int position)
{
    // Nested blocks also come through here, but by then the count is back at zero, so they add no
    // starts of their own.
    for (; m_pendingStarts > 0; --m_pendingStarts)
        m_written.blockStarts.append(position);
}

QFont PreviewTextRun::bodyFont(const PreviewStyle &style)
{
    QFont body = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    body.setPointSizeF(style.bodySize);
    return body;
}

void PreviewTextRun::append(const PreviewNode &node, const Nesting &nesting, qreal gap)
{
    // Top-level blocks have depth 0. Anything nested past the limit is dropped without output,
    // which bounds the recursion through quotes and lists.
    if (nesting.depth > PreviewTextBuilder::depthLimit)
        return;
    switch (node.kind) {
    case PreviewNode::Kind::heading: heading(node.level, node.spans, nesting, gap); break;
    case PreviewNode::Kind::paragraph:
        openBlock(paragraphFormat(nesting.indent, gap, 3), bodyFormat());
        inline_(node.spans, m_body, nesting.colour);
        break;
    case PreviewNode::Kind::code: code(node.text, node.language, nesting, gap); break;
    case PreviewNode::Kind::quote: quote(node.children, nesting, gap); break;
    case PreviewNode::Kind::list: list(node.listContent, nesting, gap); break;
    case PreviewNode::Kind::rule: rule(nesting, gap); break;
    case PreviewNode::Kind::table: table(node.tableContent, nesting, gap); break;
    case PreviewNode::Kind::figure: figure(node.figureContent, nesting, gap); break;
    }
}

// Levels 1 and 2 sit in a one-cell table whose bottom border is the rule under them; deeper levels
// are plain paragraphs. With a gap of 14, a level 1 heading gets 24 points above it and a level 3
// heading 18.
void PreviewTextRun::heading(int level, const QList<PreviewSpan> &spans, const Nesting &nesting, qreal gap)
{
    const QFont font = m_style.heading(level);
    QTextCharFormat format = bodyFormat();
    format.setFont(font);
    if (level > 2) {
        openBlock(paragraphFormat(nesting.indent, gap + 4, 0), format);
        inline_(spans, font, nesting.colour);
        return;
    }
    QTextTable *table = openTable(1, 1, ruledTableFormat(nesting.indent, gap + 10, 0));
    openBlock(paragraphFormat(0, 0, 0), format);
    inline_(spans, font, nesting.colour);
    // The cell's format goes on after its text: openBlock sets the block's character format, where
    // the cell's properties are kept, and would overwrite them.
    QTextTableCellFormat cell = ruledCellFormat();
    cell.setBottomPadding(6);
    setCellFormat(table->cellAt(0, 0), cell);
    closeFrame(table);
}

void PreviewTextRun::code(const QString &text, const std::optional<QString> &language, const Nesting &nesting, qreal gap)
{
    // The frame's margins hold both the gap outside the box and the padding inside it, while the
    // outer properties from framed() hold the gap alone. With a gap of 14 and no language, the top
    // margin is 22 and outerTop is 14, so the two can be told apart when the box is drawn.
    const qreal top = codePaddingY + (language ? m_labelHeight + 4 : 0);
    QTextFrameFormat format = framed(PreviewRenderingFrame::Kind::code, nesting.indent, gap);
    format.setLeftMargin(nesting.indent + codePaddingX);
    format.setRightMargin(codePaddingX);
    format.setTopMargin(gap + top);
    format.setBottomMargin(codePaddingY);
    if (language)
        format.setProperty(PreviewRenderingProperty::language, *language);
    QTextFrame *frame = openFrame(format);
    QTextCharFormat characters;
    characters.setFont(m_style.codeFont);
    characters.setForeground(m_foreground);
    openBlock(paragraphFormat(0, 0, 0), characters);
    // Newlines split the text into blocks that copy the current block's format, holdsOutput
    // included, so collapseSpacers leaves blank code lines at full height.
    m_cursor.insertText(text, characters);
    closeFrame(frame);
    // The range takes in the frame's own boundary characters, one on either side of its content.
    // PreviewTextView::cornerFrame recognises a corner that covers a whole frame by exactly this
    // pair, so the two must change together.
    const int start = frame->firstPosition() - 1;
    const int end = frame->lastPosition() + 1;
    m_written.copyRegions.append({text, start, end, {{frame, start, end}}});
}

void PreviewTextRun::quote(const QList<PreviewNode> &children, const Nesting &nesting, qreal gap)
{
    // The depth of the children is checked before the frame is opened; otherwise append would drop
    // them one by one and leave an empty quote bar behind.
    if (children.isEmpty() || nesting.depth + 1 > PreviewTextBuilder::depthLimit)
        return;
    QTextFrameFormat format = framed(PreviewRenderingFrame::Kind::quote, nesting.indent, gap);
    format.setLeftMargin(nesting.indent + PreviewRenderingFrame::quoteBar + codePaddingX);
    format.setTopMargin(gap);
    QTextFrame *frame = openFrame(format);
    // The frame's left margin already carries the indent, so the children start again from 0. They
    // also inherit the dimmed colour, whatever colour the quote itself was given.
    const Nesting inside{m_dimmed, nesting.depth + 1, 0};
    for (qsizetype i = 0; i < children.size(); ++i)
        append(children[i], inside, i == 0 ? 0 : quoteChildGap);
    closeFrame(frame);
}

void PreviewTextRun::list(const PreviewList &list, const Nesting &nesting, qreal gap)
{
    const Nesting inside{nesting.colour, nesting.depth + 1, nesting.indent + listIndent};
    for (qsizetype i = 0; i < list.items.size(); ++i) {
        const PreviewListItem &item = list.items[i];
        QTextBlockFormat line = paragraphFormat(nesting.indent + listIndent, i == 0 ? gap : nestedGap, 2);
        // A hanging indent: the first line starts 26 points left of the margin, at the list's own
        // indent, and wrapped lines align with the text after the second tab. The first tab
        // right-aligns the marker, so "9." and "10." end at the same place. A list nested in an
        // item starts from the indent 26, and its text from 52.
        line.setTextIndent(-listIndent);
        line.setTabPositions({QTextOption::Tab(markerEnd, QTextOption::RightTab),
                              QTextOption::Tab(listIndent, QTextOption::LeftTab)});
        const QTextCharFormat body = bodyFormat();
        openBlock(line, body);
        m_cursor.insertText(QStringLiteral("\t"), body);
        QTextCharFormat marker = body;
        // An item that is no task has no value in `checked`, which compares unequal to true, so
        // bullets, numbers and open boxes are dimmed and just the ticked box gets the keyword
        // colour.
        marker.setForeground(item.checked == true ? m_keyword : m_dimmed);
        if (item.checked) {
            m_cursor.insertText(QString(QChar(*item.checked ? 0x2611 : 0x2610)), marker);
            QTextCharFormat selector = marker;
            // The selector is inserted as a run of its own with this property, so that
            // PreviewTextView::selectedPlainText can drop it from copied text without touching
            // selectors that the source contains.
            selector.setProperty(PreviewRenderingProperty::taskSelector, true);
            m_cursor.insertText(QString(textPresentation), selector);
        } else {
            // Numbers count on from the list's start, so a list starting at 3 shows "3." and then
            // "4.". The sum is made in 64 bits, since a start near the top of int would overflow.
            m_cursor.insertText(list.isOrdered ? QString::number(qint64(list.start) + i) + u'.' : QStringLiteral("\u2022"),
                                marker);
        }
        m_cursor.insertText(QStringLiteral("\t"), body);
        inline_(item.spans, m_body, nesting.colour);
        // The item's own line is still written at the limit; its children would be dropped by
        // append anyway.
        if (inside.depth > PreviewTextBuilder::depthLimit)
            continue;
        for (const PreviewNode &child : item.children)
            append(child, inside, nestedGap);
    }
}

// The line is the bottom border of a one-cell table. Its text is a single space in a 1-point font,
// which keeps the row above the border almost flat.
void PreviewTextRun::rule(const Nesting &nesting, qreal gap)
{
    QTextTable *table = openTable(1, 1, ruledTableFormat(nesting.indent, gap + 6, 6));
    QTextCharFormat hairline = bodyFormat();
    QFont font = m_body;
    font.setPointSizeF(1);
    hairline.setFont(font);
    openBlock(paragraphFormat(0, 0, 0), hairline);
    m_cursor.insertText(QStringLiteral(" "), hairline);
    setCellFormat(table->cellAt(0, 0), ruledCellFormat());
    closeFrame(table);
}

void PreviewTextRun::table(const PreviewTable &table, const Nesting &nesting, qreal gap)
{
    // A Qt table needs at least one column, even when the rows hold no cells.
    const int columns = std::max(1, table.columnCount());
    const bool hasHeader = !table.headers.isEmpty();
    const qsizetype rows = table.rows.size() + (hasHeader ? 1 : 0);
    if (rows == 0)
        return;
    // The limit counts body rows, without the header. Past it the table is written as tabbed
    // lines; up to it the row count also fits the int that Qt takes.
    if (table.rows.size() > PreviewTextBuilder::tableRowLimit) {
        tabAlignedTable(table, columns, nesting, gap);
        return;
    }
    QTextTableFormat format;
    format.setBorderCollapse(true);
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    setOuter(format, PreviewRenderingFrame::Kind::table, nesting.indent, gap + 4, 4);
    QTextTable *grid = openTable(int(rows), columns, format);
    for (int row = 0; row < rows; ++row) {
        const bool header = hasHeader && row == 0;
        // Grid rows are one ahead of the body rows when there is a header: grid row 1 then shows
        // table.rows[0].
        const QList<PreviewTable::Cell> &cells = header ? table.headers : table.rows[row - (hasHeader ? 1 : 0)];
        for (int column = 0; column < columns; ++column) {
            QTextTableCell cell = grid->cellAt(row, column);
            QTextTableCellFormat cellFormat = header ? ruledCellFormat() : QTextTableCellFormat();
            cellFormat.setRightPadding(column == columns - 1 ? 0 : cellGapX);
            cellFormat.setTopPadding(cellPaddingY);
            cellFormat.setBottomPadding(cellPaddingY);
            m_cursor = cell.firstCursorPosition();
            // A new cell already has an empty block. Without setting this again for each cell,
            // openBlock would add a second block and leave a blank line at the top of the cell.
            m_fresh = true;
            QTextCharFormat characters = bodyFormat();
            characters.setFont(header ? emboldened(m_body) : m_body);
            openBlock(paragraphFormat(0, 0, 0), characters);
            // A row shorter than the table leaves its last cells without text, yet they have had
            // openBlock, so they keep a line's height and their padding.
            if (column < cells.size())
                inline_(cells[column], m_body, nesting.colour, header);
            setCellFormat(cell, cellFormat);
        }
    }
    closeFrame(grid);
    const QTextTableCell first = grid->cellAt(0, 0);
    const QTextTableCell last = grid->cellAt(int(rows) - 1, columns - 1);
    // Two corners are enough to find the table's area: the view takes the rows of both cells and
    // unites them. A table of one cell has the same cell in both places, so it records one corner.
    QList<PreviewRenderingCorner> corners{{grid, first.firstPosition(), first.lastPosition()}};
    if (rows > 1 || columns > 1)
        corners.append({grid, last.firstPosition(), last.lastPosition()});
    m_written.copyRegions.append({table, grid->firstPosition() - 1, grid->lastPosition() + 1, corners});
}

// A table too long for QTextTable: one line per row, its cells at tab stops set from the
// widest cell of each column, the header bold over a rule.
void PreviewTextRun::tabAlignedTable(const PreviewTable &table, int columns, const Nesting &nesting, qreal gap)
{
    // Columns are measured in the font they are drawn in, bold for the header and normal for the
    // body, since bold text is usually wider and could otherwise run past its tab stop.
    const QFont header = emboldened(m_body);
    QList<qreal> widths(columns, 0);
    const auto measure = [&](const QList<PreviewTable::Cell> &cells, const QFontMetricsF &metrics) {
        for (int column = 0; column < std::min<qsizetype>(columns, cells.size()); ++column)
            widths[column] = std::max(widths[column], metrics.horizontalAdvance(rowText(cells[column])));
    };
    measure(table.headers, QFontMetricsF(header));
    const QFontMetricsF bodyMetrics(m_body);
    for (const QList<PreviewTable::Cell> &row : table.rows)
        measure(row, bodyMetrics);
    QList<QTextOption::Tab> tabs;
    qreal x = 0;
    // The first column starts at 0 and needs no stop. Widths of 40, 60 and 30 give stops at 56 and
    // 132; the last width has nothing after it to push.
    for (int column = 0; column + 1 < columns; ++column) {
        x += widths[column] + cellGapX;
        tabs.append(QTextOption::Tab(x, QTextOption::LeftTab));
    }
    QTextFrameFormat format;
    setOuter(format, PreviewRenderingFrame::Kind::table, nesting.indent, gap + 4, 4);
    QTextFrame *frame = openFrame(format);
    QList<PreviewRenderingCorner> corners;
    if (!table.headers.isEmpty()) {
        QTextTable *rule = openTable(1, 1, ruledTableFormat(0, 0, 0));
        tabAlignedRow(table.headers, columns, tabs, true, nesting.colour, 0);
        QTextTableCellFormat cell = ruledCellFormat();
        cell.setTopPadding(cellPaddingY);
        cell.setBottomPadding(cellPaddingY);
        setCellFormat(rule->cellAt(0, 0), cell);
        closeFrame(rule);
        // The header stands for the table's top corner and covers its whole one-cell table,
        // boundaries included.
        corners.append({rule, rule->firstPosition() - 1, rule->lastPosition() + 1});
    }
    for (qsizetype row = 0; row < table.rows.size(); ++row) {
        const int start = tabAlignedRow(table.rows[row], columns, tabs, false, nesting.colour,
                                         row == 0 ? cellPaddingY : 0);
        // Without a header the first row becomes the top corner; the last row is the bottom one in
        // both cases. The cursor still stands at the end of the row just written, which makes it
        // the end of the corner.
        if (corners.isEmpty() || row == table.rows.size() - 1)
            corners.append({frame, start, m_cursor.position()});
    }
    closeFrame(frame);
    m_written.copyRegions.append({table, frame->firstPosition() - 1, frame->lastPosition() + 1, corners});
}

int PreviewTextRun::tabAlignedRow(const QList<PreviewTable::Cell> &cells, int columns, const QList<QTextOption::Tab> &tabs, bool bold,
                  const QColor &colour, qreal top)
{
    const QFont font = bold ? emboldened(m_body) : m_body;
    // The distance of 7 points stands in for 3.5 below one row and 3.5 above the next, matching
    // the cell padding of a real table.
    QTextBlockFormat line = paragraphFormat(0, top, 2 * cellPaddingY);
    line.setTabPositions(tabs);
    QTextCharFormat characters = bodyFormat();
    characters.setFont(font);
    const int start = openBlock(line, characters);
    for (int column = 0; column < std::min<qsizetype>(columns, cells.size()); ++column) {
        if (column > 0)
            m_cursor.insertText(QStringLiteral("\t"), characters);
        // Works on a copy, so the node stays as parsed. A tab left in a cell would jump to the
        // next column's stop, and a newline would split the row.
        QList<PreviewSpan> spans = cells[column];
        for (PreviewSpan &span : spans)
            span.text = flattened(span.text);
        inline_(spans, m_body, colour, bold);
    }
    return start;
}

void PreviewTextRun::figure(const PreviewFigure &figure, const Nesting &nesting, qreal gap)
{
    openBlock(paragraphFormat(nesting.indent, gap, 0), bodyFormat());
    QTextCharFormat object;
    object.setObjectType(PreviewRenderingProperty::figureObject);
    // The index counts over the whole rendering: with a base of 4 and two figures recorded by this
    // run, the next one gets 6. It is read before the figure is appended, and the position before
    // the character is inserted, since either step would move the value by one.
    object.setProperty(PreviewRenderingProperty::figureIndex, m_figureBase + int(m_written.figures.size()));
    m_written.figures.append({m_cursor.position(), figure});
    m_cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
}

void PreviewTextRun::inline_(const QList<PreviewSpan> &spans, const QFont &font, const QColor &colour, bool bold)
{
    PreviewText::insertAttributed(m_cursor, spans, m_style, font, bold, colour);
}

// Opens the block a paragraph is written in: the cursor's own when nothing was written in it
// yet (the first of the document, of a frame or of a cell), else a new one.
int PreviewTextRun::openBlock(QTextBlockFormat format, const QTextCharFormat &characters)
{
    // Marks the block as written on purpose, which keeps collapseSpacers from flattening it when
    // it has no text.
    format.setProperty(PreviewRenderingProperty::holdsOutput, true);
    if (m_fresh) {
        m_cursor.setBlockFormat(format);
        m_cursor.setBlockCharFormat(characters);
    } else {
        m_cursor.insertBlock(format, characters);
    }
    m_fresh = false;
    const int start = m_cursor.block().position();
    noteStart(start);
    return start;
}

QTextFrame *PreviewTextRun::openFrame(const QTextFrameFormat &format)
{
    QTextFrame *frame = m_cursor.insertFrame(format);
    // Inserting the frame has put the cursor in its empty first block, so the start is the frame's
    // first inner position and the next openBlock reuses that block.
    noteStart(frame->firstPosition());
    m_fresh = true;
    return frame;
}

QTextTable *PreviewTextRun::openTable(int rows, int columns, const QTextTableFormat &format)
{
    QTextTable *table = m_cursor.insertTable(rows, columns, format);
    noteStart(table->firstPosition());
    m_fresh = true;
    return table;
}

// The block Qt keeps after a frame is left empty: a block laid out right after a frame
// loses its top margin, so the next paragraph takes a block of its own.
void PreviewTextRun::closeFrame(QTextFrame *frame)
{
    m_cursor = frame->lastCursorPosition();
    // Steps over the frame's closing boundary into the block after it. With m_fresh off, what
    // follows opens a new block and leaves that one empty.
    m_cursor.movePosition(QTextCursor::NextCharacter);
    m_fresh = false;
}

// A cell's format is the character format of its first block's separator: it keeps the
// block's characters with the cell's properties over them.
void PreviewTextRun::setCellFormat(const QTextTableCell &cell, const QTextTableCellFormat &format)
{
    QTextCharFormat merged = cell.firstCursorPosition().blockCharFormat();
    merged.merge(format);
    // setFormat is not const, so it is called on a copy of the handle, which refers to the same
    // cell of the same table.
    QTextTableCell(cell).setFormat(merged);
}

QTextBlockFormat PreviewTextRun::paragraphFormat(qreal indent, qreal top, qreal lineSpacing)
{
    QTextBlockFormat format;
    format.setLeftMargin(indent);
    format.setTopMargin(top);
    // A spacing of 0 keeps the normal single line height.
    if (lineSpacing > 0)
        format.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    return format;
}

// For tables the margins and the outer properties are equal, as their padding belongs to the
// cells. Code blocks and quotes use framed() instead and set larger margins themselves.
void PreviewTextRun::setOuter(QTextFrameFormat &format, PreviewRenderingFrame::Kind kind, qreal indent, qreal top, qreal bottom)
{
    format.setProperty(PreviewRenderingProperty::frameKind, int(kind));
    format.setLeftMargin(indent);
    format.setTopMargin(top);
    format.setBottomMargin(bottom);
    format.setProperty(PreviewRenderingProperty::outerLeft, indent);
    format.setProperty(PreviewRenderingProperty::outerTop, top);
    format.setProperty(PreviewRenderingProperty::outerBottom, bottom);
}

QTextFrameFormat PreviewTextRun::framed(PreviewRenderingFrame::Kind kind, qreal indent, qreal gap)
{
    QTextFrameFormat format;
    format.setProperty(PreviewRenderingProperty::frameKind, int(kind));
    format.setProperty(PreviewRenderingProperty::outerLeft, indent);
    format.setProperty(PreviewRenderingProperty::outerTop, gap);
    return format;
}

// A full-width table of one cell that draws only a rule under it: headings and rules.
QTextTableFormat PreviewTextRun::ruledTableFormat(qreal indent, qreal top, qreal bottom)
{
    QTextTableFormat format;
    // With no table border and no spacing or padding, what remains visible is the bottom border
    // that ruledCellFormat gives the cell.
    format.setBorderCollapse(true);
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    setOuter(format, PreviewRenderingFrame::Kind::none, indent, top, bottom);
    return format;
}

QTextTableCellFormat PreviewTextRun::ruledCellFormat() const
{
    QTextTableCellFormat format;
    format.setBottomBorder(1);
    format.setBottomBorderBrush(m_line);
    format.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    return format;
}

QTextCharFormat PreviewTextRun::bodyFormat() const
{
    QTextCharFormat format;
    format.setFont(m_body);
    format.setForeground(m_foreground);
    return format;
}

QFont PreviewTextRun::emboldened(QFont font)
{
    font.setBold(true);
    return font;
}

// A cell's text on one line of tab-aligned cells.
QString PreviewTextRun::flattened(QString text)
{
    for (QChar &c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}

// Measures the same flattened text that tabAlignedRow writes, so that the tab stops fit what is
// shown.
QString PreviewTextRun::rowText(const PreviewTable::Cell &cell)
{
    QString text;
    for (const PreviewSpan &span : cell)
        text += span.text;
    return flattened(text);
}
