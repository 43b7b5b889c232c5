/*
 * Drives a PreviewTextView as a user would and checks its copy button, context menu, clipboard
 * text, scrolling, figure widgets and painting. The fixture makes and shows a new view for each
 * test; showNodes() renders nodes into it and lets the posted events run, after which the helpers
 * can be asked for rectangles. Those are in content coordinates and pass through toViewport()
 * before moveTo() or contextMenu() uses them. A converted point holds for the current scroll
 * position only, so it has to be worked out again after scrolling or showing other nodes.
 */
#include "Views/Preview/PreviewTextView.h"

#include "Views/Preview/PreviewRenderingFrame.h"
#include "Views/Preview/PreviewTextBuilder.h"
#include "Views/Preview/PreviewTextViewCopyButton.h"
#include "support/EventWaits.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

PreviewStyle textViewStyle()
{
    PreviewStyle style;
    style.theme = Theme::defaultLight();
    style.bodySize = 13;
    style.codeFont = QFont(QStringLiteral("DejaVu Sans Mono"));
    style.codeFont.setPointSizeF(12);
    return style;
}

PreviewNode textViewParagraph(const QString &text)
{
    return PreviewNode::paragraph({PreviewSpan::plain(text)}, -1);
}

QString textViewCodeLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(u'\n');
}

PreviewTable textViewTable()
{
    const auto cell = [](const QString &text) { return PreviewTable::Cell{PreviewSpan::plain(text)}; };
    return {{cell(QStringLiteral("Name")), cell(QStringLiteral("Size"))},
            {{cell(QStringLiteral("alpha")), cell(QStringLiteral("1"))}, {cell(QStringLiteral("beta")), cell(QStringLiteral("22"))}}};
}

class PreviewTextViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<PreviewTextView>();
        view->setInsets(QMarginsF(28, 22, 28, 22));
        view->resize(600, 400);
        view->show();
    }

    void showNodes(const QList<PreviewNode> &nodes)
    {
        view->show(PreviewTextBuilder::render(nodes, textViewStyle()), textViewStyle());
        // Posted events may still have layout or placement to finish, so rectangles are read after
        // these have run. A failed ASSERT here returns to the test, which then continues.
        ASSERT_TRUE(EventWaits::drainPostedEvents());
    }

    QAbstractTextDocumentLayout *layout() const { return view->document()->documentLayout(); }

    // What a region's frame draws, in content coordinates.
    QRectF regionFrame(int region) const
    {
        // Takes the first corner's frame, so the region has to exist and that corner must have a
        // frame. Region numbers follow the order of the blocks in the document.
        return PreviewRenderingFrame::drawnRect(layout(), view->rendering().copyRegions[region].corners[0].frame);
    }

    QRectF blockRect(const QString &text) const
    {
        // Compares whole block texts and takes the first match. Table cells hold blocks too, so
        // "Name" finds a header cell. With no match the result is an empty rectangle, whose centre
        // is the content's top left corner.
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
            if (block.text() == text)
                return layout()->blockBoundingRect(block);
        }
        return {};
    }

    QPointF toViewport(const QPointF &content) const
    {
        return content - QPointF(0, view->verticalScrollBar()->value());
    }

    void moveTo(const QPointF &viewportPoint)
    {
        // sendEvent() delivers the move before it returns, so the button can be checked at once.
        // No mouse button is held, which makes this a hover and not a drag.
        QMouseEvent move(QEvent::MouseMove, viewportPoint, view->viewport()->mapToGlobal(viewportPoint), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
    }

    QRect button() const { return view->copyButton()->geometry(); }
    bool buttonShown() const { return view->copyButton()->isVisible(); }

    std::unique_ptr<PreviewTextView> view;
};

TEST_F(PreviewTextViewTest, TheButtonSitsInsideACodeBlocksTopRightCorner)
{
    showNodes({textViewParagraph(QStringLiteral("before")), PreviewNode::code(textViewCodeLines(4), QStringLiteral("sh"), -1),
               textViewParagraph(QStringLiteral("after")), textViewParagraph(QStringLiteral("far below"))});
    const QRectF frame = regionFrame(0);
    moveTo(toViewport(frame.center()));
    ASSERT_TRUE(buttonShown());
    // The button is 24 by 20 and sits 4 in from the frame's right and top edges: a frame ending at
    // 572 puts the button's left edge at 572 - 24 - 4 = 544.
    EXPECT_EQ(button(), QRect(QPointF(frame.right() - 24 - 4, frame.top() + 4).toPoint(), QSize(24, 20)));
    EXPECT_EQ(view->copyButton()->accessibleName(), QStringLiteral("Copy code"));
    EXPECT_EQ(view->copyButton()->toolTip(), QStringLiteral("Copy"));

    // Within the block's padding, where the nearest text is the paragraph above, it still shows.
    view->copyButton()->hide();
    moveTo(toViewport(QPointF(frame.center().x(), frame.top() + 2)));
    EXPECT_TRUE(buttonShown());

    // Over ordinary text far from the block it goes.
    moveTo(toViewport(blockRect(QStringLiteral("far below")).center()));
    EXPECT_FALSE(buttonShown());
    EXPECT_FALSE(view->hoveredRegion());
}

