/*
 * Drives a real sidebar over a real workspace and checks that the two stay in step. A click on the
 * switcher or on a row has to reach the workspace, and a change made in the workspace or the
 * settings has to show in the sidebar. The sidebar catches up through the event loop, so a test
 * makes its change, calls settle() and only then looks. Besides switching panels, the tests cover
 * the simple sidebar, the folder panel's title, the list of open files and the opening of Find in
 * Files.
 */
#include "SidebarFixture.h"

#include "Core/Find/FindState.h"
#include "Core/Window/WindowChrome.h"
#include "Views/Sidebar/DocumentsPanelView.h"
#include "Views/Sidebar/FolderPanelView.h"
#include "Views/Sidebar/PanelSwitcher.h"
#include "Views/Sidebar/SidebarView.h"
#include "Views/Sidebar/SymbolsPanelView.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace {

class SidebarViewTest : public SidebarFixture {
protected:
    void SetUp() override
    {
        SidebarFixture::SetUp();
        sidebar = std::make_unique<SidebarView>(*workspace);
        sidebar->resize(260, 600);
        sidebar->show();
        settle();
    }
    void TearDown() override
    {
        // The sidebar was built on the workspace, so it goes before the base class takes the
        // workspace down.
        sidebar.reset();
        SidebarFixture::TearDown();
    }

    // The segments' help texts in the order they are shown, which lets a test check both which
    // panels are offered and their order.
    QStringList tooltips() const
    {
        QStringList help;
        for (const PanelSwitcher::Segment &segment : sidebar->switcher()->segments())
            help << segment.help;
        return help;
    }

    // Clicks the middle of a segment as a person would, then lets the sidebar catch up. The index
    // counts the segments shown now: in the full sidebar 0 is the folder, 3 the function list and
    // 4 the search results, while in the simple one the search results are at 2.
    void pick(qsizetype segment)
    {
        PanelSwitcher *switcher = sidebar->switcher();
        click(*switcher, switcher->segmentRect(segment).center());
        settle();
    }

    std::unique_ptr<SidebarView> sidebar;
};

TEST_F(SidebarViewTest, TheSwitcherOffersFivePanelsOrThreeWhenSimple)
{
    EXPECT_EQ(tooltips(), (QStringList{"Folder", "Open Files", "Bookmarks", "Function List", "Search Results"}));
    AppSettings::shared().setSimpleSidebar(true);
    settle();
    EXPECT_EQ(tooltips(), (QStringList{"Folder", "Open Files", "Search Results"}));
}

// The way to the vault heads the sidebar, except in the simple one.
TEST_F(SidebarViewTest, TheVaultEntryShowsUnlessTheSidebarIsSimple)
{
    // isVisibleTo() asks whether the entry would show if the sidebar did, so the answer does not
    // depend on the window itself being on screen.
    EXPECT_TRUE(sidebar->vaultEntry()->isVisibleTo(sidebar.get()));
    auto *button = sidebar->vaultEntry()->findChild<QPushButton *>();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), u"Vault"_qs);
    AppSettings::shared().setSimpleSidebar(true);
    settle();
    EXPECT_FALSE(sidebar->vaultEntry()->isVisibleTo(sidebar.get()));
}

TEST_F(SidebarViewTest, PickingASegmentStoresTheChoiceAndShowsItsPanel)
{
    EXPECT_EQ(sidebar->currentPage(), sidebar->documentsPanel()) << "a new window starts on the open files";
    pick(3);
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::symbols());
    EXPECT_EQ(sidebar->currentPage(), sidebar->symbolsPanel());
    EXPECT_EQ(sidebar->switcher()->selection(), SidebarPanel::symbols());
    pick(0);
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::files());
    EXPECT_EQ(sidebar->currentPage(), sidebar->folderPanel());

    // Other parts of the program switch the sidebar the same way.
    workspace->setSidebarPanel(SidebarPanel::documents());
    settle();
    EXPECT_EQ(sidebar->currentPage(), sidebar->documentsPanel());
    EXPECT_EQ(sidebar->switcher()->selection(), SidebarPanel::documents());
}

