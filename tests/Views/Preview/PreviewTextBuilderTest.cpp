/*
 * Checks how PreviewTextBuilder::render turns preview nodes into a text document and the
 * positions, copy regions and figures recorded beside it. The usual path is to build nodes with
 * the small helpers, render them, find a piece of text, and then read its format, block or
 * laid-out rectangle. Tests of geometry set a text width first, because wrapping and padding can
 * only be measured against a known column. Positions and blocks belong to the rendering they came
 * from and mean nothing in another. Expected sizes follow from the style built here, so changing
 * its font sizes changes the numbers further down.
 */
#include "Views/Preview/PreviewTextBuilder.h"

#include "Views/Preview/PreviewRenderingFigureObject.h"
#include "Views/Preview/PreviewRenderingFrame.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

PreviewStyle builderStyle(const Theme &theme = Theme::defaultLight())
{
    PreviewStyle style;
    style.theme = theme;
    style.bodySize = 13;
    style.codeFont = QFont(QStringLiteral("DejaVu Sans Mono"));
    style.codeFont.setPointSizeF(12);
    return style;
}

PreviewNode builderParagraph(const QString &text)
{
    return PreviewNode::paragraph({PreviewSpan::plain(text)}, -1);
}

// Leaving checked unset gives an ordinary item, while true or false gives a task item. Children
// are the nodes nested below the item's own text.
PreviewListItem builderItem(const QString &text, std::optional<bool> checked = std::nullopt,
                            QList<PreviewNode> children = {})
{
    return PreviewListItem{{PreviewSpan::plain(text)}, checked, std::move(children)};
}

// The document's text between two positions, frame and table boundaries left out.
QString builderText(const PreviewRendering &rendering, int start, int end)
{
    QTextCursor cursor(rendering.document.get());
    cursor.setPosition(start);
    // KeepAnchor leaves the anchor at start and moves only the cursor, which is what makes the
    // selection.
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    return cursor.selection().toPlainText();
}

// Walks the blocks in document order, including those inside frames and table cells, and returns
// the first whose whole text matches. For a list item that text includes the marker and its tabs.
// With no match the block is invalid and its format holds defaults, so callers that need it laid
// out check isValid first.
QTextBlock builderBlock(const PreviewRendering &rendering, const QString &text)
{
    for (QTextBlock block = rendering.document->begin(); block.isValid(); block = block.next()) {
        if (block.text() == text)
            return block;
    }
    return {};
}