TEST_F(PreviewTextViewTest, TheButtonOfATableIsFlushRightOnTheHeaderRow)
{
    showNodes({textViewParagraph(QStringLiteral("before")), PreviewNode::table(textViewTable(), -1)});
    const QRectF table = regionFrame(0);
    moveTo(toViewport(table.center()));
    ASSERT_TRUE(buttonShown());
    EXPECT_EQ(view->copyButton()->accessibleName(), QStringLiteral("Copy table"));
    // QRect::right() is the last column inside the rectangle, one less than left plus width, while
    // QRectF::right() is the edge itself. Adding 1 makes the two comparable.
    EXPECT_NEAR(button().right() + 1, table.right(), 1);
    const QRectF header = blockRect(QStringLiteral("Name"));
    EXPECT_GT(button().center().y(), header.top());
    EXPECT_LT(button().center().y(), header.bottom());
}

TEST_F(PreviewTextViewTest, NoRegionsNoButton)
{
    showNodes({textViewParagraph(QStringLiteral("only text")), textViewParagraph(QStringLiteral("more"))});
    moveTo(toViewport(blockRect(QStringLiteral("only text")).center()));
    EXPECT_FALSE(buttonShown());
    EXPECT_FALSE(view->region(blockRect(QStringLiteral("only text")).center()));
}

TEST_F(PreviewTextViewTest, TheButtonFollowsTheVisibleTopDownALongBlock)
{
    QList<PreviewNode> nodes{textViewParagraph(QStringLiteral("before")), PreviewNode::code(textViewCodeLines(200), std::nullopt, -1)};
    for (int i = 0; i < 40; ++i)
        nodes.append(textViewParagraph(QStringLiteral("after %1").arg(i)));
    showNodes(nodes);
    const QRectF frame = regionFrame(0);
    QScrollBar *scroll = view->verticalScrollBar();
    scroll->setValue(int(frame.top()) + 300);
    moveTo(QPointF(300, 200));
    ASSERT_TRUE(buttonShown());
    // The frame's top lies 300 above the viewport by now, so the button keeps its distance of 4
    // from the viewport's top instead.
    EXPECT_EQ(button().top(), 4);

    // Scrolling with the pointer still: the button follows.
    scroll->setValue(scroll->value() + 250);
    EXPECT_TRUE(buttonShown());
    EXPECT_EQ(button().top(), 4);

    // Near the block's end it stops 4 above the bottom.
    moveTo(QPointF(300, 5));
    scroll->setValue(int(frame.bottom()) - 10);
    // A scroll bar clamps to its range. Without the paragraphs after the block it could stop
    // short, and the check below would measure another position.
    ASSERT_EQ(scroll->value(), int(frame.bottom()) - 10);
    ASSERT_TRUE(buttonShown());
    // The button's height of 20 and a gap of 4 make the 24. With the scroll at the frame's bottom
    // less 10, the top comes to about 10 - 24 = -14, so the button is partly pushed out above the
    // viewport.
    EXPECT_NEAR(button().top(), frame.bottom() - 24 - scroll->value(), 1);
}