TEST_F(SidebarViewTest, AnAgentPanelShowsTheOpenFilesWithNoSegmentChosen)
{
    workspace->setSidebarPanel(SidebarPanel::cli(CommandLineAgent::codex));
    settle();
    EXPECT_EQ(sidebar->currentPage(), sidebar->documentsPanel());
    const auto segments = sidebar->switcher()->segments();
    // The switcher keeps the agent panel as its selection, and as no segment stands for that
    // panel, none is marked, not even the open files that are on show.
    EXPECT_TRUE(std::ranges::none_of(segments, [&](const PanelSwitcher::Segment &segment) {
        return sidebar->switcher()->selection() == segment.panel;
    }));
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::cli(CommandLineAgent::codex)) << "kept while not simple";
}

TEST_F(SidebarViewTest, TheSimpleSidebarStoresTheFolderPanelInPlaceOfOneItDoesNotOffer)
{
    struct Case {
        SidebarPanel chosen;
        SidebarPanel stored;
    };
    // The first four panels are missing from the simple sidebar and turn into the folder panel;
    // the last two are offered there and stay as they are.
    const QList<Case> cases{
        {SidebarPanel::bookmarks(), SidebarPanel::files()},
        {SidebarPanel::symbols(), SidebarPanel::files()},
        {SidebarPanel::plugin(QStringLiteral("tools/outline")), SidebarPanel::files()},
        {SidebarPanel::agent(), SidebarPanel::files()},
        {SidebarPanel::documents(), SidebarPanel::documents()},
        {SidebarPanel::results(), SidebarPanel::results()},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.chosen.id().toStdString());
        // The full sidebar comes back first, so that the panel is chosen while it is still
        // allowed. Turning the simple one on is then the step that replaces it: symbols() becomes
        // files(), while results() stays.
        AppSettings::shared().setSimpleSidebar(false);
        workspace->setSidebarPanel(test.chosen);
        AppSettings::shared().setSimpleSidebar(true);
        settle();
        EXPECT_EQ(workspace->sidebarPanel(), test.stored);
        EXPECT_EQ(sidebar->effectivePanel(), test.stored);
        // Turning it off again leaves the stored choice as it is.
        AppSettings::shared().setSimpleSidebar(false);
        settle();
        EXPECT_EQ(workspace->sidebarPanel(), test.stored);
    }
}

TEST_F(SidebarViewTest, ChoosingSearchResultsOpensFindInFilesUnlessItIsUp)
{
    FindState &find = workspace->find();
    struct Case {
        bool visible;
        SearchScope scope;
        bool opens;
    };
    // Find in Files counts as up only when the find bar is visible and its scope is inFiles. A
    // hidden bar, or a visible one that searches the current file, has to be changed.
    for (const Case &test : {Case{false, SearchScope::currentFile, true}, Case{true, SearchScope::currentFile, true},
                             Case{true, SearchScope::inFiles, false}}) {
        SCOPED_TRACE(test.visible);
        // Starts from another panel, because only a real change to the search results opens Find
        // in Files. Without this, the second case would begin on the results left by the first.
        workspace->setSidebarPanel(SidebarPanel::documents());
        find.setVisible(test.visible);
        find.setScope(test.scope);
        settle();
        // Made after the case's own set-up has settled, so it records only what the click causes.
        // In the third case the bar is already right, and no change may be signalled.
        QSignalSpy changes(&find, &FindState::changed);
        pick(4);
        EXPECT_TRUE(find.isVisible());
        EXPECT_EQ(find.scope(), SearchScope::inFiles);
        EXPECT_EQ(!changes.isEmpty(), test.opens);
        // Choosing it again while it is chosen does nothing.
        find.setVisible(false);
        workspace->setSidebarPanel(SidebarPanel::results());
        settle();
        EXPECT_FALSE(find.isVisible());
    }
}