// A cursor inside a block reports the format of the character before it, so it is placed one past
// the character asked about. The position has to be that of an existing character.
QTextCharFormat builderFormatAt(const PreviewRendering &rendering, int position)
{
    QTextCursor cursor(rendering.document.get());
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// Gives the first match's position, or -1 when there is none, since a null cursor reports that as
// its selection start. The search ignores case and matches parts of words, so the text looked for
// must not occur earlier inside something else.
int builderFind(const PreviewRendering &rendering, const QString &text)
{
    return rendering.document->find(text).selectionStart();
}

TEST(PreviewTextBuilderTest, NoNodesGiveAnEmptyRendering)
{
    const PreviewRendering rendering = PreviewTextBuilder::render({}, builderStyle());
    EXPECT_TRUE(rendering.document->toPlainText().isEmpty());
    EXPECT_TRUE(rendering.blockStarts.isEmpty());
    EXPECT_TRUE(rendering.figures.isEmpty());
    EXPECT_TRUE(rendering.copyRegions.isEmpty());
}

TEST(PreviewTextBuilderTest, BlockStartsAreDocumentPositions)
{
    // An empty paragraph still holds a block: the next starts after its separator.
    PreviewRendering rendering =
        PreviewTextBuilder::render({PreviewNode::paragraph({}, -1), builderParagraph(QStringLiteral("x"))}, builderStyle());
    // The empty paragraph consists of its separator alone, one character long, which puts the
    // second start at 1.
    EXPECT_EQ(rendering.blockStarts, (QList<int>{0, 1}));
    // The empty paragraph must keep visible height as well as its position; 5 is only a lower
    // bound, so the check does not depend on exact font metrics.
    EXPECT_GT(rendering.document->documentLayout()->blockBoundingRect(rendering.document->begin()).height(), 5);

    // Frames and tables take positions of their own; each start is where its output begins.
    const QList<PreviewNode> nodes{
        PreviewNode::heading(1, {PreviewSpan::plain(QStringLiteral("Title"))}, -1),
        PreviewNode::code(QStringLiteral("int x;"), std::nullopt, -1),
        builderParagraph(QStringLiteral("after")),
        PreviewNode::quote({}, -1),
        PreviewNode::list({}, -1),
        builderParagraph(QStringLiteral("last")),
    };
    rendering = PreviewTextBuilder::render(nodes, builderStyle());
    // An assertion rather than an expectation, because the lines below index up to element 5.
    ASSERT_EQ(rendering.blockStarts.size(), 6);
    EXPECT_EQ(rendering.document->findBlock(rendering.blockStarts[0]).text(), QStringLiteral("Title"));
    EXPECT_EQ(rendering.document->findBlock(rendering.blockStarts[1]).text(), QStringLiteral("int x;"));
    EXPECT_EQ(rendering.document->findBlock(rendering.blockStarts[2]).text(), QStringLiteral("after"));
    // An empty quote and an empty list write nothing and start where the next block does.
    EXPECT_EQ(rendering.blockStarts[3], rendering.blockStarts[5]);
    EXPECT_EQ(rendering.blockStarts[4], rendering.blockStarts[5]);
    EXPECT_EQ(rendering.document->findBlock(rendering.blockStarts[5]).text(), QStringLiteral("last"));
    // Equal neighbours are allowed here: the empty quote, the empty list and the last paragraph
    // share one start.
    EXPECT_TRUE(std::is_sorted(rendering.blockStarts.begin(), rendering.blockStarts.end()));
}

TEST(PreviewTextBuilderTest, ListMarkersCountFromStartAndTaskItemsShowBoxes)
{
    // Counting begins at 3, so the first two items read 3. and 4.; the other two have a checked
    // state and show a box in place of their number.
    PreviewList ordered{true, 3, {builderItem(QStringLiteral("a")), builderItem(QStringLiteral("b")),
                                  builderItem(QStringLiteral("c"), false), builderItem(QStringLiteral("d"), true)}};
    const PreviewRendering rendering = PreviewTextBuilder::render({PreviewNode::list(ordered, -1)}, builderStyle());
    QStringList lines;
    for (QTextBlock block = rendering.document->begin(); block.isValid(); block = block.next())
        lines << block.text();
    // Each line is a tab, the marker, a tab and the text. The first tab leads to the right-aligned
    // stop and the second to the text. U+FE0E asks for the box to be drawn as text rather than as
    // an emoji.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("\t3.\ta"), QStringLiteral("\t4.\tb"), QStringLiteral("\t\u2610\uFE0E\tc"),
                                  QStringLiteral("\t\u2611\uFE0E\td")}));
    // Markers dimmed, a ticked box in the keyword colour.
    const Theme &theme = Theme::defaultLight();
    EXPECT_NEAR(builderFormatAt(rendering, builderFind(rendering, QStringLiteral("3."))).foreground().color().alphaF(),
                0.66, 0.01);
    EXPECT_EQ(builderFormatAt(rendering, builderFind(rendering, QStringLiteral("\u2611"))).foreground().color(),
              theme.color(TokenKind::keyword));
    // Wrapped lines align with the text: the marker hangs in the indent.
    const QTextBlockFormat line = rendering.document->begin().blockFormat();
    // The margin moves every line to 26 and the negative indent takes the first one back to 0. The
    // marker then ends at the right tab at 18 and the text starts at 26, level with the wrapped
    // lines.
    EXPECT_EQ(line.leftMargin(), 26);
    EXPECT_EQ(line.textIndent(), -26);
    ASSERT_EQ(line.tabPositions().size(), 2);
    EXPECT_EQ(line.tabPositions()[0].position, 18);
    EXPECT_EQ(line.tabPositions()[0].type, QTextOption::RightTab);
    EXPECT_EQ(line.tabPositions()[1].position, 26);
}

