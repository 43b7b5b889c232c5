/*
 * Puts a PreviewDocumentView through presenting, restoring, scrolling and clicking, and checks
 * when it writes a new document, when it edits the one shown and where the scroll bar ends up. The
 * fixture shows a 600 by 400 view, records the top blocks it reports, and presents through a
 * helper that drains posted events, because the writing happens after present() returns. Tests
 * compare renderCount(), the document pointer and the scroll value with a block's top, so that a
 * rewrite, an edit in place and a plain scroll can be told apart.
 */
#include "Views/Preview/PreviewDocumentView.h"

#include "Views/Preview/PreviewTextView.h"
#include "support/EventWaits.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Body size and code font size are set apart, so a test can change either alone and see whether it
// counts as another style.
PreviewStyle documentViewStyle()
{
    PreviewStyle style;
    style.theme = Theme::defaultLight();
    style.bodySize = 13;
    style.codeFont = QFont(QStringLiteral("DejaVu Sans Mono"));
    style.codeFont.setPointSizeF(12);
    return style;
}

// Two calls with the same arguments give equal but separate lists, and another prefix changes
// every block. A count of 2 gives "paragraph 0" and "paragraph 1".
QList<PreviewNode> documentViewParagraphs(int count, const QString &prefix = QStringLiteral("paragraph"))
{
    QList<PreviewNode> nodes;
    for (int i = 0; i < count; ++i)
        nodes.append(PreviewNode::paragraph({PreviewSpan::plain(QStringLiteral("%1 %2").arg(prefix).arg(i))}, -1));
    return nodes;
}

class PreviewDocumentViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<PreviewDocumentView>();
        view->resize(600, 400);
        view->show();
        // The callback stays set for the whole test, so tests that count reports clear the list
        // once their first document is up.
        view->setOnTopBlock([this](int block) { reports.append(block); });
    }

    // The ASSERT here returns from this helper alone: if the drain fails, the test is marked
    // failed but its next lines still run.
    void present(const QList<PreviewNode> &nodes, const PreviewStyle &style,
                 const std::optional<PreviewRestore> &restore = std::nullopt)
    {
        view->present(nodes, style, restore);
        ASSERT_TRUE(EventWaits::drainPostedEvents());
    }

    int scroll() const { return view->textView()->verticalScrollBar()->value(); }
    // Block tops are fractional and the scroll bar holds whole pixels, hence the rounding. A block
    // without a top gives -1, which the bar cannot reach, so the comparison fails.
    int topOf(int block) const { return qRound(view->textView()->top(block).value_or(-1)); }

    std::unique_ptr<PreviewDocumentView> view;
    QList<int> reports;
};

TEST_F(PreviewDocumentViewTest, WritesAgainOnlyWhenTheBlocksOrTheStyleKeyChange)
{
    const QList<PreviewNode> nodes = documentViewParagraphs(5);
    PreviewStyle style = documentViewStyle();
    present(nodes, style);
    present(nodes, style);
    // A new list with equal contents counts as unchanged: blocks are compared by value, not by
    // which list they came from.
    present(documentViewParagraphs(5), style);
    EXPECT_EQ(view->renderCount(), 1);

    // A theme's colours changed under the same id: no new writing.
    style.theme.foreground = Qt::red;
    present(nodes, style);
    EXPECT_EQ(view->renderCount(), 1);

    // From here each step changes one input on top of the last, so the count rises by one at a
    // time: code font 2, base URL 3, a sixth block 4.
    style.codeFont.setPointSizeF(14);
    present(nodes, style);
    EXPECT_EQ(view->renderCount(), 2);
    style.baseUrl = QUrl::fromLocalFile(QStringLiteral("/tmp"));
    present(nodes, style);
    EXPECT_EQ(view->renderCount(), 3);
    present(documentViewParagraphs(6), style);
    EXPECT_EQ(view->renderCount(), 4);
    EXPECT_EQ(view->textView()->rendering().blockStarts.size(), 6);
}

TEST_F(PreviewDocumentViewTest, ABurstOfChangesWritesOnce)
{
    const QList<PreviewNode> nodes = documentViewParagraphs(5);
    PreviewStyle style = documentViewStyle();
    for (int size = 10; size < 20; ++size) {
        style.bodySize = size;
        // Calls the view directly, since the fixture's present() would drain after every size.
        // With no events run in between, the ten styles wait together and only the last, size 19,
        // is written.
        view->present(nodes, style);
    }
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(view->renderCount(), 1);
    const QTextBlock first = view->textView()->document()->begin();
    EXPECT_EQ(QTextCursor(first).charFormat().font().pointSizeF(), 19);
}

