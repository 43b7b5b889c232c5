/*
 * Renders the viewport into an image and checks the pixels of the current line band, indent
 * guides, marks for invisible characters, wrap indicators and caret. A test opens a text, turns on
 * the drawing it needs, takes a frame and looks up pixels through rectangles of the layout,
 * converted to viewport pixels. Two tests compare rectangles of the layout with each other
 * instead, and the caret is painted straight into a small image. A frame is a picture of one
 * moment, so every change of selection or setting must come before it is taken.
 */
#include "Editor/CodeTextView.h"

#include "Text/TextAttributes.h"
#include "Text/TextLayout.h"
#include "Text/TextStorage.h"

#include "CodeTextViewTestSession.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// What the view paints, read back pixel by pixel. Each test turns on only the drawing it
// looks at, in the plain colours of the test theme.
class CodeTextViewDrawingTest : public ::testing::Test {
protected:
    // Replaces the session, so a view or layout reference kept from an earlier call is no longer
    // valid. The band and the guides are switched off here, and a test that needs one turns it on
    // after this call.
    void open(const QString &text, bool wraps = false, int width = 640)
    {
        session = std::make_unique<TestSession>(text);
        CodeTextView &view = *session->view;
        view.setTheme(TestSession::testTheme());
        view.applyTheme();
        view.setHighlightsCurrentLine(false);
        view.setShowsIndentGuides(false);
        view.setWrapsLines(wraps);
        session->show(width, 300);
    }

    // Needs open() first: until then there is no session to reach into.
    CodeTextView &view() { return *session->view; }
    QImage frame() { return TestSession::render(view().viewport()); }

    // A rectangle of the text (container coordinates) in the viewport's pixels.
    QRect inViewport(const QRectF &containerRect)
    {
        // Two steps: the container's origin moves the rectangle into the view, then
        // viewToViewport() takes off the scrolling. Rounding goes outwards, so a rectangle from
        // 10.4 to 17.6 covers pixels 10 to 17.
        const QRectF rect = containerRect.translated(view().textContainerOrigin());
        const QPointF topLeft = view().viewToViewport(rect.topLeft());
        return QRectF(topLeft, rect.size()).toAlignedRect();
    }
    QRect characterPixels(qsizetype offset) { return inViewport(view().textLayout()->characterRect(offset)); }

    // Each channel may be off by up to 7: against 255, a value of 248 still matches and 247 does
    // not. Colours of the test theme that are to be told apart must differ by more than that in
    // some channel.
    static bool isColour(QRgb pixel, const QColor &colour)
    {
        return std::abs(qRed(pixel) - colour.red()) < 8 && std::abs(qGreen(pixel) - colour.green()) < 8
               && std::abs(qBlue(pixel) - colour.blue()) < 8;
    }
    // Whether anything but the background shows in `region`.
    static bool marked(const QImage &image, const QRect &region)
    {
        // Clipped to the image, since a pixel outside it cannot be read. A region wholly outside
        // gives no pixels and counts as unmarked, so a test that expects no mark must make sure
        // its region is in view.
        const QRect inside = region.intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (!isColour(image.pixel(x, y), TestSession::testTheme().background))
                    return true;
        return false;
    }

    std::unique_ptr<TestSession> session;
};

TEST_F(CodeTextViewDrawingTest, CurrentLineBandFollowsAnEmptySelectionOnly)
{
    open(QStringLiteral("one\ntwo\nthree"));
    view().setHighlightsCurrentLine(true);
    const QColor band = TestSession::testTheme().currentLine;
    // Offset 5 is the "w" of "two" and offset 1 the "n" of "one"; they give the heights at which
    // the two lines are sampled.
    const int lineTwo = characterPixels(5).center().y();
    const int lineOne = characterPixels(1).center().y();
    const int right = view().viewport()->width() - 2;
    struct Row {
        TextRange selection;
        bool shown;
    };
    // The middle row selects two characters and must lose the band; the last one empties the
    // selection again and must get it back.
    for (const Row row : {Row{{5, 0}, true}, Row{{5, 2}, false}, Row{{6, 0}, true}}) {
        view().setSelectedRange(row.selection);
        const QImage image = frame();
        // From the left edge, the inset included, to the right edge.
        EXPECT_EQ(isColour(image.pixel(0, lineTwo), band), row.shown) << row.selection.length;
        EXPECT_EQ(isColour(image.pixel(right, lineTwo), band), row.shown) << row.selection.length;
        EXPECT_FALSE(isColour(image.pixel(right, lineOne), band));
    }
}