TEST_F(SidebarViewTest, TheFolderPanelInvitesToOpenAFolderAndNamesTheFolders)
{
    pick(0);
    FolderPanelView *folder = sidebar->folderPanel();
    EXPECT_TRUE(folder->showsEmptyState());

    const QString one = pathFor(QStringLiteral("alpha"));
    const QString two = pathFor(QStringLiteral("beta"));
    QDir().mkpath(one);
    QDir().mkpath(two);
    // The second value is the folder's own name. Without one the title is the directory's name,
    // "alpha"; with "Site" it is that; and with two folders it becomes a count.
    workspace->folders().setWorkspaceFolders({{QUrl::fromLocalFile(one), std::nullopt}});
    settle();
    EXPECT_FALSE(folder->showsEmptyState());
    EXPECT_EQ(folder->titleLabel()->text(), QStringLiteral("alpha"));
    workspace->folders().setWorkspaceFolders({{QUrl::fromLocalFile(one), QStringLiteral("Site")}});
    settle();
    EXPECT_EQ(folder->titleLabel()->text(), QStringLiteral("Site"));
    workspace->folders().setWorkspaceFolders({{QUrl::fromLocalFile(one), std::nullopt}, {QUrl::fromLocalFile(two), std::nullopt}});
    settle();
    EXPECT_EQ(folder->titleLabel()->text(), QStringLiteral("2 folders"));
    workspace->folders().setWorkspaceName(QString());
    settle();
    EXPECT_EQ(folder->titleLabel()->text(), QString()) << "a workspace's name wins, even an empty one";
}

TEST_F(SidebarViewTest, OpenFilesListsEveryDocumentAndAClickShowsIt)
{
    EditorDocument &first = file(QStringLiteral("first.txt"), QStringLiteral("one\n"));
    EditorDocument &second = file(QStringLiteral("second.txt"), QStringLiteral("two\n"));
    // Selected explicitly, so that the first row is the chosen one and the click on the second has
    // something to change.
    workspace->select(first);
    settle();
    DocumentsPanelView *panel = sidebar->documentsPanel();
    SidebarListView *list = panel->list();
    ASSERT_EQ(list->rows().rows().size(), 2);
    EXPECT_EQ(list->rows().rows().at(0).text, QStringLiteral("first.txt"));
    EXPECT_TRUE(list->rows().rows().at(0).isSelected);
    EXPECT_EQ(list->rows().rows().at(1).tooltip, second.fullPath());

    clickRow(*list, 1);
    settle();
    EXPECT_EQ(workspace->activeDocument(), &second);
    EXPECT_TRUE(list->rows().rows().at(1).isSelected);

    // Changing the text alone is not the whole step: refreshDirtyState() brings the document's
    // unsaved state up to date, and the row shows it after settle().
    second.textStorage().setString(QStringLiteral("changed\n"));
    second.refreshDirtyState();
    settle();
    EXPECT_TRUE(list->rows().rows().at(1).unsaved);
}

TEST_F(SidebarViewTest, AClickOnADocumentTakesAFullHeightTerminalBackFirst)
{
    EditorDocument &first = file(QStringLiteral("first.txt"), QStringLiteral("one\n"));
    file(QStringLiteral("second.txt"), QStringLiteral("two\n"));
    workspace->select(first);
    workspace->chrome().setShowTerminal(true);
    // A full-height terminal covers the editors, so a document chosen now would stay out of sight.
    // The click therefore has to do two things: end the maximized state and select the document.
    workspace->chrome().setTerminalMaximized(true);
    settle();
    clickRow(*sidebar->documentsPanel()->list(), 1);
    settle();
    EXPECT_FALSE(workspace->chrome().terminalMaximized());
    EXPECT_EQ(workspace->activeDocument()->displayName(), QStringLiteral("second.txt"));
}

} // namespace
