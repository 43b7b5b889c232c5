#include "Views/EditorAreaFixture.h"

#include "Editor/CodeTextView.h"
#include "Editor/EditorContainerView.h"
#include "Text/TextLayout.h"
#include "Core/Find/FindState.h"
#include "Views/EditorArea/EmptyPaneView.h"
#include "Views/EditorArea/PaneBorderView.h"
#include "Views/EditorArea/PaneSearchOverlay.h"
#include "Views/Find/CompactSearchView.h"
#include "Views/Tabs/TabStripView.h"
#include "Views/Welcome/WelcomeView.h"

#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace {

using EditorAreaViewTest = EditorAreaFixture;

QRect placeIn(QWidget *area, QWidget *pane)
{
    return QRect(pane->mapTo(area, QPoint(0, 0)), pane->size());
}

TEST_F(EditorAreaViewTest, PanesAreArrangedAsTheLayoutSays)
{
    file(QStringLiteral("a.txt"));
    // Where each pane lies against the first: same row (0) or the next row (1), and same
    // column (0) or further right (1).
    const struct {
        SplitLayout layout;
        int groups;
        QList<QPoint> cells;
    } rows[] = {
        {SplitLayout::single, 1, {{0, 0}}},
        {SplitLayout::twoColumns, 2, {{0, 0}, {1, 0}}},
        {SplitLayout::threeColumns, 3, {{0, 0}, {1, 0}, {2, 0}}},
        {SplitLayout::twoRows, 2, {{0, 0}, {0, 1}}},
        {SplitLayout::grid, 4, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        // A missing group leaves its place out: the third pane has the lower row to itself.
        {SplitLayout::grid, 3, {{0, 0}, {1, 0}, {0, 1}}},
        {SplitLayout::twoColumns, 1, {{0, 0}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(SplitLayouts::rawValue(row.layout).toStdString() + " with " + std::to_string(row.groups));
        workspace->setLayout(row.layout);
        workspace->setGroups(workspace->groups().mid(0, row.groups));
        settle();
        const QList<EditorPaneView *> panes = area->panes();
        ASSERT_EQ(panes.size(), row.cells.size());
        QList<int> columns, lines;
        for (EditorPaneView *pane : panes) {
            const QRect place = placeIn(area.get(), pane);
            columns << place.left();
            lines << place.top();
            EXPECT_GE(pane->width(), EditorPaneView::minimumPaneWidth);
        }
        for (qsizetype index = 0; index < panes.size(); ++index) {
            EXPECT_EQ(panes[index]->groupID(), workspace->groups().at(index).id);
            const QPoint cell = row.cells.at(index);
            EXPECT_EQ(columns[index] > columns[0], cell.x() > 0) << index;
            EXPECT_EQ(lines[index] > lines[0], cell.y() > 0) << index;
        }
        if (row.layout == SplitLayout::grid && row.groups == 3) {
            EXPECT_GT(panes[2]->width(), area->width() * 9 / 10);
        }

        // With two panes or more exactly the active one is marked.
        int marked = 0;
        for (EditorPaneView *pane : panes)
            marked += pane->isMarkedActive();
        EXPECT_EQ(marked, row.groups >= 2 ? 1 : 0);
    }
}

TEST_F(EditorAreaViewTest, WelcomeScreenAndEmptyPanes)
{
    settle();
    EXPECT_TRUE(area->showsWelcome()) << "no document in one pane";

    workspace->setLayout(SplitLayout::twoColumns);
    workspace->setShowingWelcome(true);
    settle();
    EXPECT_FALSE(area->showsWelcome());
    ASSERT_EQ(area->panes().size(), 2);
    EXPECT_EQ(pane(0)->contentKind(), PaneContent::Kind::welcome);
    EXPECT_EQ(pane(1)->contentKind(), PaneContent::Kind::empty);

    // A click on the empty pane makes it active, and the welcome screen goes.
    QTest::mouseClick(pane(1)->emptyPane(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(workspace->activeGroupIndex(), 1);
    EXPECT_FALSE(workspace->isShowingWelcome());
    EXPECT_EQ(pane(0)->contentKind(), PaneContent::Kind::empty);
}

// Help ▸ Welcome over two panes of tabs: the active pane shows the welcome screen below its
// tab strip in place of its document, the other pane keeps its text, and choosing a tab brings
// the document back. (A launch never asks for it over restored documents: the window
// preparation's own tests hold that.)
TEST_F(EditorAreaViewTest, TheWelcomeAskedForTakesTheActivePaneOverItsTabsUntilATabIsChosen)
{
    EditorDocument &left = file(QStringLiteral("left.txt"), QStringLiteral("left"));
    EditorDocument &right = file(QStringLiteral("right.txt"), QStringLiteral("right"));
    workspace->setLayout(SplitLayout::twoColumns);
    workspace->insert(left.id(), 0, std::nullopt);
    workspace->insert(right.id(), 1, std::nullopt);
    workspace->activateGroup(1);
    settle();
    EditorSession *rightSession = pane(1)->hostedSession();
    ASSERT_TRUE(rightSession);
    workspace->setShowingWelcome(true);
    settle();

    EXPECT_EQ(pane(0)->contentKind(), PaneContent::Kind::editor);
    ASSERT_TRUE(pane(0)->hostedSession());
    EXPECT_TRUE(pane(0)->hostedSession()->containerView()->isVisible());
    EXPECT_EQ(pane(1)->contentKind(), PaneContent::Kind::welcome);
    ASSERT_TRUE(pane(1)->welcome());
    EXPECT_TRUE(pane(1)->welcome()->isVisible());
    EXPECT_TRUE(pane(1)->tabStrip()->isVisible()) << "the tabs stay, to go back to";
    EXPECT_FALSE(rightSession->containerView()->isVisible());
    EXPECT_FALSE(pane(1)->emptyPane()->isVisible());

    workspace->select(right);
    settle();
    EXPECT_FALSE(workspace->isShowingWelcome());
    EXPECT_EQ(pane(1)->contentKind(), PaneContent::Kind::editor);
    EXPECT_EQ(pane(1)->hostedSession(), rightSession);
    EXPECT_TRUE(rightSession->containerView()->isVisible());
    EXPECT_FALSE(pane(1)->welcome()->isVisible());

    // Asked for again, it stays when the pane's last tab goes.
    workspace->setShowingWelcome(true);
    workspace->removeFromGroup(1, right.id());
    settle();
    EXPECT_EQ(pane(1)->contentKind(), PaneContent::Kind::welcome);
    EXPECT_EQ(pane(0)->contentKind(), PaneContent::Kind::editor);
}

TEST_F(EditorAreaViewTest, TwoPanesOnOneDocumentAreTwoViewsOverOneText)
{
    EditorDocument &notes = file(QStringLiteral("notes.txt"), QStringLiteral("one"));
    workspace->select(notes);
    workspace->splitEditor();
    EditorSession *left = pane(0)->hostedSession();
    EditorSession *right = pane(1)->hostedSession();
    ASSERT_TRUE(left && right);
    EXPECT_NE(left, right);
    EXPECT_NE(left->containerView(), right->containerView());
    EXPECT_TRUE(left->containerView()->isVisible());
    EXPECT_TRUE(right->containerView()->isVisible());
    EXPECT_TRUE(pane(0)->isAncestorOf(left->containerView()));
    EXPECT_TRUE(pane(1)->isAncestorOf(right->containerView()));
    EXPECT_EQ(&left->storage(), &right->storage());
    EXPECT_EQ(right->textView()->window(), area->window());
}

// Adds up the area that paint events ask of the objects it watches.
class PaintedArea : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        }
        return false;
    }

    qint64 pixels = 0;
};

TEST_F(EditorAreaViewTest, TypingInTheMarkedPaneRepaintsOnlyTheEndsOfItsMark)
{
    EditorDocument &notes = file(QStringLiteral("notes.txt"), QStringLiteral("one"));
    workspace->select(notes);
    workspace->splitEditor();
    settle();
    const int active = workspace->activeGroupIndex();
    ASSERT_TRUE(pane(active)->isMarkedActive());
    auto *mark = pane(active)->findChild<PaneBorderView *>();
    ASSERT_TRUE(mark && mark->isVisible());
    EXPECT_FALSE(pane(1 - active)->findChild<PaneBorderView *>()->isVisible()) << "an unmarked pane lays nothing over it";

    CodeTextView *typedIn = pane(active)->hostedSession()->textView();
    // The first edit marks the tab as changed, under the mark's top line.
    typedIn->insertText(QStringLiteral("x"));
    settle();
    PaintedArea markArea;
    PaintedArea textArea;
    mark->installEventFilter(&markArea);
    typedIn->viewport()->installEventFilter(&textArea);
    typedIn->insertText(QStringLiteral("y"));
    settle();
    EXPECT_GT(textArea.pixels, 0);
    // Where the repainted row meets the mark's line at either side, and nothing within.
    const qreal row = typedIn->textLayout()->lineHeight();
    EXPECT_LE(markArea.pixels, qint64(std::ceil(row)) * 4) << "the mark covers its line alone";
}

TEST_F(EditorAreaViewTest, SwitchingTabsSwapsTheViewAndAMovedTabTakesItsViewAlong)
{
    EditorDocument &a = file(QStringLiteral("a.txt"), QStringLiteral("alpha"));
    EditorDocument &b = file(QStringLiteral("b.txt"), QStringLiteral("beta"));
    workspace->select(a);
    workspace->select(b);
    EditorSession *showingB = pane(0)->hostedSession();
    ASSERT_NE(showingB, nullptr);
    EXPECT_EQ(&showingB->document(), &b);
    workspace->select(a);
    EXPECT_EQ(&pane(0)->hostedSession()->document(), &a);
    EXPECT_FALSE(showingB->containerView()->isVisible());

    // Moving A to a new pane: its session and view go along; pane 0 shows B's view again.
    EditorSession *showingA = pane(0)->hostedSession();
    QWidget *viewOfA = showingA->containerView();
    workspace->moveActiveTab(1);
    EXPECT_EQ(pane(1)->hostedSession(), showingA);
    EXPECT_TRUE(pane(1)->isAncestorOf(viewOfA));
    EXPECT_TRUE(viewOfA->isVisible());
    EXPECT_EQ(pane(0)->hostedSession(), showingB);
    EXPECT_EQ(workspace->activeGroupIndex(), 1);
}

// Files opened a batch per turn move the selection on before the turn after a hosting comes:
// the editor hosted then must not take the keyboard, nor bring its tab back to the front.
TEST_F(EditorAreaViewTest, AnEditorHostedBeforeTheSelectionMovedOnDoesNotTakeItBack)
{
    QApplication::setActiveWindow(area.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(area.get()));
    EditorDocument &a = file(QStringLiteral("a.txt"), QStringLiteral("alpha"));
    EditorDocument &b = file(QStringLiteral("b.txt"), QStringLiteral("beta"));
    QList<QUuid> selected;
    QObject::connect(workspace.get(), &Workspace::groupsChanged, area.get(),
            [&] { selected << workspace->groups().first().selectedID.value_or(QUuid()); });
    workspace->select(a);
    // One pass: the pane hosts a's editor; what it does on the turn after has not run yet.
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(area->panes().isEmpty());
    ASSERT_NE(area->panes().first()->hostedSession(), nullptr);
    ASSERT_EQ(area->panes().first()->hostedSession()->document().id(), a.id());
    workspace->select(b);
    EXPECT_EQ(describe(), QStringList{u"a.txt b.txt*"_qs});
    const qsizetype bSelected = selected.indexOf(b.id());
    ASSERT_GE(bSelected, 0);
    EXPECT_LT(selected.lastIndexOf(a.id()), bSelected) << "a was selected again";
    EXPECT_EQ(pane(0)->hostedSession()->document().id(), b.id());
    EXPECT_TRUE(pane(0)->hostedSession()->textView()->hasFocus());
}

TEST_F(EditorAreaViewTest, FoldingAPaneAwayKeepsItsSessionsViews)
{
    EditorDocument &a = file(QStringLiteral("a.txt"), QStringLiteral("alpha"));
    EditorDocument &b = file(QStringLiteral("b.txt"), QStringLiteral("beta"));
    workspace->select(a);
    workspace->setLayout(SplitLayout::twoColumns);
    workspace->activateGroup(1);
    workspace->select(b);
    EditorSession *showingB = pane(1)->hostedSession();
    ASSERT_NE(showingB, nullptr);
    workspace->setLayout(SplitLayout::single);
    settle();
    ASSERT_EQ(area->panes().size(), 1);
    // B's session moved to the kept pane and its view lives on.
    EXPECT_EQ(EditorSession::in(b, workspace->groups().first().id), showingB);
    EXPECT_NE(showingB->containerView(), nullptr);
    workspace->select(b);
    EXPECT_EQ(pane(0)->hostedSession(), showingB);
}

} // namespace

namespace {

TEST_F(EditorAreaViewTest, TheFindBoxLiesOverTheActivePaneOnly)
{
    workspace->select(file(QStringLiteral("a.txt"), QStringLiteral("alpha")));
    workspace->splitEditor();
    workspace->find().setScope(SearchScope::currentFile);
    workspace->find().setVisible(true);
    settle();
    ASSERT_NE(pane(1)->searchOverlay(), nullptr);
    EXPECT_EQ(pane(0)->searchOverlay(), nullptr);
    PaneSearchOverlay *box = pane(1)->searchOverlay();
    EXPECT_LE(box->width(), PaneSearchOverlay::widest);
    const QRect place(box->mapTo(pane(1), QPoint(0, 0)), box->size());
    EXPECT_EQ(pane(1)->width() - place.right() - 1, PaneSearchOverlay::inset);
    QWidget *hit = pane(1)->childAt(place.center());
    EXPECT_TRUE(hit == box || box->isAncestorOf(hit)) << "above the hosted editor";

    workspace->activateGroup(0);
    EXPECT_NE(pane(0)->searchOverlay(), nullptr);
    EXPECT_EQ(pane(1)->searchOverlay(), nullptr);
    workspace->find().setScope(SearchScope::inFiles);
    settle();
    EXPECT_EQ(pane(0)->searchOverlay(), nullptr) << "searching in files";
}

// The box grows as its replace row and its status line appear, rather than squashing its
// rows into the height it had.
TEST_F(EditorAreaViewTest, TheFindBoxGrowsWithItsRows)
{
    workspace->select(file(QStringLiteral("a.txt"), QStringLiteral("alpha beta alpha")));
    workspace->find().setScope(SearchScope::currentFile);
    workspace->find().setVisible(true);
    settle();
    PaneSearchOverlay *box = pane(0)->searchOverlay();
    ASSERT_NE(box, nullptr);
    const int findOnly = box->height();

    workspace->find().setShowsReplace(true);
    workspace->find().setStatus(QStringLiteral("3 matches"));
    ASSERT_TRUE(QTest::qWaitFor([box, findOnly] { return box->height() > findOnly; }, EventWaits::deadlineMs));
    settle();
    EXPECT_GE(box->height(), box->sizeHint().height());
    const auto *replacement = box->searchBox()->replacementField();
    EXPECT_GE(replacement->height(), replacement->sizeHint().height()) << "the replace field keeps its height";
}

TEST_F(EditorAreaViewTest, APluginDiffBufferShowsAsADiff)
{
    VirtualSource source;
    source.pluginID = QStringLiteral("org.example");
    source.key = QStringLiteral("changes");
    source.presentation = VirtualSource::Presentation::diff;
    ASSERT_TRUE(workspace->openVirtual(source, QStringLiteral("changes"), QStringLiteral("@@ -1 +1 @@\n-a\n+b\n")));
    EXPECT_EQ(pane(0)->contentKind(), PaneContent::Kind::diff);
    EXPECT_EQ(pane(0)->hostedSession(), nullptr);
}

} // namespace