TEST_F(CodeTextViewDrawingTest, CurrentLineBandCoversEveryRowOfAWrappedLine)
{
    open(QStringLiteral("first\n") + QStringLiteral("wrapping words ").repeated(30) + QStringLiteral("\nlast"), true,
         300);
    view().setHighlightsCurrentLine(true);
    // Offset 20 is in the wrapped line, which starts at 6 and has 30 times 15 units. The caret
    // stands in one row, yet the rows above and below it need the band too.
    view().setSelectedRange(TextRange{20, 0});
    const QImage image = frame();
    int rows = 0;
    view().textLayout()->enumerateLineFragments(TextRange{6, 15 * 30}, [&](const TextLayout::LineFragment &row) {
        const QRect pixels = inViewport(row.rect);
        // Rows that reach below the image were not painted and are passed over; returning true
        // carries on with the next one.
        if (pixels.bottom() < image.height()) {
            EXPECT_TRUE(isColour(image.pixel(image.width() - 2, pixels.center().y()), TestSession::testTheme().currentLine));
            ++rows;
        }
        return true;
    });
    // Makes sure that several rows were really looked at, as the checks inside the callback pass
    // if none is.
    EXPECT_GE(rows, 3);
    EXPECT_FALSE(isColour(image.pixel(image.width() - 2, characterPixels(0).center().y()),
                          TestSession::testTheme().currentLine));
}

TEST_F(CodeTextViewDrawingTest, CurrentLineBandSpansTheVisibleWidthWhenScrolledSideways)
{
    open(QStringLiteral("x").repeated(400) + QStringLiteral("\nshort"));
    view().setHighlightsCurrentLine(true);
    view().setSelectedRange(TextRange{300, 0});
    view().scrollRangeToVisible(TextRange{300, 0});
    // Without real scrolling the test would show nothing new, so it stops here if the view has
    // stayed near the left edge.
    ASSERT_GT(view().visibleRect().left(), 100);
    const QImage image = frame();
    // One pixel below the row's top is above the strokes of the small "x", so the text does not
    // hide the band.
    const int y = characterPixels(300).top() + 1;
    EXPECT_TRUE(isColour(image.pixel(1, y), TestSession::testTheme().currentLine));
    EXPECT_TRUE(isColour(image.pixel(image.width() - 2, y), TestSession::testTheme().currentLine));
}

TEST_F(CodeTextViewDrawingTest, IndentGuidesStandAtEveryWholeLevel)
{
    struct Row {
        QString indentation;
        std::set<int> columns;
        qreal fontSize = 11;
        int indentWidth = 4;
    };
    // Guides stand at whole multiples of the indent width within the indentation. With a width of
    // 4, a tab and two spaces reach column 6 and give one guide at 4; two spaces and a tab end on
    // the tab stop at 4; three spaces reach no level.
    const Row rows[] = {
        {QStringLiteral("        "), {4, 8}},
        {QStringLiteral("\t  "), {4}},
        {QStringLiteral("   "), {}},
        {QStringLiteral("  \t"), {4}},
        {QStringLiteral("\t\t"), {4, 8}, 11, 4},
        {QStringLiteral("      "), {2, 4, 6}, 11, 2},
        // A level one point wide or less: no guides at all.
        {QStringLiteral("    "), {}, 1, 1},
    };
    for (const Row &row : rows) {
        open(QStringLiteral("top\n") + row.indentation + QStringLiteral("_\n\nend"));
        view().setFont(TestSession::font(row.fontSize));
        view().setIndentWidth(row.indentWidth);
        // Comes after the font, because the tab interval is counted in the width of that font's
        // characters.
        view().setTabInterval(row.indentWidth * view().characterWidth());
        view().setShowsIndentGuides(true);
        const QImage image = frame();
        const QColor guide = TestSession::testTheme().indentGuide;
        // "top" and its line feed take four units, so offset 4 is the first character of the
        // indentation.
        const QRect line = characterPixels(4);
        std::set<int> found;
        // Counts a guide where its colour begins, so one that is several pixels wide is found
        // once. The distance from the text's origin is rounded to columns: 37 pixels at 9 a
        // character is 4.1, column 4.
        for (int x = 0; x < image.width(); ++x) {
            if (isColour(image.pixel(x, line.top() + 1), guide) && !isColour(image.pixel(x - 1, line.top() + 1), guide))
                found.insert(int(std::lround((x - view().textContainerOrigin().x()) / view().characterWidth())));
        }
        EXPECT_EQ(found, row.columns) << row.indentation.toStdString();
        // Nothing on the lines without indentation, the empty one included.
        for (const qsizetype offset : {qsizetype(0), 4 + row.indentation.size() + 2}) {
            // The second offset passes the "_" and its line feed and lands on the line feed of the
            // empty line.
            const int y = characterPixels(offset).top() + 1;
            for (int x = 0; x < image.width(); ++x)
                ASSERT_FALSE(isColour(image.pixel(x, y), guide)) << offset;
        }
    }
}