TEST_F(PreviewTextViewTest, TheButtonCopiesAndConfirmsForAWhile)
{
    const QString code = QStringLiteral("make install\n  # done");
    showNodes({PreviewNode::code(code, std::nullopt, -1), textViewParagraph(QStringLiteral("after"))});
    moveTo(toViewport(regionFrame(0).center()));
    ASSERT_TRUE(buttonShown());
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(view->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
    EXPECT_TRUE(view->copyButton()->isConfirming());
    EXPECT_EQ(view->copyButton()->symbol(), QStringLiteral("checkmark"));
    EXPECT_EQ(view->copyButton()->toolTip(), QStringLiteral("Copied"));
    EXPECT_EQ(view->copyButton()->tint(), Theme::defaultLight().color(TokenKind::keyword));
    // Runs the event loop while it waits, so the confirmation can end by itself, and fails if it
    // has not done so by the deadline.
    QTRY_VERIFY_WITH_TIMEOUT(!view->copyButton()->isConfirming(), EventWaits::deadlineMs);
    EXPECT_EQ(view->copyButton()->toolTip(), QStringLiteral("Copy"));
    EXPECT_EQ(view->copyButton()->symbol(), QStringLiteral("doc.on.doc"));
}

TEST_F(PreviewTextViewTest, TheContextMenuOffersTheRegionsCopyFirst)
{
    const PreviewTable table = textViewTable();
    showNodes({PreviewNode::code(QStringLiteral("ls -l"), std::nullopt, -1), textViewParagraph(QStringLiteral("between")),
               PreviewNode::table(table, -1), textViewParagraph(QStringLiteral("plain")),
               textViewParagraph(QStringLiteral("last"))});
    struct Case {
        QPointF point;
        QString first;
        QString copied;
    };
    // Region 0 is the code block and region 1 the table. The points are in content coordinates and
    // are converted when the menu is requested.
    const Case cases[] = {
        {regionFrame(0).center(), QStringLiteral("Copy Code Block"), QStringLiteral("ls -l")},
        {regionFrame(1).center(), QStringLiteral("Copy Table as Markdown"), table.markdown()},
    };
    for (const Case &c : cases) {
        // The caller owns the menu that contextMenu() returns, so a unique_ptr deletes it after
        // each case.
        std::unique_ptr<QMenu> menu(view->contextMenu(toViewport(c.point).toPoint()));
        const QList<QAction *> actions = menu->actions();
        ASSERT_GE(actions.size(), 3);
        EXPECT_EQ(actions[0]->text(), c.first);
        EXPECT_TRUE(actions[1]->isSeparator());
        QGuiApplication::clipboard()->clear();
        actions[0]->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
        // A menu copy shows no confirmation.
        EXPECT_FALSE(view->copyButton()->isConfirming());
    }
    std::unique_ptr<QMenu> plain(view->contextMenu(toViewport(blockRect(QStringLiteral("last")).center()).toPoint()));
    ASSERT_FALSE(plain->actions().isEmpty());
    EXPECT_NE(plain->actions()[0]->text(), QStringLiteral("Copy Code Block"));
    EXPECT_NE(plain->actions()[0]->text(), QStringLiteral("Copy Table as Markdown"));
}

TEST_F(PreviewTextViewTest, PlainCopyLeavesOutFiguresAndTheTaskBoxSelectorsOnly)
{
    PreviewFigure figure;
    figure.width = 100;
    figure.height = 50;
    const PreviewList tasks{false, 1, {{{PreviewSpan::plain(QStringLiteral("done"))}, true, {}},
                                       {{PreviewSpan::plain(QStringLiteral("open"))}, false, {}}}};
    showNodes({PreviewNode::list(tasks, -1), PreviewNode::figure(figure, -1),
               textViewParagraph(QStringLiteral("smile \u263A\uFE0E as text"))});
    view->selectAll();
    const QString text = view->selectedPlainText();
    EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter));
    // A variation selector after the box would stand between it and the tab, so finding box, tab
    // and word side by side shows that it was dropped. The U+FE0E that belongs to the paragraph's
    // own text has to remain.
    EXPECT_TRUE(text.contains(QStringLiteral("\u2611\tdone"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\u2610\topen"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\u263A\uFE0E as text")));
    view->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

TEST_F(PreviewTextViewTest, ShowingKeepsTheScrollUnlessATopBlockIsPending)
{
    QList<PreviewNode> nodes;
    for (int i = 0; i < 120; ++i)
        nodes.append(textViewParagraph(QStringLiteral("paragraph %1").arg(i)));
    showNodes(nodes);
    // top() answers with a scroll value, not with a place in the content: the first block lies
    // below an inset of 22 and still gives 0.
    EXPECT_EQ(view->top(0), 0);
    view->verticalScrollBar()->setValue(500);
    nodes.append(textViewParagraph(QStringLiteral("one more")));
    showNodes(nodes);
    EXPECT_EQ(view->verticalScrollBar()->value(), 500);

    // A pending block takes precedence over the kept scroll position at the next showing, and is
    // cleared once it has been used.
    view->setPendingTopBlock(60);
    showNodes(nodes);
    EXPECT_FALSE(view->pendingTopBlock());
    ASSERT_TRUE(view->top(60));
    EXPECT_NEAR(view->verticalScrollBar()->value(), *view->top(60), 1);
    EXPECT_EQ(view->topVisibleBlock(), 60);
    // With the one added there are 121 paragraphs, numbered 0 to 120, so 121 is the first number
    // past the end.
    EXPECT_FALSE(view->top(121));
    EXPECT_FALSE(view->top(-1));
}

