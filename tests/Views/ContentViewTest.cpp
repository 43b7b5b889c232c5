/*
 * Runs the window's whole content view over a test workspace and checks how its panels are sized,
 * shown and hidden. The tests change the window chrome or the shared settings, let posted events
 * run where the layout has to follow, then compare the widgets with the stored state. View,
 * workspace and settings are made anew for each test, so that one test's widths and switches do
 * not reach the next.
 */
#include "Views/ContentView.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Find/FindState.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceTestParts.h"
#include "Platform/UserDefaults.h"
#include "Views/SidePanelResizeHandle.h"
#include "Views/Sidebar/BookmarksPanelView.h"
#include "Views/Sidebar/SidebarView.h"
#include "Views/StatusBar/StatusBarView.h"
#include "support/EventWaits.h"
#include "support/IsolatedTest.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace {

class ContentViewTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        bookmarks = std::make_unique<BookmarkStore>(UserDefaults::standard(), QStringLiteral("securityScopedBookmarks"));
        // The settings are shared by the whole process, so they are reset before the workspace
        // uses them and again once the view and workspace are gone.
        AppSettings::resetSharedForTesting();
        workspace = makeTestWorkspace(*bookmarks, library, pathFor(QStringLiteral("backups")));
        view = std::make_unique<ContentView>(*workspace);
        view->resize(1200, 800);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        // The view refers to the workspace, and the workspace was made with the bookmark store, so
        // they go in that order; the store lasts until the fixture dies.
        view.reset();
        workspace.reset();
        AppSettings::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    // Lets the view catch up with the changes of this turn, and its layout with the view.
    static void settle() { ASSERT_TRUE(EventWaits::drainPostedEvents()); }

    // Sends press, move and release straight to the handle, with positions in global coordinates.
    // The local position is worked out anew for each event, as the handle may have moved in
    // between.
    static void drag(QWidget &handle, QPoint from, QPoint to)
    {
        const auto send = [&handle](QEvent::Type type, QPoint global, Qt::MouseButtons held) {
            QMouseEvent event(type, handle.mapFromGlobal(QPointF(global)), QPointF(global), Qt::LeftButton, held,
                              Qt::NoModifier);
            QApplication::sendEvent(&handle, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    // Made in SetUp, over the test's own settings: the fixture is made before them.
    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<ContentView> view;
};

TEST_F(ContentViewTest, TheWindowCannotBeSmallerThanItsContentAllows)
{
    EXPECT_EQ(view->minimumSize(), QSize(760, 480));
    // Qt holds a resize to the minimum size, so asking for 300 by 200 cannot go below 760 by 480.
    view->resize(300, 200);
    EXPECT_GE(view->width(), 760);
    EXPECT_GE(view->height(), 480);
}

TEST_F(ContentViewTest, DraggingTheSidebarHandleResizesWithinItsRangeAndIsKept)
{
    workspace->chrome().setShowSidebar(true);
    settle();
    ASSERT_TRUE(view->sidebar()->isVisible());
    QWidget *panel = view->sidebar()->findChild<QWidget *>(QStringLiteral("sidebar"));
    auto *handle = view->sidebar()->findChild<SidePanelResizeHandle *>();
    ASSERT_TRUE(panel && handle);
    EXPECT_EQ(panel->width(), 258);

    drag(*handle, {300, 300}, {350, 300});
    settle();
    EXPECT_EQ(workspace->chrome().sidebarWidth(), 308);
    EXPECT_EQ(panel->width(), 308);
    EXPECT_EQ(UserDefaults::standard().doubleForKey(QStringLiteral("sidebarWidth")), 308);

    // 700 more on top of 308 would make 1008, which is held to 600; then 1000 to the left is held
    // to 200.
    drag(*handle, {300, 300}, {1000, 300});
    EXPECT_EQ(workspace->chrome().sidebarWidth(), 600);
    drag(*handle, {1000, 300}, {0, 300});
    EXPECT_EQ(workspace->chrome().sidebarWidth(), 200);
}

TEST_F(ContentViewTest, AHiddenSidebarIsMadeAtItsFirstShowingWithWhatWasChosenMeanwhile)
{
    // The sidebar is not built until it is first shown, so a panel chosen before that has to be
    // kept by the workspace and picked up on creation.
    ASSERT_FALSE(workspace->chrome().showSidebar());
    EXPECT_EQ(view->findChild<SidebarView *>(), nullptr);

    workspace->setSidebarPanel(SidebarPanel::bookmarks());
    workspace->chrome().setShowSidebar(true);
    settle();
    auto *sidebar = view->findChild<SidebarView *>();
    ASSERT_TRUE(sidebar);
    EXPECT_TRUE(sidebar->isVisible());
    EXPECT_EQ(sidebar->currentPage(), sidebar->bookmarksPanel());
    EXPECT_EQ(sidebar->width(), 258);

    workspace->chrome().setShowSidebar(false);
    settle();
    workspace->chrome().setShowSidebar(true);
    settle();
    EXPECT_EQ(view->findChildren<SidebarView *>().size(), 1);
}

TEST_F(ContentViewTest, TheTerminalSitsBetweenTheSidePanelsOrUnderAllOfThem)
{
    WindowChrome &chrome = workspace->chrome();
    chrome.setShowSidebar(true);
    chrome.setShowRightDock(true);
    chrome.setShowTerminal(true);
    settle();
    EXPECT_EQ(view->terminalPanel()->width(), view->editorArea()->width());
    EXPECT_EQ(view->terminalPanel()->height(), 220);

    AppSettings::shared().setTerminalBetweenSidePanels(false);
    settle();
    EXPECT_EQ(view->terminalPanel()->width(), view->width());

    chrome.setTerminalMaximized(true);
    settle();
    EXPECT_FALSE(view->editorArea()->isVisible());
    // Maximized, the terminal takes the full height but for the status bar and one further pixel.
    EXPECT_EQ(view->terminalPanel()->height(), view->height() - ContentView::statusBarHeight - 1);
    // Hiding the terminal while it is maximized must bring the editor area back, or neither of
    // them would be seen.
    chrome.setShowTerminal(false);
    settle();
    EXPECT_TRUE(view->editorArea()->isVisible());
    EXPECT_FALSE(view->terminalPanel()->isVisible());

    AppSettings::shared().setShowStatusBar(false);
    settle();
    EXPECT_FALSE(view->statusBar()->isVisible());
    EXPECT_EQ(view->editorArea()->height(), view->height());
}

TEST_F(ContentViewTest, SwitchingTheFindDialogOffHandsAFolderSearchToTheSidebar)
{
    AppSettings::shared().setUseFindDialog(true);
    workspace->find().setVisible(true);
    // The case that must not open the sidebar comes first, since with the sidebar already open the
    // check would prove nothing.
    workspace->find().setScope(SearchScope::currentFile);
    AppSettings::shared().setUseFindDialog(false);
    EXPECT_FALSE(workspace->chrome().showSidebar()) << "a search of this file stays where it is";

    AppSettings::shared().setUseFindDialog(true);
    workspace->find().setScope(SearchScope::inFiles);
    // No events are run before the checks: the sidebar's state, its panel and the stored default
    // have changed by the time the setter returns.
    AppSettings::shared().setUseFindDialog(false);
    EXPECT_TRUE(workspace->chrome().showSidebar());
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::results());
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("showSidebar")));
}

} // namespace