TEST_F(CodeTextViewDrawingTest, InvisibleMarksShowOnSpacesTabsAndLineFeedsOnly)
{
    open(QStringLiteral("a b\tc\u00A0d\re\n"));
    // Taken before the marks are turned on; comparing the two frames shows a mark whatever its
    // shape or colour.
    const QImage plain = frame();
    view().setShowsInvisibles(true);
    const QImage marks = frame();
    struct Row {
        qsizetype offset;
        bool shows;
    };
    // The no-break space at 5 and the carriage return at 7 must look the same in both frames, as
    // must the letter at 0.
    for (const Row row : {Row{1, true}, Row{3, true}, Row{9, true}, Row{5, false}, Row{7, false}, Row{0, false}}) {
        // A pixel is left out on each side, so that a neighbour's mark touching the edge does not
        // count.
        const QRect pixels = characterPixels(row.offset).adjusted(1, 0, -1, 0);
        EXPECT_EQ(plain.copy(pixels) != marks.copy(pixels), row.shows) << row.offset;
    }
}

// Marks are placed from rectangles measured a row at a time; they must be the rectangles
// measured one character at a time, across wrapped rows and line ends.
TEST_F(CodeTextViewDrawingTest, MarksArePlacedAtEachCharactersOwnRectangle)
{
    open(QStringLiteral("  lead\tand  wrapped words ").repeated(12) + QStringLiteral("\n\t x \n"), true, 300);
    const TextLayout &layout = *view().textLayout();
    const qsizetype length = session->storage.length();
    qsizetype visited = 0;
    // Starting at offset 3, inside "lead", makes the first row begin part of the way along, where
    // its rectangles cannot be counted from the row's left edge.
    layout.enumerateCharacterRects(
        TextRange{3, length - 3}, [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; },
        [&](qsizetype offset, QChar c, const QRectF &rect) {
            EXPECT_EQ(c, session->storage.characterAt(offset));
            EXPECT_EQ(rect, layout.characterRect(offset)) << offset;
            ++visited;
        });
    const QString text = session->storage.string().mid(3);
    // The callback may not skip a wanted character: the number of calls must equal the spaces,
    // tabs and line feeds from offset 3 on.
    EXPECT_EQ(visited, text.count(u' ') + text.count(u'\t') + text.count(u'\n'));
}

// Rows of plain ASCII in a font whose glyphs share one advance are measured by steps; every
// other row one character at a time. Either way each rectangle is the one measured alone.
TEST_F(CodeTextViewDrawingTest, MarksStandAtTheMeasuredRectangleInEveryKindOfText)
{
    // Each line is a case of its own: plain ASCII with tabs, accents and wide characters,
    // right-to-left words inside and at the start of a line, a run in another font, and pairs that
    // may be kerned or joined.
    const QString text = QStringLiteral("    plain ascii, with  spaces\tand\ttabs \n"
                                        "caf\u00E9 na\u00EFve \u2192 arrow \u4E2D\u6587 wide\n"
                                        "mixed \u05E9\u05DC\u05D5\u05DD world , again\n"
                                        "\u05E2\u05D1\u05E8\u05D9\u05EA first then latin words\n"
                                        "bold run here and plain again\n"
                                        "AV To Wa fi ffi kerned pairs\n");
    struct Row {
        QFont font;
        bool wraps;
    };
    QFont proportional(QStringLiteral("DejaVu Sans"));
    proportional.setPointSize(11);
    // The fixed-width font is tried without and with wrapping; the proportional one has no shared
    // advance.
    for (const Row &row : {Row{TestSession::font(), false}, Row{TestSession::font(), true}, Row{proportional, false}}) {
        open(text, row.wraps, 260);
        view().setFont(row.font);
        const qsizetype bold = text.indexOf(QStringLiteral("run here"));
        QFont boldFont = row.font;
        boldFont.setBold(true);
        // The range is the eight units of "run here", so that line mixes two fonts.
        ASSERT_TRUE(session->storage.addAttribute(TextAttributeKey::font, QVariant::fromValue(boldFont), TextRange{bold, 8}));
        const TextLayout &layout = *view().textLayout();
        qsizetype visited = 0;
        layout.enumerateCharacterRects(
            TextRange{0, session->storage.length()}, [](QChar) { return true; },
            [&](qsizetype offset, QChar, const QRectF &rect) {
                // Exactly: a mark a rounding away lands on another pixel now and then.
                const QRectF alone = layout.characterRect(offset);
                // Numbers are compared one by one because QRectF's own == allows a small
                // difference.
                EXPECT_TRUE(rect.x() == alone.x() && rect.width() == alone.width() && rect.y() == alone.y())
                    << offset << " wraps " << row.wraps;
                ++visited;
            });
        EXPECT_EQ(visited, session->storage.length());
    }
}