TEST_F(PreviewDocumentViewTest, EachRestoreTokenScrollsOnce)
{
    const QList<PreviewNode> nodes = documentViewParagraphs(150);
    const PreviewStyle style = documentViewStyle();
    const PreviewRestore restore{70, QUuid::createUuid()};
    present(nodes, style, restore);
    EXPECT_EQ(scroll(), topOf(70));
    EXPECT_EQ(view->textView()->topVisibleBlock(), 70);

    view->textView()->verticalScrollBar()->setValue(0);
    // The token has been used, so presenting it again leaves the reader at 0. Below, a fresh token
    // for the same block 70 scrolls once more: the token decides, not the block.
    present(nodes, style, restore);
    present(nodes, style, restore);
    EXPECT_EQ(scroll(), 0);

    present(nodes, style, PreviewRestore{70, QUuid::createUuid()});
    EXPECT_EQ(scroll(), topOf(70));
}

TEST_F(PreviewDocumentViewTest, ARestoreWithNewBlocksBeatsTheKeptPosition)
{
    const PreviewStyle style = documentViewStyle();
    present(documentViewParagraphs(150), style);
    view->textView()->verticalScrollBar()->setValue(300);
    // Every paragraph changes, so the kept position of 300 and the restore to block 120 both apply
    // to the same new writing.
    present(documentViewParagraphs(160, QStringLiteral("changed")), style, PreviewRestore{120, QUuid::createUuid()});
    EXPECT_EQ(view->renderCount(), 2);
    EXPECT_EQ(scroll(), topOf(120));
}

TEST_F(PreviewDocumentViewTest, AFewChangedBlocksAreWrittenInTheDocumentShown)
{
    const PreviewStyle style = documentViewStyle();
    QList<PreviewNode> nodes = documentViewParagraphs(150);
    present(nodes, style);
    // renderCount() goes up for an edit in place as well as for a new document, so the pointer is
    // what tells them apart.
    const QTextDocument *shown = view->textView()->document();
    view->textView()->verticalScrollBar()->setValue(topOf(90) + 2);
    reports.clear();

    // Above the top, at it and below it: the position stays as a new document's would.
    nodes[85] = PreviewNode::heading(2, {PreviewSpan::plain(QStringLiteral("now a heading"))}, -1);
    nodes.insert(91, PreviewNode::code(QStringLiteral("inserted"), std::nullopt, -1));
    // The insertion at 91 has moved later blocks down by one, so this drops the former block 119
    // and the list is back at 150 entries.
    nodes.remove(120);
    const int kept = scroll();
    present(nodes, style);
    EXPECT_EQ(view->renderCount(), 2);
    EXPECT_EQ(view->textView()->document(), shown);
    // Compares the bar's raw value, not the block at the top: it must stay the same even if the
    // new heading above has another height.
    EXPECT_EQ(scroll(), kept);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(view->textView()->rendering().blockStarts.size(), nodes.size());
    EXPECT_FALSE(view->textView()->document()->find(QStringLiteral("now a heading")).isNull());
    // The inserted code block is the only one here with a copy region; paragraphs and headings add
    // none.
    EXPECT_EQ(view->textView()->rendering().copyRegions.size(), 1);

    // A restore that comes with them is applied to them.
    nodes[140] = PreviewNode::paragraph({PreviewSpan::plain(QStringLiteral("changed again"))}, -1);
    present(nodes, style, PreviewRestore{120, QUuid::createUuid()});
    EXPECT_EQ(view->textView()->document(), shown);
    EXPECT_EQ(scroll(), topOf(120));

    // Another style writes a new document.
    PreviewStyle larger = style;
    larger.bodySize = 15;
    present(nodes, larger);
    EXPECT_NE(view->textView()->document(), shown);
}