TEST(PreviewTextBuilderTest, WrappedListLinesAlignWithTheItemsText)
{
    const QString words = QStringLiteral("a list item long enough to wrap onto a second line at this narrow width");
    for (bool ordered : {false, true}) {
        const PreviewList list{ordered, 9, {builderItem(words)}};
        // The list under test is nested so that its tab stops are measured with a further indent
        // in effect, not just from the document's edge.
        const PreviewList outer{false, 1, {builderItem(QStringLiteral("outer"), std::nullopt, {PreviewNode::list(list, -1)})}};
        const PreviewRendering rendering = PreviewTextBuilder::render({PreviewNode::list(outer, -1)}, builderStyle());
        // Narrow enough to force a second line; the alignment of wrapped lines cannot be seen
        // without one.
        rendering.document->setTextWidth(240);
        const QTextBlock block = builderBlock(rendering, (ordered ? QStringLiteral("\t9.\t") : QStringLiteral("\t\u2022\t")) + words);
        ASSERT_TRUE(block.isValid());
        // The result is dropped on purpose: asking for the rectangle makes the document lay out
        // this block, and until then its layout may hold no lines.
        rendering.document->documentLayout()->blockBoundingRect(block);
        const QTextLayout *lines = block.layout();
        ASSERT_GE(lines->lineCount(), 2);
        // The words contain no tab, so the last one is the separator after the marker. For
        // "\t9.\t" it is at index 3, giving a text start of 4 and a marker end of 3.
        const int textStart = block.text().lastIndexOf(u'\t') + 1;
        const qreal textX = lines->lineAt(0).cursorToX(textStart);
        EXPECT_NEAR(lines->lineAt(1).x(), textX, 0.5);
        // The marker ends at the right tab, 8 points before the text.
        const int markerEnd = textStart - 1;
        EXPECT_NEAR(textX - lines->lineAt(0).cursorToX(markerEnd), 8, 0.5);
    }
}

TEST(PreviewTextBuilderTest, NestedListItemsIndentByAFurtherStep)
{
    const PreviewList inner{false, 1, {builderItem(QStringLiteral("inner"))}};
    const PreviewList outer{false, 1, {builderItem(QStringLiteral("outer"), std::nullopt, {PreviewNode::list(inner, -1)})}};
    const PreviewRendering rendering = PreviewTextBuilder::render({PreviewNode::list(outer, -1)}, builderStyle());
    // Two levels at 26 each. The lookup includes the bullet and both tabs because they are part of
    // the block's text.
    EXPECT_EQ(builderBlock(rendering, QStringLiteral("\t\u2022\tinner")).blockFormat().leftMargin(), 52);
    EXPECT_EQ(builderBlock(rendering, QStringLiteral("\t\u2022\tinner")).blockFormat().topMargin(), 6);
}

TEST(PreviewTextBuilderTest, CodeIsPaddedMoreUnderALanguage)
{
    // Without a language there is no label line, so the two passes differ only in the padding
    // above the code.
    for (const std::optional<QString> &language : {std::optional<QString>(), std::optional<QString>(QStringLiteral("cpp"))}) {
        const PreviewRendering rendering = PreviewTextBuilder::render(
            {builderParagraph(QStringLiteral("p")), PreviewNode::code(QStringLiteral("a\nb"), language, -1)}, builderStyle());
        // Without a column width, the right-hand padding would have no fixed edge to be measured
        // against.
        rendering.document->setTextWidth(500);
        ASSERT_EQ(rendering.copyRegions.size(), 1);
        const PreviewRenderingCopyRegion &region = rendering.copyRegions[0];
        ASSERT_EQ(region.corners.size(), 1);
        QTextFrame *frame = region.corners[0].frame;
        ASSERT_TRUE(frame);
        EXPECT_EQ(PreviewRenderingFrame::kind(frame), PreviewRenderingFrame::Kind::code);
        QAbstractTextDocumentLayout *layout = rendering.document->documentLayout();
        // Padding is measured from the rectangle the frame paints, not from the frame's layout
        // bounds, which may also cover the gap around it.
        const QRectF drawn = PreviewRenderingFrame::drawnRect(layout, frame);
        const QRectF first = layout->blockBoundingRect(builderBlock(rendering, QStringLiteral("a")));
        const QRectF last = layout->blockBoundingRect(builderBlock(rendering, QStringLiteral("b")));
        QFont label;
        label.setPointSizeF(10);
        // Computed from the font's metrics because the height of the label line depends on the
        // fonts installed. If it came to 15, the code would start 8 + 15 + 4 = 27 below the drawn
        // top.
        const qreal labelLine = std::ceil(QFontMetricsF(label).ascent() + QFontMetricsF(label).descent());
        EXPECT_NEAR(first.top() - drawn.top(), language ? 8 + labelLine + 4 : 8, 0.5);
        EXPECT_NEAR(first.left() - drawn.left(), 10, 0.5);
        EXPECT_NEAR(drawn.bottom() - last.bottom(), 8, 0.5);
        // A block's rectangle takes the width of its lines rather than of its letters, so a single
        // character is enough to measure the right padding.
        EXPECT_NEAR(drawn.right() - first.right(), 10, 0.5);
        // The gap of 14 lies above what the frame draws, below the paragraph's own line spacing.
        const QRectF paragraph = layout->blockBoundingRect(rendering.document->begin());
        EXPECT_NEAR(drawn.top() - paragraph.bottom(), 3 + 14, 0.5);
    }
}