TEST_F(PreviewTextViewTest, ABlockAtTheEndHasNoPosition)
{
    showNodes({textViewParagraph(QStringLiteral("text")), PreviewNode::quote({}, -1)});
    // The empty quote has an entry among the block starts although it writes no text. Nothing
    // follows it either, so there is no line whose top could be given.
    ASSERT_EQ(view->rendering().blockStarts.size(), 2);
    EXPECT_TRUE(view->top(0));
    EXPECT_FALSE(view->top(1));
}

TEST_F(PreviewTextViewTest, ATopBlockWaitsForWidth)
{
    QList<PreviewNode> nodes;
    for (int i = 0; i < 80; ++i)
        nodes.append(textViewParagraph(QStringLiteral("paragraph %1").arg(i)));
    view->resize(0, 400);
    showNodes(nodes);
    view->setPendingTopBlock(30);
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    // At zero width there is no room to lay out lines, so the request must outlive the events; the
    // resize to 600 then fulfils it without another showing.
    EXPECT_EQ(view->pendingTopBlock(), 30);
    view->resize(600, 400);
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_FALSE(view->pendingTopBlock());
    EXPECT_EQ(view->topVisibleBlock(), 30);
}

TEST_F(PreviewTextViewTest, FigureViewsLieOverTheirRoom)
{
    view->setFigureFactory([](const PreviewFigure &, const PreviewStyle &, QWidget *parent) { return new QWidget(parent); });
    PreviewFigure wide;
    wide.width = 800;
    wide.height = 400;
    PreviewFigure small;
    small.width = 120;
    small.height = 60;
    showNodes({textViewParagraph(QStringLiteral("before")), PreviewNode::figure(wide, -1), PreviewNode::figure(small, -1)});
    ASSERT_EQ(view->figureViews().size(), 2);
    // The insets of 28 on both sides leave 544 of a viewport 600 wide. The figure of 800 by 400 is
    // scaled down to that, keeping its ratio, to 544 by 272; the one of 120 by 60 fits and keeps
    // its size.
    const qreal room = view->viewport()->width() - 56;
    const QRect first = view->figureViews()[0]->geometry();
    EXPECT_NEAR(first.width(), room, 1);
    EXPECT_NEAR(first.height(), room / 2, 1);
    EXPECT_EQ(first.left(), 28);
    EXPECT_EQ(view->figureViews()[1]->geometry().size(), QSize(120, 60));
    EXPECT_GT(view->figureViews()[1]->geometry().top(), first.bottom());
    // They move with the text.
    view->verticalScrollBar()->setValue(100);
    // The scroll value is read back because setValue(100) is clamped to the range, which may be
    // smaller for content this short.
    EXPECT_EQ(view->figureViews()[0]->geometry().top(), first.top() - view->verticalScrollBar()->value());
}

// An empty cell is a cell: wherever it sits, the table keeps its button and its menu item.
TEST_F(PreviewTextViewTest, ATableWithEmptyCellsIsCopiedAsAnyOther)
{
    const auto cell = [](const QString &text) { return PreviewTable::Cell{PreviewSpan::plain(text)}; };
    const PreviewTable::Cell empty;
    // The empty places are, in turn, the first header cell, the table's last cell, a whole row
    // with another after it, and the whole last row.
    const PreviewTable tables[] = {
        {{empty, cell(QStringLiteral("Size"))}, {{cell(QStringLiteral("alpha")), cell(QStringLiteral("1"))}}},
        {{cell(QStringLiteral("Name")), cell(QStringLiteral("Size"))}, {{cell(QStringLiteral("alpha")), empty}}},
        {{cell(QStringLiteral("Name")), cell(QStringLiteral("Size"))}, {{empty, empty}, {cell(QStringLiteral("b")), cell(QStringLiteral("2"))}}},
        {{cell(QStringLiteral("Name")), cell(QStringLiteral("Size"))}, {{cell(QStringLiteral("a")), cell(QStringLiteral("1"))}, {empty, empty}}},
    };
    for (const PreviewTable &table : tables) {
        SCOPED_TRACE(table.markdown().toStdString());
        showNodes({textViewParagraph(QStringLiteral("before")), PreviewNode::table(table, -1)});
        ASSERT_EQ(view->rendering().copyRegions.size(), 1);
        ASSERT_TRUE(view->placement(0));
        const QPointF inside = toViewport(view->placement(0)->frame.center());
        moveTo(inside);
        EXPECT_TRUE(buttonShown());
        std::unique_ptr<QMenu> menu(view->contextMenu(inside.toPoint()));
        ASSERT_FALSE(menu->actions().isEmpty());
        EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Copy Table as Markdown"));
        QGuiApplication::clipboard()->clear();
        menu->actions()[0]->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), table.markdown());
    }
}

