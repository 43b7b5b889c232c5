/*
 * Opens a text in a shown test session and checks the line-number gutter beside it through its
 * width, its answers about positions, simulated clicks and the pixels it paints. A test calls open
 * first, since gutter and row reach through the session it creates. row works out where a line
 * lies from the text layout, independently of the gutter, and count then looks for a theme colour
 * in that part of a rendered image. Two tests also build a bare GutterView, to pin down what it
 * does without a session.
 */
#include "Editor/GutterView.h"

#include "Text/TextLayout.h"

#include "CodeTextViewTestSession.h"

#include <QFontMetricsF>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class GutterViewTest : public ::testing::Test {
protected:
    // A second call in one test destroys the previous session, so a reference taken from gutter()
    // before it must be fetched again.
    void open(const QString &text)
    {
        session = std::make_unique<TestSession>(text);
        session->gutter->setTheme(TestSession::testTheme());
        session->show();
    }

    GutterView &gutter() { return *session->gutter; }

    // Line `line`'s row in the gutter's coordinates.
    QRectF row(qint64 line)
    {
        // lineStart takes a zero-based index, hence line - 1. The inset is added and the scrolled
        // distance taken off: with an inset of 5, a fragment at y 300 and a visible top of 280,
        // the row is at 25.
        const CodeTextView &view = *session->view;
        const QRectF rect = view.textLayout()->lineFragmentForOffset(session->storage.lineStart(line - 1)).rect;
        return rect.translated(0, view.textContainerInset().height() - view.visibleRect().top());
    }

    static int count(const QImage &image, const QRect &region, const QColor &colour)
    {
        // A channel may be up to 39 off, so softened edges still count; colours a test tells apart
        // must differ by 40 or more in some channel. A region wholly outside the image counts 0.
        int found = 0;
        const QRect inside = region.intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                found += std::abs(qRed(pixel) - colour.red()) < 40 && std::abs(qGreen(pixel) - colour.green()) < 40
                         && std::abs(qBlue(pixel) - colour.blue()) < 40;
            }
        return found;
    }

    std::unique_ptr<TestSession> session;
};