TEST(PreviewTextBuilderTest, CodeRegionCopiesTheTextWhileItsRangeHoldsTheBlock)
{
    // The second line's leading spaces matter: copying has to keep the indentation.
    const QString code = QStringLiteral("first line\n  second");
    const PreviewRendering rendering = PreviewTextBuilder::render(
        {builderParagraph(QStringLiteral("before")), PreviewNode::code(code, QStringLiteral("sh"), -1),
         builderParagraph(QStringLiteral("after"))},
        builderStyle());
    ASSERT_EQ(rendering.copyRegions.size(), 1);
    const PreviewRenderingCopyRegion &region = rendering.copyRegions[0];
    EXPECT_FALSE(region.isTable());
    EXPECT_EQ(region.copyText(), code);
    // The range extends past the code to the end of its frame, which adds a line break to the
    // plain text; trimming removes it before comparing.
    EXPECT_EQ(builderText(rendering, region.start, region.end).trimmed(), code);
    // The range takes the end of the code's frame with it, and nothing of its neighbours: the
    // next paragraph starts after the empty block Qt keeps after a frame.
    EXPECT_EQ(region.end + 1, rendering.blockStarts[2]);
    // A length of 1 means the block holds only its separator, so it is the empty one that follows
    // the frame.
    EXPECT_EQ(rendering.document->findBlock(region.end).length(), 1);
    // "before" has six letters, so its position plus 5 is that of its last letter, and the region
    // must start beyond it.
    EXPECT_GT(region.start, builderFind(rendering, QStringLiteral("before")) + 5);
    // Code keeps the code font.
    EXPECT_EQ(builderFormatAt(rendering, builderFind(rendering, QStringLiteral("second"))).font().family(),
              QStringLiteral("DejaVu Sans Mono"));
}

TEST(PreviewTextBuilderTest, InlineCodeInAHeadingTakesTheBodySizeLessOne)
{
    PreviewSpan code = PreviewSpan::plain(QStringLiteral("call()"));
    code.isCode = true;
    code.isBold = true;
    code.isItalic = true;
    // One large and one small heading: 13 * 1.9 = 24.7 and 13 * 1.15 = 14.95. The inline code must
    // come out at 13 - 1 = 12 in both, which shows that it does not scale with the heading.
    for (int level : {1, 4}) {
        const PreviewRendering rendering = PreviewTextBuilder::render(
            {PreviewNode::heading(level, {PreviewSpan::plain(QStringLiteral("Use ")), code}, -1)}, builderStyle());
        const QTextCharFormat heading = builderFormatAt(rendering, builderFind(rendering, QStringLiteral("Use")));
        const QTextCharFormat inlineCode = builderFormatAt(rendering, builderFind(rendering, QStringLiteral("call")));
        EXPECT_NEAR(heading.font().pointSizeF(), 13 * (level == 1 ? 1.9 : 1.15), 0.01);
        EXPECT_EQ(inlineCode.font().pointSizeF(), 12);
        // QFontInfo describes the font that was actually matched, while QFont only repeats the
        // request, so this also depends on a fixed-pitch font being installed.
        EXPECT_TRUE(QFontInfo(inlineCode.font()).fixedPitch());
        EXPECT_TRUE(inlineCode.font().bold());
        EXPECT_TRUE(inlineCode.font().italic());
        EXPECT_EQ(inlineCode.background().color().alphaF() > 0, true);
    }
}