TEST_F(CodeTextViewDrawingTest, WrapIndicatorsEndEveryRowThatContinuesBelow)
{
    const QString words = QStringLiteral("wrap me ").repeated(20);
    open(words + QStringLiteral("\n") + words, true, 260);
    view().setShowsWrapIndicators(true);
    const QImage image = frame();
    const qsizetype length = session->storage.length();
    QList<TextLayout::LineFragment> rows;
    // The visible rectangle is in view coordinates; taking off the origin turns it into the
    // container's, which the layout expects.
    view().textLayout()->enumerateLineFragments(view().visibleRect().translated(-view().textContainerOrigin()),
                                                [&](const TextLayout::LineFragment &row) {
                                                    rows.append(row);
                                                    return true;
                                                });
    ASSERT_GE(rows.size(), 6);
    int marks = 0;
    for (const TextLayout::LineFragment &row : rows) {
        // A row continues when the text goes on after it and its last character is not a line
        // feed.
        const bool continues = row.range.end() < length && session->storage.characterAt(row.range.end() - 1) != u'\n';
        const QRect right = inViewport(row.usedRect);
        // Starts one pixel past the used part of the row: if that ends at 199 in an image 260
        // wide, pixels 200 to 259 are searched.
        const QRect after(right.right() + 1, right.top(), image.width() - right.right() - 1, right.height());
        EXPECT_EQ(marked(image, after), continues) << row.range.location;
        marks += continues ? 1 : 0;
    }
    // Each of the two lines has one last row without an indicator, so both must fit into the frame
    // for this count to hold.
    EXPECT_EQ(marks, rows.size() - 2);
}

TEST_F(CodeTextViewDrawingTest, WrapIndicatorOfAFullRowStaysInsideTheContainer)
{
    open(QStringLiteral("x").repeated(300), true, 260);
    view().setShowsWrapIndicators(true);
    const QImage image = frame();
    const int containerRight = int(std::ceil(view().textContainerOrigin().x() + view().textLayout()->containerWidth()));
    // The whole row's rectangle is used here, not the part its text takes, as 300 letters without
    // a break fill the row.
    const QRect firstRow = inViewport(view().textLayout()->lineFragmentForOffset(0).rect);
    EXPECT_TRUE(marked(image, QRect(containerRight - 12, firstRow.top(), 12, firstRow.height())));
    EXPECT_FALSE(marked(image, QRect(containerRight + 1, 0, image.width(), image.height())));
}

TEST_F(CodeTextViewDrawingTest, CaretMovesIntoVirtualSpace)
{
    open(QStringLiteral("abc"));
    struct Row {
        int virtualColumns;
        bool turnedOn;
        int expectedX;
    };
    const qreal column = view().characterWidth();
    // An expected x of -1 stands for no caret at all, as when it is in the off half of its
    // blinking.
    for (const Row row : {Row{0, true, 10}, Row{3, true, int(10 + 3 * column)}, Row{3, false, -1}}) {
        view().setVirtualColumns(row.virtualColumns);
        QImage image(200, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter ends with this block, before the pixels are read.
            QPainter painter(&image);
            view().drawInsertionPoint(painter, QRectF(10, 0, 1, 16), Qt::red, row.turnedOn);
        }
        std::set<int> drawn;
        for (int x = 0; x < image.width(); ++x)
            if (isColour(image.pixel(x, 8), Qt::red))
                drawn.insert(x);
        // The whole set of coloured columns is compared, so a caret that is too wide, or is also
        // drawn at its old place, fails as well.
        EXPECT_EQ(drawn, row.expectedX < 0 ? std::set<int>{} : std::set<int>{row.expectedX}) << row.virtualColumns;
    }
}

} // namespace
