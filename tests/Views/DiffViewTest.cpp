// The side-by-side diff of a real two-version file, the merge controls a plug-in's diff gets,
// and how the view follows the document's text. Writes screenshots/diff-view.png (and
// diff-view-merges.png) in the build folder for a person to look at.

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceTestParts.h"
#include "Platform/UserDefaults.h"
#include "Views/DiffRowsView.h"
#include "Views/DiffView.h"
#include "Views/DiffViewHeader.h"
#include "support/IsolatedTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Keeps each alert instead of showing it and answers 0 at once, so a test does not wait on a
// dialog and can read the messages afterwards.
class RecordingAlerts : public AlertPresenter {
public:
    int present(const Alert &alert) override
    {
        shown << alert;
        return 0;
    }
    QList<Alert> shown;
};

// The first version of a small C file and the second, edited in three places far apart: a
// changed line, two lines added, one removed.
QString version(bool second)
{
    QStringList lines;
    for (int line = 1; line <= 60; ++line)
        lines << QStringLiteral("    total += weight[%1] * sample[%1]; // step %1").arg(line);
    lines[0] = QStringLiteral("static int accumulate(const int *weight, const int *sample)");
    lines[1] = QStringLiteral("{");
    lines[2] = QStringLiteral("    int total = 0;");
    if (second) {
        lines[4] = QStringLiteral("    total += weight[5] * sample[5] + bias; // a bias of the fifth step, long enough to wrap in its half");
        lines.insert(30, QStringLiteral("    total = clamp(total);"));
        lines.insert(31, QStringLiteral("    log(\"halfway\", total);"));
        lines.removeAt(52);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool isNear(QRgb pixel, const QColor &colour, int tolerance = 12)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// `colour` at `opacity` over `background`.
QColor blended(const QColor &colour, double opacity, const QColor &background)
{
    // Over white, the red ff3b30 at 0.18 gives 255, 220 and 218: for green, 59 * 0.18 + 255 * 0.82
    // is 219.7, rounded to 220.
    const auto mix = [&](int over, int under) { return int(std::lround(over * opacity + under * (1 - opacity))); };
    return QColor(mix(colour.red(), background.red()), mix(colour.green(), background.green()),
                  mix(colour.blue(), background.blue()));
}

// Gives each test a workspace whose alerts are recorded, and helpers that make a diff document and
// show it. The order is comparison or pluginDiff, then show, whose reference stays good until the
// next show or TearDown.
class DiffViewTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        AppSettings::resetSharedForTesting();
        bookmarks = makeTestBookmarkStore();
        workspace = makeTestWorkspace(*bookmarks, library, pathFor(QStringLiteral("backups")));
        // Symbol jobs handed to this runner are dropped, so none of them runs beside the test.
        workspace->symbols().setRunner([](std::function<void()>) {});
        workspace->setAlertPresenter(&alerts);
    }

    void TearDown() override
    {
        // Taken down from the user to the used: the view refers to the workspace, which was made
        // with the bookmark store.
        view.reset();
        workspace.reset();
        bookmarks.reset();
        AppSettings::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    // The comparison of the first version on disk with the second in the buffer, as the
    // window makes it.
    EditorDocument *comparison()
    {
        const QString path = pathFor("accumulate.c");
        QFile file(path);
        // EXPECT is used here since gtest's ASSERT only compiles in functions that return void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(version(false).toUtf8());
        file.close();
        EditorDocument *document = workspace->open(QUrl::fromLocalFile(path));
        // Only the buffer gets the second version; the file keeps the first, which gives the
        // comparison its two sides.
        document->textStorage().setString(version(true));
        return workspace->compareWithFileOnDisk(document);
    }

    // A plug-in's diff document holding `text`.
    EditorDocument *pluginDiff(const QString &text)
    {
        std::expected<EditorDocument *, Workspace::VirtualError> opened = workspace->openVirtual(
            {QStringLiteral("org.example.merge"), QStringLiteral("a.txt"), std::nullopt, VirtualSource::Presentation::diff},
            QStringLiteral("a.txt"), text);
        return opened ? *opened : nullptr;
    }

    DiffView &show(EditorDocument &document, QSize size = {900, 520})
    {
        view = std::make_unique<DiffView>(document, *workspace);
        view->resize(size);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }

    static void save(const QImage &image, const QString &name)
    {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        QDir().mkpath(folder);
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
    }

    // Three change blocks, one row each, between context lines.
    static QString threeBlocks()
    {
        // Both sides have seven lines, as the hunk header says: four context lines and three
        // replaced ones.
        return QStringLiteral("@@ -1,7 +1,7 @@ first\n a\n-b\n+B\n c\n-d\n+D\n e\n-f\n+F\n g\n");
    }

    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    RecordingAlerts alerts;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<DiffView> view;
};

TEST_F(DiffViewTest, ShowsARealTwoVersionFileSideBySide)
{
    EditorDocument *document = comparison();
    ASSERT_NE(document, nullptr);
    DiffView &diff = show(*document, {1100, 560});
    DiffRowsView &list = diff.list();
    const std::vector<DiffRow> &rows = list.rows();

    EXPECT_EQ(diff.blockCount(), 3);
    EXPECT_FALSE(diff.header().isVisible()) << "the window's own comparison has no merge handler";
    EXPECT_EQ(list.middleWidth(), 1);
    EXPECT_EQ(list.widestNumber(), 55) << "the last context line of the last hunk";
    // 55 has only two digits, yet the column has room for three.
    EXPECT_EQ(list.numberColumnWidth(), list.glyphWidth() * 3 + 18);
    EXPECT_EQ(list.columnWidth(), (list.viewport()->width() - 1) / 2.0);

    const auto find = [&](DiffRow::Kind kind) {
        return std::find_if(rows.cbegin(), rows.cend(), [kind](const DiffRow &row) { return row.kind == kind; });
    };
    const auto changed = find(DiffRow::Kind::changed);
    const auto added = find(DiffRow::Kind::added);
    const auto removed = find(DiffRow::Kind::removed);
    const auto gap = find(DiffRow::Kind::gap);
    ASSERT_NE(changed, rows.cend());
    ASSERT_NE(added, rows.cend());
    ASSERT_NE(removed, rows.cend());
    ASSERT_NE(gap, rows.cend());
    EXPECT_EQ(changed->left->number, 5);
    EXPECT_EQ(changed->right->number, 5);
    EXPECT_FALSE(added->left) << "an added line has no old side";
    EXPECT_EQ(added->right->text, QStringLiteral("    total = clamp(total);"));
    EXPECT_FALSE(removed->right);
    // Row ids count up through the list, so id - 1 is the context row just above.
    EXPECT_GT(list.rowRect(changed->id).height(), list.rowRect(changed->id - 1).height()) << "the long line wraps";

    const QImage image = diff.grab().toImage();
    save(image, QStringLiteral("diff-view.png"));
    const Theme theme = AppSettings::shared().currentTheme();
    // rowRect counts from the top of the list, while the image covers the whole view, so the
    // list's own offset is added. The sample is taken two points below the row's top edge, above
    // most of the text.
    const qreal offset = list.mapTo(&diff, QPoint(0, 0)).y();
    const auto pixelAt = [&](qreal x, const DiffRow &row) {
        return image.pixel(int(x), int(offset + list.rowRect(row.id).top() + 2));
    };
    const qreal rightSide = list.columnWidth() + list.middleWidth();
    // Just inside the right edge of the number column; adding rightSide gives the same spot in the
    // new half.
    const qreal textX = list.numberColumnWidth() - 2;
    EXPECT_TRUE(isNear(pixelAt(textX, *changed), blended(QColor(0xff, 0x3b, 0x30), 0.18, theme.background)));
    EXPECT_TRUE(isNear(pixelAt(rightSide + textX, *changed), blended(QColor(0x28, 0xcd, 0x41), 0.18, theme.background)));
    // An added row has no old side, so its empty left half shows a faint gutter colour instead of
    // the red tint.
    EXPECT_TRUE(isNear(pixelAt(textX, *added), blended(theme.gutterBackground, 0.45, theme.background)));
    EXPECT_TRUE(isNear(pixelAt(2, *gap), theme.gutterBackground));
    // Half the width less one is 549.5 for 1100 points, so the line may be drawn in either of two
    // pixels.
    const qreal divider = list.columnWidth();
    EXPECT_TRUE(isNear(pixelAt(divider, *std::prev(changed)), theme.indentGuide)
                || isNear(pixelAt(divider + 1, *std::prev(changed)), theme.indentGuide))
        << "the one-point divider";
}

TEST_F(DiffViewTest, APluginsDiffStepsThroughItsBlocksAndMerges)
{
    EditorDocument *document = pluginDiff(threeBlocks());
    ASSERT_NE(document, nullptr);
    DiffView &diff = show(*document);
    QList<std::pair<qsizetype, QString>> merges;
    // The first function says whether merging is on offer; the second does the merge and returns
    // an error text or nothing. The direction names the side written to, so left means that the
    // right side's text is taken.
    diff.setMerging({[] { return true; }, [&merges](qsizetype block, const QString &direction) -> std::optional<QString> {
                         merges << std::pair(block, direction);
                         if (direction == QStringLiteral("right"))
                             return QStringLiteral("Merger: the right file is read-only.");
                         return std::nullopt;
                     }});
    DiffViewHeader &header = diff.header();
    ASSERT_TRUE(header.isVisible());
    EXPECT_EQ(header.positionText(), QStringLiteral("Difference 1 of 3"));
    EXPECT_FALSE(header.upButton()->isEnabled());
    EXPECT_TRUE(header.downButton()->isEnabled());
    EXPECT_EQ(diff.list().middleWidth(), 40);

    // The current block starts at 0, so two steps reach the third and last, where the way down
    // ends.
    header.downButton()->click();
    header.downButton()->click();
    EXPECT_EQ(diff.current(), 2);
    EXPECT_EQ(header.positionText(), QStringLiteral("Difference 3 of 3"));
    EXPECT_FALSE(header.downButton()->isEnabled());
    EXPECT_TRUE(header.upButton()->isEnabled());

    header.takeRightButton()->click();
    EXPECT_EQ(merges.last(), std::pair(qsizetype(2), QStringLiteral("left")));

    // The arrows of another block make it current first, then merge it.
    DiffRowsView &list = diff.list();
    const qsizetype firstOfBlock0 = *list.firstRow(0);
    const std::optional<QRectF> arrow = list.arrowRect(firstOfBlock0, QStringLiteral("right"));
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->size(), QSizeF(34, 11));
    // The blocks are one row each, so the next row is already a context line.
    EXPECT_FALSE(list.arrowRect(firstOfBlock0 + 1, QStringLiteral("left"))) << "only a block's first row has arrows";
    // Row and arrow rects are measured in the whole list; at scroll position 0 they match the
    // viewport points a click needs.
    list.verticalScrollBar()->setValue(0);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, arrow->center().toPoint());
    EXPECT_EQ(diff.current(), 0);
    EXPECT_EQ(merges.last(), std::pair(qsizetype(0), QStringLiteral("right")));
    // The block became current even though its merge failed, and the returned text reached the
    // user as an alert. The earlier merge to the left returned nothing and so raised none.
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().messageText, QStringLiteral("Merger: the right file is read-only."));

    // A click on a row of a block makes it current; a context row does nothing.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.rowRect(*list.firstRow(1)).center().toPoint());
    EXPECT_EQ(diff.current(), 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.rowRect(0).center().toPoint());
    EXPECT_EQ(diff.current(), 1);
    save(diff.grab().toImage(), QStringLiteral("diff-view-merges.png"));
}