TEST(PreviewTextBuilderTest, HeadingsOfLevelsOneAndTwoAreRuled)
{
    const PreviewRendering rendering = PreviewTextBuilder::render(
        {builderParagraph(QStringLiteral("p")), PreviewNode::heading(2, {PreviewSpan::plain(QStringLiteral("Ruled"))}, -1),
         PreviewNode::heading(3, {PreviewSpan::plain(QStringLiteral("Plain"))}, -1)},
        builderStyle());
    QTextCursor cursor(rendering.document.get());
    cursor.setPosition(builderFind(rendering, QStringLiteral("Ruled")));
    // A ruled heading is a table with its line drawn as the cell's bottom border; currentTable is
    // null for text outside a table. The gap above such a heading is therefore on the table's
    // frame, not on the block.
    QTextTable *table = cursor.currentTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->frameFormat().topMargin(), 24);
    const QTextTableCellFormat cell = table->cellAt(0, 0).format().toTableCellFormat();
    EXPECT_EQ(cell.bottomBorder(), 1);
    EXPECT_EQ(cell.topBorder(), 0);
    EXPECT_EQ(cell.bottomPadding(), 6);
    EXPECT_NEAR(cell.bottomBorderBrush().color().alphaF(), 0.22, 0.01);
    const QTextBlock plain = builderBlock(rendering, QStringLiteral("Plain"));
    EXPECT_EQ(plain.blockFormat().topMargin(), 18);
    // The same cursor moves to the level-three heading, which has to be an ordinary block with its
    // margin in its own format.
    cursor.setPosition(plain.position());
    EXPECT_FALSE(cursor.currentTable());
}

TEST(PreviewTextBuilderTest, TablesCornersAndMarkdown)
{
    const auto cell = [](const QString &text) { return PreviewTable::Cell{PreviewSpan::plain(text)}; };
    // With no headers and a single row, the first and last cells are the same one, so a single
    // corner is recorded instead of two.
    PreviewTable single{{}, {{cell(QStringLiteral("only"))}}};
    PreviewRendering rendering = PreviewTextBuilder::render({PreviewNode::table(single, -1)}, builderStyle());
    ASSERT_EQ(rendering.copyRegions.size(), 1);
    EXPECT_EQ(rendering.copyRegions[0].corners.size(), 1);
    EXPECT_TRUE(rendering.copyRegions[0].isTable());

    // Two headers over rows of one and two cells: the table must come out as 3 rows by 2 columns,
    // with the first data row padded.
    PreviewTable grid{{cell(QStringLiteral("Name")), cell(QStringLiteral("Size"))},
                      {{cell(QStringLiteral("a"))}, {cell(QStringLiteral("b")), cell(QStringLiteral("2"))}}};
    rendering = PreviewTextBuilder::render({builderParagraph(QStringLiteral("p")), PreviewNode::table(grid, -1)}, builderStyle());
    ASSERT_EQ(rendering.copyRegions.size(), 1);
    const PreviewRenderingCopyRegion &region = rendering.copyRegions[0];
    ASSERT_EQ(region.corners.size(), 2);
    auto *table = qobject_cast<QTextTable *>(region.corners[0].frame.data());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 2);
    // The corners are the first and last cells, in this grid the header "Name" and the value "2"
    // at row 2, column 1.
    EXPECT_EQ(builderText(rendering, region.corners[0].start, region.corners[0].end), QStringLiteral("Name"));
    EXPECT_EQ(builderText(rendering, region.corners[1].start, region.corners[1].end), QStringLiteral("2"));
    // The short row is filled with an empty cell.
    EXPECT_TRUE(table->cellAt(1, 1).firstCursorPosition().block().text().isEmpty());
    EXPECT_TRUE(table->cellAt(0, 0).firstCursorPosition().charFormat().font().bold());
    // Row 0 is the header, and only it carries the rule, so the first data row must have no bottom
    // border.
    EXPECT_EQ(table->cellAt(0, 0).format().toTableCellFormat().bottomBorder(), 1);
    EXPECT_EQ(table->cellAt(1, 0).format().toTableCellFormat().bottomBorder(), 0);
    // Padding of 16 separates one column from the next; the last column has nothing to its right
    // and gets 0.
    EXPECT_EQ(table->cellAt(1, 0).format().toTableCellFormat().rightPadding(), 16);
    EXPECT_EQ(table->cellAt(1, 1).format().toTableCellFormat().rightPadding(), 0);
    EXPECT_EQ(region.copyText(), grid.markdown());
    // The block start is where the first cell's text begins, while the region starts one position
    // earlier, at the boundary character Qt puts before that cell.
    EXPECT_EQ(region.start, rendering.blockStarts[1] - 1);

    // Headers alone make one header row.
    PreviewTable headersOnly{{cell(QStringLiteral("H"))}, {}};
    rendering = PreviewTextBuilder::render({PreviewNode::table(headersOnly, -1)}, builderStyle());
    ASSERT_EQ(rendering.copyRegions.size(), 1);
    EXPECT_EQ(qobject_cast<QTextTable *>(rendering.copyRegions[0].corners[0].frame.data())->rows(), 1);
}