TEST_F(PreviewDocumentViewTest, FiguresWrittenInPlaceGetViewsOverThem)
{
    const PreviewStyle style = documentViewStyle();
    const auto figureNode = [](double width) {
        PreviewFigure figure;
        figure.width = width;
        figure.height = 40;
        PreviewFigureBox box;
        box.width = width;
        box.height = 40;
        figure.shapes = {PreviewShape::box(box)};
        return PreviewNode::figure(figure, -1);
    };
    QList<PreviewNode> nodes = documentViewParagraphs(12);
    nodes.insert(4, figureNode(100));
    nodes.insert(9, figureNode(200));
    present(nodes, style);
    PreviewTextView *text = view->textView();
    ASSERT_EQ(text->figureViews().size(), 2);
    QWidget *later = text->figureViews()[1];

    // The figures at 4 and 9 move to 5 and 10 and the new one comes first, so the view that was at
    // index 1 is now at index 2.
    nodes.insert(2, figureNode(150));
    const QTextDocument *shown = text->document();
    present(nodes, style);
    EXPECT_EQ(text->document(), shown);
    ASSERT_EQ(text->figureViews().size(), 3);
    // The figures after the change keep their views, moved along with their room.
    EXPECT_EQ(text->figureViews()[2], later);
    const QList<int> widths{150, 100, 200};
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(text->figureViews()[i]->width(), widths[i]) << i;
        if (i > 0) {
            EXPECT_GT(text->figureViews()[i]->y(), text->figureViews()[i - 1]->y()) << i;
        }
    }
}

TEST_F(PreviewDocumentViewTest, ScrollingReportsTheTopBlockButRestoringDoesNot)
{
    const PreviewStyle style = documentViewStyle();
    present(documentViewParagraphs(150), style);
    reports.clear();
    present(documentViewParagraphs(150), style, PreviewRestore{40, QUuid::createUuid()});
    EXPECT_EQ(scroll(), topOf(40));
    EXPECT_TRUE(reports.isEmpty());

    // A new document and its kept position are not the reader's scrolling either.
    present(documentViewParagraphs(151), style);
    EXPECT_TRUE(reports.isEmpty());

    // The report arrives during setValue() itself, so no drain is needed before counting.
    view->textView()->verticalScrollBar()->setValue(topOf(90) + 2);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.last(), 90);
    view->textView()->verticalScrollBar()->setValue(topOf(90) + 3);
    // One pixel further is still block 90, yet it is reported again: reports follow scroll steps,
    // not changes of block.
    EXPECT_EQ(reports, (QList<int>{90, 90}));
}

TEST_F(PreviewDocumentViewTest, ARestoreOnAViewWithoutWidthWaitsForIt)
{
    QWidget host;
    host.resize(600, 400);
    view->setParent(&host);
    view->setGeometry(0, 0, 0, 400);
    host.show();
    present(documentViewParagraphs(150), documentViewStyle(), PreviewRestore{60, QUuid::createUuid()});
    // With a width of 0 the restore is held as pending, and it is applied once the view gets its
    // 600 pixels.
    EXPECT_TRUE(view->textView()->pendingTopBlock());
    view->setGeometry(0, 0, 600, 400);
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(view->textView()->topVisibleBlock(), 60);
    EXPECT_TRUE(reports.isEmpty());
    // Takes the view back from host, which would otherwise delete it as a child and leave the
    // fixture's unique_ptr to delete it a second time.
    view->setParent(nullptr);
}

TEST_F(PreviewDocumentViewTest, LinkClicksGoToTheOwner)
{
    QList<QUrl> links;
    view->setOnLink([&links](const QUrl &url) {
        links.append(url);
        return false;
    });
    PreviewSpan link = PreviewSpan::plain(QStringLiteral("the manual"));
    link.link = QStringLiteral("https://example.com/manual");
    present({PreviewNode::paragraph({PreviewSpan::plain(QStringLiteral("Read ")), link}, -1)}, documentViewStyle());
    PreviewTextView *text = view->textView();
    QTextCursor cursor = text->document()->find(QStringLiteral("manual"));
    ASSERT_FALSE(cursor.isNull());
    // find() leaves the cursor at the end of the match, so stepping 10 pixels left puts the click
    // inside the link's text and not on its edge.
    const QPoint point = text->cursorRect(cursor).center() - QPoint(10, 0);
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, point);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0], QUrl(QStringLiteral("https://example.com/manual")));
    // The view went nowhere.
    EXPECT_TRUE(text->source().isEmpty());
    EXPECT_EQ(view->renderCount(), 1);
}

TEST_F(PreviewDocumentViewTest, EmptyAndFigureOnlyDocuments)
{
    present({}, documentViewStyle());
    // No blocks means no top block at all, which differs from the index 0 that the single figure
    // gives below.
    EXPECT_FALSE(view->textView()->topVisibleBlock());
    view->textView()->verticalScrollBar()->setValue(10);
    EXPECT_TRUE(reports.isEmpty());

    PreviewFigure figure;
    figure.width = 300;
    figure.height = 200;
    present({PreviewNode::figure(figure, -1)}, documentViewStyle());
    EXPECT_EQ(view->textView()->rendering().figures.size(), 1);
    EXPECT_EQ(view->textView()->topVisibleBlock(), 0);
}

} // namespace