TEST_F(DiffViewTest, TheViewFollowsTheDocumentsText)
{
    EditorDocument *document = pluginDiff(threeBlocks());
    DiffView &diff = show(*document);
    diff.setMerging({[] { return true; }, [](qsizetype, const QString &) { return std::nullopt; }});
    // The last block is chosen so that the shorter text below leaves the current index out of
    // range.
    diff.setCurrent(2);

    document->replaceVirtualText(QStringLiteral("@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"));
    // The view may take up the new text later, through the event loop, so the check is repeated
    // until it holds.
    QTRY_COMPARE(diff.blockCount(), 1);
    EXPECT_EQ(diff.current(), 0) << "lowered to the last block there is";
    EXPECT_EQ(diff.header().positionText(), QStringLiteral("Difference 1 of 1"));

    document->replaceVirtualText(QStringLiteral("no hunks at all\n"));
    QTRY_COMPARE(diff.list().rows().size(), size_t(0));
    EXPECT_EQ(diff.current(), 0);
    // Without a hunk there is nothing to step through, so the header hides although merging is
    // still on offer.
    EXPECT_FALSE(diff.header().isVisible());
}

TEST_F(DiffViewTest, MeasuresFollowTheNumbersAndTheWidth)
{
    EditorDocument *document = pluginDiff(QStringLiteral("@@ -998,3 +998,3 @@\n a\n-b\n+B\n c\n"));
    DiffView &diff = show(*document, {30, 200});
    DiffRowsView &list = diff.list();
    EXPECT_EQ(list.widestNumber(), 1000);
    EXPECT_EQ(list.numberColumnWidth(), list.glyphWidth() * 4 + 18) << "1000 widens the column to four digits";
    EXPECT_GE(list.columnWidth(), 1) << "a view narrower than its middle still has columns";

    document->replaceVirtualText(QStringLiteral("@@ -997,3 +997,3 @@\n a\n-b\n+B\n c\n"));
    QTRY_COMPARE(list.widestNumber(), 999);
    EXPECT_EQ(list.numberColumnWidth(), list.glyphWidth() * 3 + 18);
}

TEST_F(DiffViewTest, ClickingABlockWithoutMergesCentresIt)
{
    QString text = QStringLiteral("@@ -1,200 +1,200 @@\n");
    for (int line = 1; line <= 200; ++line)
        text += line % 50 == 0 ? QStringLiteral("-old %1\n+new %1\n").arg(line) : QStringLiteral(" same %1\n").arg(line);
    EditorDocument *document = pluginDiff(text);
    DiffView &diff = show(*document, {700, 300});
    DiffRowsView &list = diff.list();
    ASSERT_EQ(diff.blockCount(), 4);
    diff.setCurrent(3);
    const QRectF row = list.rowRect(*list.firstRow(3));
    // Centring scrolls to the row's middle less half the viewport height. The fourth block is the
    // last row, which cannot be brought up to the middle, so the scroll bar's maximum is the value
    // expected here.
    QTRY_COMPARE(list.verticalScrollBar()->value(),
                 std::min(list.verticalScrollBar()->maximum(), int(std::lround(row.center().y() - list.viewport()->height() / 2.0))));
    EXPECT_EQ(diff.current(), 3);
}

} // namespace
