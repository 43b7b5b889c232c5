#include "Editor/DocumentMapView.h"

#include "Text/TextAttributes.h"

#include "CodeTextViewTestSession.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

class DocumentMapViewTest : public ::testing::Test {
protected:
    void open(const QString &text, int height = 600)
    {
        session = std::make_unique<TestSession>(text);
        session->map->setTheme(TestSession::testTheme());
        session->show(640, height);
        session->showMap();
    }

    DocumentMapView &map() { return *session->map; }
    QImage frame() { return TestSession::render(&map()); }

    // Where a bar of `column` characters ends in the 92-point map: 4 points aside, 110 columns.
    static int atColumn(qreal column) { return int(4 + column * (92.0 - 8) / 110); }

    bool isBackground(const QImage &image, int x, int y)
    {
        return QColor(image.pixel(x, y)) == TestSession::testTheme().gutterBackground;
    }

    void send(QEvent::Type type, qreal y, Qt::MouseButtons buttons)
    {
        const QPointF point(40, y);
        QMouseEvent event(type, point, map().mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&map(), &event);
    }

    std::unique_ptr<TestSession> session;
};

TEST_F(DocumentMapViewTest, ShowsOnlyBackgroundAndSeparatorWithNothingToDraw)
{
    struct Row {
        QString text;
        int height;
    };
    for (const Row &row : {Row{QString(), 300}, Row{QStringLiteral("some text\nmore"), 4}}) {
        open(row.text, row.height);
        const QImage image = frame();
        ASSERT_EQ(image.width(), 92);
        for (int y = 0; y < image.height(); ++y) {
            EXPECT_EQ(QColor(image.pixel(0, y)), TestSession::testTheme().indentGuide);
            for (int x = 1; x < image.width(); ++x)
                ASSERT_TRUE(isBackground(image, x, y)) << x << "," << y;
        }
    }
}

// Lines are packed into 2-point rows from the top: 1,000 lines in 300 rows make 4 a row,
// which fill 250 rows.
TEST_F(DocumentMapViewTest, PacksLinesIntoRowsFromTheTop)
{
    open(QStringLiteral("some text of a line\n").repeated(999) + QStringLiteral("last"));
    const QImage image = frame();
    EXPECT_FALSE(isBackground(image, 10, 2 * 249));
    EXPECT_TRUE(isBackground(image, 10, 2 * 250));
    EXPECT_TRUE(isBackground(image, 10, 599));
}

TEST_F(DocumentMapViewTest, EachRowDrawsTheLongestOfItsLines)
{
    const qreal scale = (92.0 - 8) / 110;
    struct Row {
        QString first;
        QString second;
        qreal from; // in columns; both negative: no bar
        qreal to;
    };
    const Row rows[] = {
        {QStringLiteral("ab"), QStringLiteral("abcdefgh"), 0, 8},
        {QStringLiteral("\t\t") + QStringLiteral("x").repeated(20), QString(), 8, 22},
        {QStringLiteral("y"), QStringLiteral("x").repeated(200), 0, 110},
        {QStringLiteral("   "), QString(), -1, -1},
        {QStringLiteral("  ") + QStringLiteral("z").repeated(60), QStringLiteral("q").repeated(30), 2, 62},
    };
    QStringList lines;
    for (const Row &row : rows)
        lines << row.first << row.second;
    // Enough empty lines for two lines a row, the view scrolled away from the rows above.
    while (lines.size() < 600)
        lines << QString();
    open(lines.join(u'\n'));
    session->view->scrollToPoint(QPointF(0, 1e6));
    const QImage image = frame();
    for (size_t r = 0; r < std::size(rows); ++r) {
        const Row &row = rows[r];
        const int y = int(2 * r);
        if (row.from < 0) {
            for (int x = 1; x < image.width(); ++x)
                ASSERT_TRUE(isBackground(image, x, y)) << r;
            continue;
        }
        const qreal left = 4 + row.from * scale;
        const qreal right = 4 + row.to * scale;
        EXPECT_TRUE(isBackground(image, int(std::floor(left)) - 1, y)) << r;
        EXPECT_FALSE(isBackground(image, int((left + right) / 2), y)) << r;
        EXPECT_TRUE(isBackground(image, int(std::ceil(right)) + 1, y)) << r;
    }
}