TEST(PreviewTextBuilderTest, LongTablesAreWrittenAsTabAlignedRows)
{
    PreviewTable table;
    table.headers = {{PreviewSpan::plain(QStringLiteral("Key"))}, {PreviewSpan::plain(QStringLiteral("Value"))}};
    // One row over the limit, enough to switch from a real table to tabbed lines. Rows count from
    // 0, so the last one is numbered tableRowLimit itself.
    for (int row = 0; row < PreviewTextBuilder::tableRowLimit + 1; ++row)
        table.rows.append({{PreviewSpan::plain(QStringLiteral("k%1").arg(row))}, {PreviewSpan::plain(QString::number(row * 7))}});
    const PreviewRendering rendering = PreviewTextBuilder::render({PreviewNode::table(table, -1)}, builderStyle());
    ASSERT_EQ(rendering.copyRegions.size(), 1);
    const PreviewRenderingCopyRegion &region = rendering.copyRegions[0];
    EXPECT_EQ(region.copyText(), table.markdown());
    ASSERT_EQ(region.corners.size(), 2);
    // Here a corner spans a whole line, both values with the tab between them. The literals assume
    // a limit of 500, with 500 * 7 = 3500, and have to be changed along with it.
    EXPECT_EQ(builderText(rendering, region.corners[1].start, region.corners[1].end), QStringLiteral("k500\t3500"));
    const QTextBlock header = builderBlock(rendering, QStringLiteral("Key\tValue"));
    ASSERT_TRUE(header.isValid());
    // Bold may be set on the text or on the block's own character format; either passes.
    EXPECT_TRUE(QTextCursor(header).charFormat().font().bold() || header.charFormat().font().bold());
    // Every row's second cell starts at one tab stop.
    const QList<QTextOption::Tab> tabs = builderBlock(rendering, QStringLiteral("k3\t21")).blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 1);
    // A row near the end has the same stops as one near the start, so the columns stay aligned
    // down the whole table.
    EXPECT_EQ(builderBlock(rendering, QStringLiteral("k499\t3493")).blockFormat().tabPositions(), tabs);
    // Only the header's rule is a table.
    int tables = 0;
    // Looks exactly one level down, for tables inside the root's child frames; a table placed
    // directly under the root would not be counted.
    for (QTextFrame *frame : rendering.document->rootFrame()->childFrames()) {
        for (QTextFrame *inner : frame->childFrames())
            tables += qobject_cast<QTextTable *>(inner) ? 1 : 0;
    }
    EXPECT_EQ(tables, 1);
}

