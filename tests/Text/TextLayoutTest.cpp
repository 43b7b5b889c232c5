/*
 * Checks how a text layout turns offsets into rows, carets and points and back, and how it follows
 * edits, wrapping, attributes and preedit text. Each test builds a storage and one or more layouts
 * on it; edits go to the storage, and the layout is then asked for the result. Two helpers serve
 * several tests: one sends offsets to a caret and back, the other walks the rows from top to
 * bottom. Expected sizes come from the line height, the space width or a second layout holding a
 * single line, so they do not depend on which fixed font the system gives.
 */
#include "Text/TextLayout.h"

#include "Text/TextAttributes.h"
#include "Text/TextStorage.h"
#include "TestFont.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

// Every offset of the text (or every `step`-th) maps to a caret position that maps back to it.
void expectRoundTrips(const TextLayout &layout, qsizetype step = 1)
{
    const TextStorage &storage = *layout.storage();
    // The end of the text is a caret position too, so the loop includes the length itself.
    for (qsizetype offset = 0; offset <= storage.length(); offset += step) {
        // The middle of a surrogate pair is no caret position.
        if (storage.characterAt(offset).isLowSurrogate())
            continue;
        // The point lies just right of the caret and at half the row's height, so rounding takes
        // it neither to the next offset nor to a neighbouring row.
        const QRectF caret = layout.caretRect(offset);
        const QPointF point(caret.left() + 0.1, caret.center().y());
        EXPECT_EQ(layout.offsetForPoint(point), offset) << "offset " << offset << " at " << caret.left() << ","
                                                        << caret.top();
    }
}

// The fragments of the whole text follow each other without gaps and end at the text's end.
void expectFragmentsCoverText(const TextLayout &layout)
{
    qsizetype next = 0;
    qreal nextTop = 0;
    // A width of ten is enough: rows are picked by their height, and each is reported with its
    // whole range.
    layout.enumerateLineFragments(QRectF(0, 0, 10, layout.usedSize().height()), [&](const TextLayout::LineFragment &f) {
        EXPECT_EQ(f.range.location, next);
        EXPECT_DOUBLE_EQ(f.rect.top(), nextTop);
        next = f.range.end();
        nextTop = f.rect.bottom();
        return true;
    });
    // Both values start at zero, so an enumeration that reports no rows fails here for a text that
    // has characters.
    EXPECT_EQ(next, layout.storage()->length());
    EXPECT_DOUBLE_EQ(nextTop, layout.usedSize().height());
}

// The unit is 27 UTF-16 units long with the pair at 11 and 12, so a length that leaves a remainder
// of 12 would cut the pair in two. The lengths used here, 60000 and 2000000, leave 6 and 2.
QString longLine(qsizetype length)
{
    // Words, punctuation and astral characters, so that piece boundaries have choices to make
    // and pairs to respect.
    const QString unit = QStringLiteral("alpha,beta \U0001F600gamma;delta{} ");
    QString text;
    while (text.size() < length)
        text += unit;
    return text.left(length);
}

TEST(TextLayoutTest, UnwrappedRowsAreOnePerLineWithoutLayingOut)
{
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    TextStorage storage(text);
    TextLayout layout(&storage);
    layout.setFont(testFont());
    // Each of the 100000 lines ends with a break, so an empty line follows them and takes the
    // extra row.
    EXPECT_EQ(layout.rowCount(), 100001);
    EXPECT_DOUBLE_EQ(layout.usedSize().height(), 100001 * layout.lineHeight());
    EXPECT_DOUBLE_EQ(layout.lineHeight(), TextLayout::defaultLineHeight(testFont()));
    const TextLayout::LineFragment fragment = layout.lineFragmentForOffset(storage.lineStart(70000) + 3);
    EXPECT_EQ(fragment.range, (TextRange{storage.lineStart(70000), 11}));
    EXPECT_DOUBLE_EQ(fragment.rect.top(), 70000 * layout.lineHeight());
}