TEST_F(GutterViewTest, WidthMakesRoomForTheDigitsOfTheLineCount)
{
    open({});
    const QFontMetricsF metrics(gutter().font());
    auto widthFor = [&](int digits) { return std::ceil(metrics.horizontalAdvance(QString(digits, u'8')) + 36); };
    struct Row {
        qint64 lineCount;
        int digits;
    };
    qreal width = gutter().preferredWidth();
    EXPECT_EQ(width, 46);
    // Three digits are the least room, so 1 and 999 share a width, 1000 is the first to widen it,
    // and 0 and -7 fall back to three.
    for (const Row row : {Row{1, 3}, Row{99, 3}, Row{999, 3}, Row{1000, 4}, Row{9999, 4}, Row{10'000, 5},
                          Row{0, 3}, Row{-7, 3}}) {
        const qreal expected = widthFor(row.digits);
        // updateWidth answers whether the width moved by more than half a point, so the previous
        // row's width is carried along: 99 after 1 gives false, 1000 after 999 gives true.
        EXPECT_EQ(gutter().updateWidth(row.lineCount), std::abs(expected - width) > 0.5) << row.lineCount;
        EXPECT_EQ(gutter().preferredWidth(), expected) << row.lineCount;
        width = expected;
    }
}

TEST_F(GutterViewTest, ClickInTheLeftMarginTogglesTheLinesBookmark)
{
    open(TestSession::numberedLines(10));
    const int y = int(row(3).center().y());
    struct Row {
        int x;
        QList<qint64> after;
    };
    // The rows build on each other: 22 sets the bookmark, 23 is just outside the margin and leaves
    // it, 22 clears it, and 1 sets it again.
    for (const Row &click : {Row{22, {3}}, Row{23, {3}}, Row{22, {}}, Row{1, {3}}}) {
        QTest::mouseClick(&gutter(), Qt::LeftButton, {}, QPoint(click.x, y));
        EXPECT_EQ(session->buffer.bookmarkedLines(), click.after) << click.x;
    }
}

TEST_F(GutterViewTest, LineAtAPositionFollowsTheVisibleRows)
{
    open(TestSession::numberedLines(200));
    EXPECT_EQ(gutter().line(row(5).center().y()), 5);
    session->view->goToLine(150);
    EXPECT_EQ(gutter().line(row(150).center().y()), 150);
    // A position far below the text answers with the last line, not with nothing.
    EXPECT_EQ(gutter().line(100'000), 200);
    GutterView loose;
    EXPECT_EQ(loose.line(10), std::nullopt);
}

TEST_F(GutterViewTest, CaretLineStandsOutAndBookmarkedLinesAreMarked)
{
    open(TestSession::numberedLines(12));
    session->view->setSelectedRange(TextRange{session->storage.lineStart(6) + 2, 0});
    session->buffer.setBookmarkedLines({2, 9});
    const Theme theme = TestSession::testTheme();
    const QImage image = TestSession::render(&gutter());
    for (qint64 line = 1; line <= 12; ++line) {
        // A pixel is trimmed from the top and bottom, because rounding outwards can take in a
        // neighbouring row. The numbers region also stops one column short of the separator.
        const QRect rect = row(line).toAlignedRect().adjusted(0, 1, 0, -1);
        const QRect numbers(24, rect.top(), image.width() - 25, rect.height());
        const QRect margin(0, rect.top(), 16, rect.height());
        EXPECT_EQ(count(image, numbers, theme.gutterActiveForeground) > 0, line == 7) << line;
        EXPECT_EQ(count(image, numbers, theme.gutterForeground) > 0, line != 7) << line;
        EXPECT_EQ(count(image, margin, theme.tokens.at(TokenKind::attribute)) > 0, line == 2 || line == 9) << line;
    }
    // The separator at the right edge.
    EXPECT_EQ(QColor(image.pixel(image.width() - 1, 3)), theme.indentGuide);
}

TEST_F(GutterViewTest, BookmarkMarkGrowsWithTheLineBetweenSevenAndElevenPoints)
{
    for (const qreal points : {5.0, 9.0, 11.0, 24.0}) {
        open(QStringLiteral("marked"));
        session->view->setFont(TestSession::font(points));
        session->buffer.setBookmarkedLines({1});
        const QRectF line = row(1);
        const int side = int(std::clamp<qreal>(line.height() - 4, 7, 11));
        const QImage image = TestSession::render(&gutter());
        // One row of pixels through the middle of the line measures the mark's width; the
        // tolerance of 1 below allows for its edges.
        const int across = count(image, QRect(0, int(line.center().y()), 16, 1), TestSession::testTheme().tokens.at(TokenKind::attribute));
        EXPECT_NEAR(across, side, 1) << points;
    }
}

TEST_F(GutterViewTest, EmptyTextShowsLineOneAndNoSessionOnlyTheBackground)
{
    open({});
    const Theme theme = TestSession::testTheme();
    const QRect first = row(1).toAlignedRect();
    EXPECT_GT(first.height(), 0);
    EXPECT_GT(count(TestSession::render(&gutter()), QRect(0, first.top(), 45, first.height()), theme.gutterActiveForeground), 0);

    GutterView loose;
    loose.setTheme(theme);
    loose.resize(46, 100);
    const QImage image = TestSession::render(&loose);
    // Of the 46 columns, 45 are background and the last is the separator, so the two counts
    // together account for the whole image and leave no room for a number.
    EXPECT_EQ(count(image, image.rect(), theme.gutterBackground), 45 * 100);
    EXPECT_EQ(count(image, image.rect(), theme.indentGuide), 100);
}

} // namespace