TEST(PreviewTextBuilderTest, AQuoteDimsItsParagraphsButNotItsCode)
{
    const PreviewRendering rendering = PreviewTextBuilder::render(
        {PreviewNode::quote({builderParagraph(QStringLiteral("quoted")), PreviewNode::code(QStringLiteral("kept"), std::nullopt, -1)},
                            -1)},
        builderStyle());
    rendering.document->setTextWidth(600);
    EXPECT_NEAR(builderFormatAt(rendering, builderFind(rendering, QStringLiteral("quoted"))).foreground().color().alphaF(),
                0.66, 0.01);
    // Compared with the theme's full foreground colour, so any dimming inherited from the quote
    // would fail here.
    EXPECT_EQ(builderFormatAt(rendering, builderFind(rendering, QStringLiteral("kept"))).foreground().color(),
              Theme::defaultLight().foreground);
    // The code sits flush with the quote's text: no indent of its own inside the quote.
    QAbstractTextDocumentLayout *layout = rendering.document->documentLayout();
    const QRectF quoted = layout->blockBoundingRect(builderBlock(rendering, QStringLiteral("quoted")));
    ASSERT_EQ(rendering.copyRegions.size(), 1);
    const QRectF code = PreviewRenderingFrame::drawnRect(layout, rendering.copyRegions[0].corners[0].frame);
    EXPECT_NEAR(code.left(), quoted.left(), 0.5);
    // The quoted text sits 13 in from the document's left edge, and the code block's drawn edge
    // has to share that line.
    EXPECT_NEAR(quoted.left(), 13, 0.5);
    // Blocks inside a quote are 10 apart instead of the 14 used at the top level; the 3 is again
    // the paragraph's own line spacing.
    EXPECT_NEAR(code.top() - quoted.bottom(), 3 + 10, 0.5);
}

TEST(PreviewTextBuilderTest, NestingPastEightLevelsIsCut)
{
    // Builds from the inside out: the first pass wraps "deep" together with the highest-numbered
    // label, and the last adds level1 as the outermost. With 9 levels, level9 and "deep" share the
    // innermost quote.
    const auto nested = [](int levels) {
        PreviewNode node = builderParagraph(QStringLiteral("deep"));
        for (int i = 0; i < levels; ++i)
            node = PreviewNode::quote({builderParagraph(QStringLiteral("level%1").arg(levels - i)), node}, -1);
        return node;
    };
    PreviewRendering rendering = PreviewTextBuilder::render({nested(8)}, builderStyle());
    EXPECT_GE(builderFind(rendering, QStringLiteral("deep")), 0);
    // The ninth quote's contents are dropped whole, so its label goes with "deep", while level8,
    // one quote further out, remains.
    rendering = PreviewTextBuilder::render({nested(9)}, builderStyle());
    EXPECT_LT(builderFind(rendering, QStringLiteral("deep")), 0);
    EXPECT_GE(builderFind(rendering, QStringLiteral("level8")), 0);
    EXPECT_LT(builderFind(rendering, QStringLiteral("level9")), 0);

    // A list's items stay when their children are cut.
    PreviewNode list = builderParagraph(QStringLiteral("leaf"));
    // Numbered like the quotes, with item1 outermost and item12 next to the leaf. The ninth list
    // still writes its own item, and its children are cut, which makes item10 the first to go.
    for (int i = 0; i < 12; ++i)
        list = PreviewNode::list({false, 1, {builderItem(QStringLiteral("item%1").arg(12 - i), std::nullopt, {list})}}, -1);
    rendering = PreviewTextBuilder::render({list}, builderStyle());
    EXPECT_GE(builderFind(rendering, QStringLiteral("item9")), 0);
    EXPECT_LT(builderFind(rendering, QStringLiteral("item10")), 0);
}