// A text that arrives whole is read a block of lines at a time; its longest line sets the width
// wherever it lies: before, on or after a block's edge, or last, without a line break after it.
TEST(TextLayoutTest, ALongTextThatArrivesWholeIsAsWideAsItsLongestLine)
{
    const qsizetype lines = 9000;
    for (const qsizetype longest : {qsizetype(0), qsizetype(4095), qsizetype(4096), qsizetype(8192), lines - 1}) {
        SCOPED_TRACE(longest);
        QString text;
        for (qsizetype line = 0; line < lines; ++line) {
            // The other lines have 1 to 7 characters, so a width of 60 can come only from the
            // longest one.
            text += QString(line == longest ? 60 : 1 + line % 7, u'm');
            if (line + 1 < lines)
                text += u'\n';
        }
        // The layout already follows a short text, so the long one reaches it as a change that
        // replaces everything.
        TextStorage storage(QStringLiteral("before"));
        TextLayout layout(&storage);
        layout.setFont(testFont());
        storage.setString(text);

        TextStorage widest(QString(60, u'm'));
        TextLayout alone(&widest);
        alone.setFont(testFont());
        EXPECT_DOUBLE_EQ(layout.usedSize().width(), alone.usedSize().width());
        EXPECT_EQ(layout.rowCount(), lines);
        // A row's range holds its line break.
        const qsizetype withBreak = 60 + (longest + 1 < lines ? 1 : 0);
        EXPECT_EQ(layout.lineFragmentForOffset(storage.lineStart(longest)).range, (TextRange{storage.lineStart(longest), withBreak}));
    }
}