// Each row finds its own longest line: in a row of more lines than are read at once, on either
// side of a block's edge (12,000 lines in 10 rows of 1,200, of which the visible part's marker
// covers the first three), and in rows measured side by side on several threads, on either side
// of the parts' edge (600,000 lines in 10 rows).
TEST_F(DocumentMapViewTest, EachRowFindsItsOwnLongestLine)
{
    struct Point {
        int x;
        int y;
        bool hasBar;
    };
    struct Case {
        qsizetype lines;
        std::vector<std::pair<qsizetype, int>> lengths;
        std::vector<Point> points;
    };
    const std::vector<Case> cases{
        {12'000,
         {{4'800 + 1'023, 20}, {4'800 + 1'024, 60}, {7'199, 30}},
         {{atColumn(50), 8, true}, {atColumn(25), 10, true}, {atColumn(40), 10, false}, {10, 12, false}}},
        {600'000,
         {{5 * 60'000, 30}, {8 * 60'000 + 59'999, 60}},
         {{atColumn(25), 10, true}, {atColumn(40), 10, false}, {atColumn(50), 16, true}, {10, 14, false}, {10, 18, false}}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.lines);
        QStringList lines(row.lines);
        for (const auto &[line, length] : row.lengths)
            lines[line] = QString(length, u'b');
        open(lines.join(u'\n'), 20);
        const QImage image = frame();
        for (const Point &point : row.points)
            EXPECT_EQ(!isBackground(image, point.x, point.y), point.hasBar) << point.x << "," << point.y;
    }
}

// Past two million lines the window's picture does not wait for every row to be measured:
// the map shows no bars in its first frame, and has them after the next turn.
TEST_F(DocumentMapViewTest, BarsOfMillionsOfLinesFollowAfterTheFirstFrame)
{
    QStringList lines(2'100'000);
    lines[6 * 210'000 + 7] = QStringLiteral("b").repeated(60);
    open(lines.join(u'\n'), 20);
    EXPECT_TRUE(isBackground(frame(), atColumn(50), 12));
    QCoreApplication::processEvents();
    const QImage image = frame();
    EXPECT_FALSE(isBackground(image, atColumn(50), 12));
    EXPECT_TRUE(isBackground(image, 10, 14));
}

// The last line has no line feed to leave out: a single character still makes a bar.
TEST_F(DocumentMapViewTest, LastLineCountsAllItsCharacters)
{
    open(QStringLiteral("\n").repeated(299) + QStringLiteral("z"));
    EXPECT_FALSE(isBackground(frame(), 4, 2 * 299));
}

TEST_F(DocumentMapViewTest, BarsTakeTheHighlightColourOfTheirFirstCharacter)
{
    open(QStringLiteral("\n").repeated(100) + QStringLiteral("    coloured\nplain"));
    const qsizetype start = session->storage.lineStart(100);
    ASSERT_TRUE(session->storage.addAttribute(TextAttributeKey::foregroundColor, QColor(200, 0, 0), TextRange{start + 4, 3}));
    EXPECT_EQ(map().tokenColour(start + 4, session->storage), QColor(200, 0, 0));
    EXPECT_EQ(map().tokenColour(start + 8, session->storage), TestSession::testTheme().foreground);
    EXPECT_EQ(map().tokenColour(-1, session->storage), TestSession::testTheme().foreground);
    EXPECT_EQ(map().tokenColour(session->storage.length(), session->storage), TestSession::testTheme().foreground);
    const QImage image = frame();
    const QColor bar(image.pixel(12, 200));
    EXPECT_GT(bar.red(), bar.green() + 40);
}

TEST_F(DocumentMapViewTest, VisiblePartMarkerIsAtLeastSixPointsHigh)
{
    open(QStringLiteral("line\n").repeated(20'000));
    const QImage image = frame();
    auto tinted = [&](int y) { return !isBackground(image, image.width() - 3, y); };
    for (int y = 0; y < 6; ++y)
        EXPECT_TRUE(tinted(y)) << y;
    EXPECT_FALSE(tinted(6));
}

// After edits and recolouring, a map that followed them draws what a new map of the same text
// draws.
TEST_F(DocumentMapViewTest, FollowsEditsAsANewMapWouldDrawThem)
{
    struct Row {
        const char *name;
        std::function<void(TextStorage &)> edit;
    };
    const QString text = QStringLiteral("alpha beta\n    gamma\n\tdelta epsilon\n").repeated(120);
    const Row rows[] = {
        {"recolour", [](TextStorage &s) { (void)s.addAttribute(TextAttributeKey::foregroundColor, QColor(0, 0, 200), TextRange{1000, 40}); }},
        {"type in a line", [](TextStorage &s) { (void)s.replaceCharacters(TextRange{2000, 0}, QStringLiteral("a much longer stretch of words")); }},
        {"insert lines", [](TextStorage &s) { (void)s.replaceCharacters(TextRange{500, 0}, QStringLiteral("\n\n          new\n")); }},
        {"delete lines", [](TextStorage &s) { (void)s.replaceCharacters(TextRange{300, 400}, QString()); }},
        {"two edits", [](TextStorage &s) {
             (void)s.replaceCharacters(TextRange{3000, 0}, QStringLiteral("\n"));
             (void)s.replaceCharacters(TextRange{100, 1}, QStringLiteral("wide wide wide wide wide wide wide"));
         }},
    };
    for (const Row &row : rows) {
        open(text, 300);
        (void)frame();
        row.edit(session->storage);
        const QImage followed = frame();
        TestSession fresh(session->storage.string());
        session->storage.enumerateAttributeRuns(TextRange{0, session->storage.length()}, [&](TextRange run, const TextAttributes &attributes) {
            if (!attributes.isEmpty())
                (void)fresh.storage.setAttributes(run, attributes);
            return true;
        });
        fresh.map->setTheme(TestSession::testTheme());
        fresh.show(640, 300);
        fresh.showMap();
        EXPECT_EQ(followed, TestSession::render(fresh.map)) << row.name;
    }
}

// An edit within lines repaints the rows of its bars; one that adds lines moves every bar.
TEST_F(DocumentMapViewTest, RepaintsTheRowsOfAnEditWithinLinesAlone)
{
    struct Painted : QObject {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
        QRegion region;
    };
    // 1,000 lines in 300 rows of 2 points: 4 lines a row, so line 500 is in row 125.
    open(QStringLiteral("some text of a line\n").repeated(999) + QStringLiteral("last"), 600);
    ASSERT_TRUE(map().isVisible());
    Painted painted;
    map().installEventFilter(&painted);
    const qsizetype line500 = session->storage.lineStart(500);

    (void)session->storage.replaceCharacters(TextRange{line500 + 4, 0}, QStringLiteral("more "));
    QCoreApplication::processEvents();
    EXPECT_FALSE(painted.region.isEmpty());
    EXPECT_TRUE(QRect(0, 249, map().width(), 4).contains(painted.region.boundingRect()))
        << painted.region.boundingRect().y() << "+" << painted.region.boundingRect().height();

    painted.region = QRegion();
    (void)session->storage.replaceCharacters(TextRange{line500, 0}, QStringLiteral("new line\n"));
    QCoreApplication::processEvents();
    EXPECT_EQ(painted.region.boundingRect(), map().rect());
    map().removeEventFilter(&painted);
}

TEST_F(DocumentMapViewTest, PressAndDragScrollTheText)
{
    open(QStringLiteral("line\n").repeated(2000));
    QScrollBar *scroll = session->view->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);

    send(QEvent::MouseButtonPress, 599.9, Qt::LeftButton);
    EXPECT_TRUE(map().isDragging());
    EXPECT_EQ(scroll->value(), scroll->maximum());
    send(QEvent::MouseMove, 300, Qt::LeftButton);
    const qint64 middle = session->currentLineIndex().lineNumber(session->view->characterIndexForInsertion(session->view->visibleRect().center()));
    EXPECT_NEAR(middle, 1001, 2);
    send(QEvent::MouseMove, -40, Qt::LeftButton);
    EXPECT_EQ(scroll->value(), 0);
    send(QEvent::MouseButtonRelease, -40, Qt::NoButton);
    EXPECT_FALSE(map().isDragging());

    // A drag that did not start in the map moves nothing.
    send(QEvent::MouseMove, 300, Qt::LeftButton);
    EXPECT_EQ(scroll->value(), 0);
}

} // namespace