// Copy and Select All are the registered commands' on the preview too: their keys reach it
// before a window's items with the same keys, which would act on some other view.
TEST_F(PreviewTextViewTest, CopyAndSelectAllKeysActOnThePreviewBeforeTheWindowsItems)
{
    QWidget window;
    int itemsRun = 0;
    for (const QKeySequence &key : {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_A)}) {
        auto *item = new QAction(&window);
        item->setShortcut(key);
        QObject::connect(item, &QAction::triggered, &window, [&itemsRun] { ++itemsRun; });
        window.addAction(item);
    }
    auto *preview = new PreviewTextView(&window);
    preview->resize(600, 400);
    window.resize(600, 400);
    window.show();
    const QList<PreviewNode> nodes{textViewParagraph(QStringLiteral("first words")), textViewParagraph(QStringLiteral("second words"))};
    preview->show(PreviewTextBuilder::render(nodes, textViewStyle()), textViewStyle());
    window.activateWindow();
    // A window's shortcuts work only while it is active. Without this wait and the one for focus
    // the actions might have had no chance to run, and a count of 0 would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    preview->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([preview] { return preview->hasFocus(); }, EventWaits::deadlineMs));

    // Qt offers a key to the focused widget as a ShortcutOverride event before it matches
    // shortcuts. Accepting that event is how a widget gets the key press ahead of the window's
    // actions.
    QTest::keyClick(preview, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(preview->selectedPlainText(), QStringLiteral("first words\nsecond words"));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(preview, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first words\nsecond words"));
    EXPECT_EQ(itemsRun, 0);
}

} // namespace

// A paint of a band in the middle of a long preview draws the fills and bars of exactly the
// frames in that band, wherever it is scrolled to.
TEST_F(PreviewTextViewTest, APaintOfABandDrawsTheFramesInIt)
{
    QList<PreviewNode> nodes;
    for (int i = 0; i < 60; ++i) {
        nodes.append(textViewParagraph(QStringLiteral("paragraph %1").arg(i)));
        nodes.append(PreviewNode::code(textViewCodeLines(3), std::nullopt, -1));
        nodes.append(PreviewNode::quote({textViewParagraph(QStringLiteral("quoted %1").arg(i))}, -1));
    }
    showNodes(nodes);
    const QColor page = textViewStyle().theme.background;
    QList<QTextFrame *> frames;
    for (QTextFrame *frame : view->document()->rootFrame()->childFrames())
        frames.append(frame);
    ASSERT_EQ(frames.size(), 120);
    const int range = view->verticalScrollBar()->maximum();
    ASSERT_GT(range, 2000);
    for (const int scroll : {0, range / 3, range / 2, range}) {
        SCOPED_TRACE(scroll);
        view->verticalScrollBar()->setValue(scroll);
        const QRect band(0, 120, view->viewport()->width(), 160);
        QImage image(view->viewport()->size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        // The second argument puts the region's top left at the same place in the image, so
        // viewport coordinates can be used to read its pixels.
        view->viewport()->render(&image, band.topLeft(), QRegion(band));
        const int shown = view->verticalScrollBar()->value();
        // The band is painted: its margin shows the page.
        ASSERT_EQ(image.pixelColor(5, band.center().y()), page);
        int seen = 0;
        for (QTextFrame *frame : frames) {
            const QRectF drawn = PreviewRenderingFrame::drawnRect(layout(), frame).translated(0, -shown);
            // Cuts 6 off the frame's ends and 1 off the band's, which keeps the sample clear of
            // the edges. The band covers 120 to 279: a frame from 100 to 160 gives 121 and 154 and
            // is sampled at 137, while one ending at 125 gives 121 and 119 and is passed over.
            const qreal top = std::max(drawn.top() + 6, qreal(band.top() + 1));
            const qreal bottom = std::min(drawn.bottom() - 6, qreal(band.bottom() - 1));
            if (top > bottom)
                continue;
            ++seen;
            // One pixel in from the left edge falls on a quote's bar as well as on a code block's
            // fill.
            const QPoint inside(int(drawn.left()) + 1, int((top + bottom) / 2));
            EXPECT_NE(image.pixelColor(inside), page) << "a frame at " << drawn.top() << " was not drawn, scrolled to " << shown;
        }
        // Keeps the loop from passing merely because no frame reached the band.
        EXPECT_GT(seen, 0);
    }
}