// Past half a million lines the lines are read in parts side by side: the longest short line
// sets the width from whichever part holds it, and every long line is cut into its pieces.
TEST(TextLayoutTest, ATextOfManyLinesReadInPartsKeepsItsLongestAndItsLongLines)
{
    const qsizetype lines = 600'000;
    const qsizetype longLength = TextLayout::longParagraphLength + 4000;
    // The first two values lie on either side of the middle of the 600000 lines; the third is the
    // line without a break.
    for (const qsizetype longest : {qsizetype(299'999), qsizetype(300'000), lines - 1}) {
        SCOPED_TRACE(longest);
        const std::array<qsizetype, 2> longLines{100, 500'000};
        QString text;
        for (qsizetype line = 0; line < lines; ++line) {
            const bool isLong = std::ranges::find(longLines, line) != longLines.end();
            text += QString(isLong ? longLength : line == longest ? 90 : 1 + line % 7, u'm');
            if (line + 1 < lines)
                text += u'\n';
        }
        TextStorage storage(QStringLiteral("before"));
        TextLayout layout(&storage);
        layout.setFont(testFont());
        // The rounds depend on their order: the text arrives in the first and stays for the
        // second, where turning wrapping on and off must lead back to the same rows and width.
        for (const bool rebuilt : {false, true}) {
            SCOPED_TRACE(rebuilt ? "wrapped and unwrapped again" : "arrived");
            if (rebuilt) {
                layout.setWrapsLines(true);
                layout.setWrapsLines(false);
            } else {
                storage.setString(text);
            }
            TextStorage widest(QString(90, u'm'));
            TextLayout alone(&widest);
            TextStorage longOne(QString(longLength, u'm'));
            TextLayout longAlone(&longOne);
            for (TextLayout *reference : {&alone, &longAlone})
                reference->setFont(testFont());
            // The widest row may be a short line or a piece of a long one, so the larger of the
            // two references is expected.
            EXPECT_DOUBLE_EQ(layout.usedSize().width(), std::max(alone.usedSize().width(), longAlone.usedSize().width()));
            EXPECT_GT(longAlone.rowCount(), 1);
            // The 599998 short lines take one row each, and each of the two long ones takes as
            // many as it does alone.
            EXPECT_EQ(layout.rowCount(), lines - 2 + 2 * longAlone.rowCount());
            // A first row shorter than its line shows that the line was cut.
            for (const qsizetype line : longLines)
                EXPECT_LT(layout.lineFragmentForOffset(storage.lineStart(line)).range.length, longLength);
        }
    }
}

TEST(TextLayoutTest, OffsetsRoundTripThroughPoints)
{
    // The text has a tab, a surrogate pair, an empty line and a last line without a break. Several
    // lines are longer than the nine columns set below, so the wrapped round meets rows that
    // continue.
    const QString text = QStringLiteral("int main()\n{\n\treturn 0; // \U0001F600 done\n}\n\nlast line with words");
    for (const bool wraps : {false, true}) {
        SCOPED_TRACE(wraps ? "wrapped" : "unwrapped");
        TextStorage storage(text);
        TextLayout layout(&storage);
        layout.setFont(testFont());
        layout.setWrapsLines(wraps);
        layout.setContainerWidth(layout.spaceWidth() * 9);
        expectRoundTrips(layout);
        expectFragmentsCoverText(layout);
    }
}

TEST(TextLayoutTest, WrappingGivesSeveralFragmentsAndKeepsCaretOnRowAtItsEnd)
{
    TextStorage storage(QStringLiteral("aaaa bbbb cccc dddd\nx"));
    TextLayout layout(&storage);
    layout.setFont(testFont());
    layout.setWrapsLines(true);
    // Ten and a half columns hold "aaaa bbbb " but not the next word. The second row is "cccc
    // dddd" with its break, ten characters again, and "x" makes the third.
    layout.setContainerWidth(layout.spaceWidth() * 10.5);
    QList<TextRange> rows;
    layout.enumerateLineFragments(TextRange{0, 20}, [&](const TextLayout::LineFragment &f) {
        rows.append(f.range);
        return true;
    });
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (TextRange{0, 10}));
    EXPECT_EQ(rows[1], (TextRange{10, 10}));
    // Clicking far right of the first row leaves the caret on that row, before its last space.
    const qsizetype offset = layout.offsetForPoint(QPointF(1000, layout.lineHeight() / 2));
    // Offset 10 is already the start of the second row, so 9 is the last offset that keeps the
    // caret on the first.
    EXPECT_EQ(offset, 9);
    EXPECT_EQ(layout.rowCount(), 3);
}

TEST(TextLayoutTest, LongLineIsLaidOutInPiecesThatNeverSplitPairs)
{
    const QString line = longLine(60000);
    TextStorage storage(QStringLiteral("before\n") + line + QStringLiteral("\nafter"));
    TextLayout layout(&storage);
    layout.setFont(testFont());
    // Unwrapped, the line still takes several rows, one per piece.
    EXPECT_GT(layout.rowCount(), 3 + 60000 / 8192);
    qsizetype next = 0;
    layout.enumerateLineFragments(QRectF(0, 0, 10, layout.usedSize().height()), [&](const TextLayout::LineFragment &f) {
        EXPECT_EQ(f.range.location, next);
        // A row that began with the second half of a pair would mean that a piece boundary had
        // split it.
        EXPECT_FALSE(storage.characterAt(f.range.location).isLowSurrogate()) << f.range.location;
        EXPECT_LE(f.range.length, TextLayout::longParagraphLength);
        next = f.range.end();
        return true;
    });
    EXPECT_EQ(next, storage.length());
    // About sixty offsets are tried. As 997 shares no factor with the unit's 27, they fall on
    // different places within the repeated words.
    expectRoundTrips(layout, 997);

    // An edit in the middle of the line changes one piece; the rest keeps following on.
    const qsizetype middle = 7 + 30000;
    // The 7 in the offset is the length of "before" and its break, so the edit lands 30000
    // characters into the long line.
    ASSERT_TRUE(storage.replaceCharacters(TextRange{middle, 0}, QStringLiteral("INSERTED")).has_value());
    expectFragmentsCoverText(layout);
    // Removes offsets 25007 up to 37007, the inserted word among them, and leaves 48008 characters
    // in the line.
    ASSERT_TRUE(storage.replaceCharacters(TextRange{middle - 5000, 12000}, QString()).has_value());
    expectFragmentsCoverText(layout);
    expectRoundTrips(layout, 499);
}