TEST(PreviewTextBuilderTest, FiguresShrinkToTheColumnAndNeverGrow)
{
    PreviewFigure wide;
    wide.width = 800;
    wide.height = 400;
    PreviewFigure narrow;
    narrow.width = 200;
    narrow.height = 100;
    const PreviewRendering rendering = PreviewTextBuilder::render(
        {PreviewNode::figure(wide, -1), PreviewNode::figure(narrow, -1)}, builderStyle());
    ASSERT_EQ(rendering.figures.size(), 2);
    // A figure takes one character in the document, an object replacement character, and that
    // character is also where its block starts.
    EXPECT_EQ(rendering.blockStarts, (QList<int>{rendering.figures[0].position, rendering.figures[1].position}));
    EXPECT_EQ(rendering.document->characterAt(rendering.figures[0].position), QChar::ObjectReplacementCharacter);
    rendering.document->setTextWidth(500);
    // Lays out the block first so that its line exists. The object is the only thing on the line,
    // so the line's natural width is the width the figure was given.
    const auto objectWidth = [&](int position) {
        const QTextBlock block = rendering.document->findBlock(position);
        rendering.document->documentLayout()->blockBoundingRect(block);
        return block.layout()->lineAt(0).naturalTextWidth();
    };
    EXPECT_NEAR(objectWidth(rendering.figures[0].position), 500, 0.5);
    EXPECT_NEAR(objectWidth(rendering.figures[1].position), 200, 0.5);
    // Width and height shrink by the same factor: 500 / 800 = 0.625, and 400 * 0.625 = 250.
    EXPECT_EQ(PreviewRenderingFigureObject::fitted(wide, 500), QSizeF(500, 250));
    EXPECT_EQ(PreviewRenderingFigureObject::fitted(narrow, 500), QSizeF(200, 100));
    PreviewFigure flat;
    flat.width = 0;
    flat.height = 50;
    // A figure without width has no ratio to scale by and falls back to 1 by 1 instead of an empty
    // size.
    EXPECT_EQ(PreviewRenderingFigureObject::fitted(flat, 500), QSizeF(1, 1));
}

TEST(PreviewTextBuilderTest, LinksBecomeAnchorsOnlyWhenTheyResolve)
{
    PreviewSpan web = PreviewSpan::plain(QStringLiteral("web"));
    web.link = QStringLiteral("https://example.com/a");
    PreviewSpan fragment = PreviewSpan::plain(QStringLiteral("fragment"));
    // A bare fragment has no document to resolve against, so its text must be written without an
    // anchor.
    fragment.link = QStringLiteral("#top");
    PreviewSpan huge = PreviewSpan::plain(QStringLiteral("huge"));
    // About a million characters, to show that a long address is neither rejected nor shortened:
    // the 20 characters of the prefix plus 1 << 20 must all come back.
    huge.link = QStringLiteral("https://example.com/") + QString(1 << 20, u'a');
    const PreviewRendering rendering =
        PreviewTextBuilder::render({PreviewNode::paragraph({web, fragment, huge}, -1)}, builderStyle());
    const QTextCharFormat webFormat = builderFormatAt(rendering, builderFind(rendering, QStringLiteral("web")));
    EXPECT_TRUE(webFormat.isAnchor());
    EXPECT_EQ(webFormat.anchorHref(), QStringLiteral("https://example.com/a"));
    EXPECT_EQ(webFormat.foreground().color(), Theme::defaultLight().color(TokenKind::keyword));
    EXPECT_FALSE(builderFormatAt(rendering, builderFind(rendering, QStringLiteral("fragment"))).isAnchor());
    EXPECT_EQ(builderFormatAt(rendering, builderFind(rendering, QStringLiteral("huge"))).anchorHref().size(), (1 << 20) + 20);
}

TEST(PreviewTextBuilderTest, ManyBlocksAndRulesKeepTheirStartsInOrder)
{
    QList<PreviewNode> nodes;
    // Every hundredth node is a rule, at 99, 199 and so on up to 9999, so plain blocks and rules
    // alternate in their effect on positions.
    for (int i = 0; i < 10000; ++i)
        nodes.append(i % 100 == 99 ? PreviewNode::rule(-1) : builderParagraph(QStringLiteral("block %1").arg(i)));
    const PreviewRendering rendering = PreviewTextBuilder::render(nodes, builderStyle());
    ASSERT_EQ(rendering.blockStarts.size(), 10000);
    // Strictly increasing this time, since every node here writes something. The assertion stops
    // at the first bad pair rather than reporting thousands.
    for (qsizetype i = 1; i < rendering.blockStarts.size(); ++i)
        ASSERT_LT(rendering.blockStarts[i - 1], rendering.blockStarts[i]) << i;
    // Index 9998 is the last paragraph, just before the final rule, so an offset that built up
    // along the way would show here.
    EXPECT_EQ(rendering.document->findBlock(rendering.blockStarts[9998]).text(), QStringLiteral("block 9998"));
}

} // namespace