TEST(TextLayoutTest, WrappedLongLineOnlyLaysOutWhatIsAsked)
{
    TextStorage storage(longLine(2'000'000));
    TextLayout layout(&storage);
    layout.setFont(testFont());
    layout.setWrapsLines(true);
    layout.setContainerWidth(600);
    // Estimated from the length: about as many rows as the text needs at this width.
    const qreal rowsNeeded = 2'000'000 * layout.spaceWidth() / 600;
    EXPECT_NEAR(qreal(layout.rowCount()), rowsNeeded, rowsNeeded * 0.2);
    // The rect starts at half the used height, where an even spread of rows puts character
    // 1000000; the bound of 800000 leaves the same fifth of slack as the row count. Fewer than
    // 20000 characters must come back, so the answer is for the rect and not for the whole line.
    const QRectF middle(0, layout.usedSize().height() / 2, 600, 400);
    const TextRange seen = layout.characterRangeForRect(middle);
    EXPECT_GT(seen.location, 800'000);
    EXPECT_LT(seen.length, 20'000);
    // This step tries just ten offsets, spread over the two million characters.
    expectRoundTrips(layout, 200'003);
}

TEST(TextLayoutTest, EditsMoveRowsAndKeepOtherLinesExact)
{
    TextStorage storage(QStringLiteral("one\ntwo\nthree\nfour"));
    TextLayout layout(&storage);
    layout.setFont(testFont());
    // The rows are laid out before the spy is attached, so the signals it counts come from the
    // edits.
    layout.ensureLayout(QRectF(0, 0, 100, 1000));
    QSignalSpy moved(&layout, &TextLayout::rowsMoved);
    ASSERT_TRUE(storage.replaceCharacters(TextRange{4, 3}, QStringLiteral("2a\n2b")).has_value());
    // One line became two, so four rows are now five and "four" sits at row 4.
    EXPECT_EQ(layout.rowCount(), 5);
    ASSERT_EQ(moved.size(), 1);
    // Row 1 is the row of the edited line, "two".
    EXPECT_EQ(moved.first().first().value<qsizetype>(), 1);
    EXPECT_EQ(layout.lineFragmentForOffset(storage.string().indexOf(u"four")).range,
              (TextRange{storage.string().indexOf(u"four"), 4}));
    EXPECT_DOUBLE_EQ(layout.lineFragmentForOffset(storage.length()).rect.top(), 4 * layout.lineHeight());
    expectFragmentsCoverText(layout);

    // Typing inside one line moves nothing.
    moved.clear();
    ASSERT_TRUE(storage.replaceCharacters(TextRange{1, 0}, QStringLiteral("x")).has_value());
    EXPECT_EQ(moved.size(), 0);
    // The first line is now "oxne" with its break, five characters.
    EXPECT_EQ(layout.lineFragmentForOffset(0).range, (TextRange{0, 5}));
}

TEST(TextLayoutTest, TypingInAWrappedLineReportsOnlyTheRowsThatChange)
{
    TextStorage storage(QStringLiteral("aaaa bbbb cccc dddd eeee ffff gggg"));
    TextLayout layout(&storage);
    layout.setFont(testFont());
    layout.setWrapsLines(true);
    // Rows of ten characters with room for two more.
    layout.setContainerWidth(layout.spaceWidth() * 12.5);
    layout.ensureLayout(QRectF(0, 0, 100, 1000));
    // The rows start at offsets 0, 10, 20 and 30, and the last holds only "gggg".
    ASSERT_EQ(layout.rowCount(), 4);
    QSignalSpy changed(&layout, &TextLayout::rowsChanged);
    QSignalSpy moved(&layout, &TextLayout::rowsMoved);

    // The second row takes one more character without rewrapping.
    ASSERT_TRUE(storage.replaceCharacters(TextRange{12, 0}, QStringLiteral("x")).has_value());
    layout.ensureLayout(QRectF(0, 0, 100, 1000));
    // Row 1 goes from ten characters to eleven, which 12.5 columns still hold, so no word changes
    // its row.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).value<qsizetype>(), 1);
    EXPECT_EQ(changed.first().at(1).value<qsizetype>(), 1);
    EXPECT_EQ(moved.size(), 0);

    // Three more push a word down, and every row after it moves.
    changed.clear();
    ASSERT_TRUE(storage.replaceCharacters(TextRange{12, 0}, QStringLiteral("xxx")).has_value());
    layout.ensureLayout(QRectF(0, 0, 100, 1000));
    // Row 1 would now need 13 columns for "ccxxxxcc dddd", so "dddd" goes down to row 2 and pushes
    // "ffff" to row 3. The text still takes four rows, which makes the expected second value 3.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).value<qsizetype>(), 1);
    EXPECT_EQ(changed.first().at(1).value<qsizetype>(), layout.rowCount() - 1);
    expectFragmentsCoverText(layout);
}

TEST(TextLayoutTest, GeometryOfCharactersRangesAndRects)
{
    // The tab is at offset 2, "c" at 3, the break at 4, and "second" runs from 5 to 10.
    TextStorage storage(QStringLiteral("ab\tc\nsecond"));
    TextLayout layout(&storage);
    layout.setFont(testFont());
    layout.setTabInterval(100);
    const qreal space = layout.spaceWidth();
    // The tab runs to the stop at 100.
    EXPECT_NEAR(layout.caretRect(3).left(), 100, 0.01);
    // The two letters before the tab take two space widths in a fixed font, and the tab fills the
    // rest up to the stop.
    EXPECT_NEAR(layout.characterRect(2).width(), 100 - 2 * space, 0.5);
    // A line end is one space wide at the end of its row.
    const QRectF newline = layout.characterRect(4);
    EXPECT_NEAR(newline.width(), space, 0.01);
    // Offsets 1 to 7 run from "b" to the "c" of "second", so the box has to join both rows.
    const QRectF both = layout.boundingRect(TextRange{1, 7});
    EXPECT_DOUBLE_EQ(both.top(), 0);
    EXPECT_DOUBLE_EQ(both.height(), 2 * layout.lineHeight());
    // The rect touches only the second row and a small part of its width, yet the range is the
    // whole row.
    EXPECT_EQ(layout.characterRangeForRect(QRectF(0, layout.lineHeight() * 1.5, 10, 1)), (TextRange{5, 6}));
    qreal fraction = -1;
    // A point three quarters of the way into the first character still gives index 0, and the
    // fraction tells how far in it lies.
    EXPECT_EQ(layout.characterIndexForPoint(QPointF(space * 0.75, 1), &fraction), 0);
    EXPECT_NEAR(fraction, 0.75, 0.05);
    // The text ends with characters and not with a line break, so there is no extra row after it.
    EXPECT_TRUE(layout.extraLineFragmentRect().isNull());
}

TEST(TextLayoutTest, TemporaryAttributesBelongToOneLayoutAndFollowEdits)
{
    TextStorage storage(QStringLiteral("find me, find me"));
    TextLayout first(&storage);
    TextLayout second(&storage);
    // The range is the second "find". Offset 10 lies inside it, and the query must report the
    // whole run and not just that character.
    first.addTemporaryAttribute(TextAttributeKey::backgroundColor, QColor(Qt::yellow), TextRange{9, 4});
    TextRange effective;
    EXPECT_EQ(first.temporaryAttribute(TextAttributeKey::backgroundColor, 10, &effective).value<QColor>(),
              QColor(Qt::yellow));
    EXPECT_EQ(effective, (TextRange{9, 4}));
    EXPECT_FALSE(second.temporaryAttribute(TextAttributeKey::backgroundColor, 10).isValid());

    // Two characters put in front move the run from 9 to 11 without changing its length.
    ASSERT_TRUE(storage.replaceCharacters(TextRange{0, 0}, QStringLiteral(">>")).has_value());
    first.temporaryAttribute(TextAttributeKey::backgroundColor, 12, &effective);
    EXPECT_EQ(effective, (TextRange{11, 4}));
    first.removeTemporaryAttribute(TextAttributeKey::backgroundColor, TextRange{0, storage.length()});
    EXPECT_FALSE(first.temporaryAttribute(TextAttributeKey::backgroundColor, 12).isValid());
}

TEST(TextLayoutTest, DrawsColoursFromAttributesAndTemporaryBackgrounds)
{
    TextStorage storage(QStringLiteral("MMMM MMMM MMMM"));
    ASSERT_TRUE(storage.addAttribute(TextAttributeKey::backgroundColor, QColor(Qt::green), TextRange{0, 4}).has_value());
    ASSERT_TRUE(storage.addAttribute(TextAttributeKey::foregroundColor, QColor(Qt::red), TextRange{5, 4}).has_value());
    TextLayout layout(&storage);
    layout.setFont(testFont());
    // The three words test three sources of colour: a stored background, a stored foreground and a
    // background that belongs to the layout alone.
    layout.addTemporaryAttribute(TextAttributeKey::backgroundColor, QColor(Qt::blue), TextRange{10, 4});

    QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The background is painted first, since it would otherwise cover the glyphs.
    layout.drawBackground(painter, image.rect(), {});
    layout.drawGlyphs(painter, image.rect());
    painter.end();

    const qreal middle = layout.lineHeight() / 2;
    // One pixel right of the caret and one below the row's top is where the background is expected
    // to show, clear of the letter's strokes.
    EXPECT_EQ(image.pixelColor(QPoint(int(layout.caretRect(0).left()) + 1, 1)), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(QPoint(int(layout.caretRect(10).left()) + 1, 1)), QColor(Qt::blue));
    // Which pixels a letter covers depends on the font and its smoothing, so the second word is
    // scanned along the middle of the row until one pixel is clearly red.
    bool sawRed = false;
    for (int x = int(layout.caretRect(5).left()); x < int(layout.caretRect(9).left()); ++x) {
        const QColor pixel = image.pixelColor(QPoint(x, int(middle)));
        sawRed = sawRed || (pixel.red() > 150 && pixel.green() < 100 && pixel.blue() < 100);
    }
    EXPECT_TRUE(sawRed);
}

TEST(TextLayoutTest, PreeditIsShownWithoutEnteringTheText)
{
    TextStorage storage(QStringLiteral("ab"));
    TextLayout layout(&storage);
    layout.setFont(testFont());
    const qreal before = layout.caretRect(2).left();
    layout.setPreedit(1, QStringLiteral("xyz"));
    EXPECT_EQ(storage.string(), QStringLiteral("ab"));
    // Three composed characters shift the end of the text by about three space widths; asking for
    // more than two leaves room for rounding.
    EXPECT_GT(layout.caretRect(2).left(), before + 2 * layout.spaceWidth());
    // The caret of offset 1 lies behind the preedit text, where the caret after its third
    // character also is.
    EXPECT_NEAR(layout.preeditCaretRect(3).left(), layout.caretRect(1).left(), 0.01);
    // A position of -1 with an empty string takes the preedit text away, and the caret must return
    // to where it was.
    layout.setPreedit(-1, QString());
    EXPECT_NEAR(layout.caretRect(2).left(), before, 0.01);
}

} // namespace
