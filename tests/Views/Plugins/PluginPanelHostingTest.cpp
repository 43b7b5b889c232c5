/*
 * Runs script plug-ins in a real workspace and checks how their panels become pages of the sidebar
 * and the right dock. The fixture installs one plug-in with two left panels and one right panel,
 * and reloads the workspace's plug-ins before a test builds its view. Tests choose a panel through
 * the workspace or a click, let the views settle, and read the page's first label to tell which
 * panel was drawn. Page deletion and signal-driven redraws are checked only after posted events
 * are drained. The hooks set on static members outlive a test, so they are cleared again.
 */
#include "Views/EditorAreaFixture.h"

#include "Core/Folders/WindowFolders.h"
#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Workspace/WindowPluginFolders.h"
#include "Core/Workspace/WindowPlugins.h"
#include "Views/Plugins/PanelLabelView.h"
#include "Views/Plugins/PanelNodeList.h"
#include "Views/Plugins/PluginPanelPage.h"
#include "Views/Plugins/PluginPanelView.h"
#include "Views/RightDockView.h"
#include "Views/Sidebar/PanelSwitcher.h"
#include "Views/Sidebar/SidebarView.h"

#include <QFile>
#include <QTest>

namespace {

// Plug-in panels as pages of a window's sidebar and right dock, from plug-ins installed in the
// test's home.
class PluginPanelHostingTest : public EditorAreaFixture {
protected:
    void SetUp() override
    {
        // Set before the base fixture runs, so whatever that builds already finds the in-memory
        // store.
        WindowPlugins::setSharedSecrets(std::make_shared<MemorySecretStore>());
        EditorAreaFixture::SetUp();
        RightDockView::setPageMaker(SidebarPanel::Kind::plugin, [](Workspace &workspace, const SidebarPanel &panel) -> QWidget * {
            return PluginPanelPage::make(workspace, panel.pluginPanelKey());
        });
        // The title is the id in capitals and the heading is the bare id, so tab help and page
        // content can't be confused: panel one has title ONE and heading one. The tags in the
        // plug-in's name must come back as plain characters.
        WindowPluginFolders::add(QStringLiteral("a"), QStringLiteral("org.example.a"), QStringLiteral("Alpha <b>Tools</b>"), R"(
            for (const [id, side] of [['one', 'left'], ['two', 'left'], ['dock', 'right']])
                halvenor.addPanel({id, title: id.toUpperCase(), symbol: 'doc.text', side,
                                   render: () => [{type: 'heading', text: id}]});
        )");
        // The folder was added after the base set-up, so its plug-in has no runtime until this
        // reload.
        workspace->plugins().reload();
        ASSERT_EQ(workspace->plugins().runtimes().size(), 1);
    }
    void TearDown() override
    {
        RightDockView::setPageMaker(SidebarPanel::Kind::plugin, {});
        EditorAreaFixture::TearDown();
        WindowPlugins::setSharedSecrets(nullptr);
    }

    static QStringList helps(const PanelSwitcher &switcher)
    {
        QStringList found;
        for (const PanelSwitcher::Segment &segment : switcher.segments())
            found << segment.help;
        return found;
    }
    // Gives an empty string when the page is no plug-in panel, has no blocks, or starts with
    // something other than a label; a failed page therefore fails the comparison instead of
    // crashing.
    static QString heading(QWidget *page)
    {
        auto *panel = qobject_cast<PluginPanelView *>(page);
        const auto *label = panel ? dynamic_cast<PanelLabelView *>(panel->nodeList()->views().value(0)) : nullptr;
        return label ? label->text() : QString();
    }
};

TEST_F(PluginPanelHostingTest, theFullSidebarOffersTheLeftPanelsAndEachChoiceStartsAfresh)
{
    SidebarView sidebar(*workspace);
    sidebar.resize(260, 500);
    sidebar.show();
    settle();
    const QStringList full = helps(*sidebar.switcher());
    // Five segments come first, so mid(5) is exactly the two left panels; the right panel must not
    // be among the seven.
    ASSERT_EQ(full.size(), 7);
    EXPECT_EQ(full.mid(5), (QStringList{"ONE — Alpha <b>Tools</b>", "TWO — Alpha <b>Tools</b>"}));
    EXPECT_EQ(sidebar.switcher()->segments().at(5).symbol, QStringLiteral("doc.text"));

    workspace->setSidebarPanel(SidebarPanel::plugin(QStringLiteral("org.example.a/one")));
    settle();
    EXPECT_EQ(heading(sidebar.currentPage()), QStringLiteral("one"));
    // A QPointer becomes null when its object is destroyed, which is how the test sees that the
    // old page went away.
    QPointer<PluginPanelView> first = sidebar.pluginPanel();
    workspace->setSidebarPanel(SidebarPanel::plugin(QStringLiteral("org.example.a/two")));
    settle();
    EXPECT_EQ(heading(sidebar.currentPage()), QStringLiteral("two"));
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_TRUE(first.isNull()) << "another panel gets a page of its own";

    // The simple sidebar has no plug-in segments, so the workspace must also fall back from the
    // chosen panel to files.
    AppSettings::shared().setSimpleSidebar(true);
    settle();
    EXPECT_EQ(helps(*sidebar.switcher()).size(), 3);
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::files());
    EXPECT_EQ(sidebar.pluginPanel(), nullptr);
}

TEST_F(PluginPanelHostingTest, theRightDockOffersTheRightPanelsAndFillsItselfWithTheChosenOne)
{
    RightDockView dock(*workspace);
    dock.resize(320, 500);
    dock.show();
    settle();
    const SidebarPanel panel = SidebarPanel::plugin(QStringLiteral("org.example.a/dock"));
    ASSERT_EQ(dock.switcher()->segments().size(), 4);
    EXPECT_EQ(dock.switcher()->segments().last().panel, panel);
    EXPECT_EQ(dock.symbol(panel), QStringLiteral("doc.text"));
    EXPECT_EQ(dock.help(panel), QStringLiteral("DOCK — Alpha <b>Tools</b>"));

    // The plug-in's segment is last of four, hence index 3.
    QTest::mouseClick(dock.switcher(), Qt::LeftButton, {}, dock.switcher()->segmentRect(3).center());
    settle();
    EXPECT_EQ(workspace->rightPanel(), panel);
    QWidget *page = dock.currentPage();
    EXPECT_EQ(heading(page), QStringLiteral("dock"));
    EXPECT_EQ(page->width(), dock.width());

    QPointer<QWidget> shown = page;
    workspace->setRightPanel(SidebarPanel::agent());
    settle();
    workspace->setRightPanel(panel);
    settle();
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_TRUE(shown.isNull()) << "chosen again, the panel starts afresh";
    EXPECT_EQ(heading(dock.currentPage()), QStringLiteral("dock"));
}

TEST_F(PluginPanelHostingTest, thePanelRedrawsWhenTheWindowsFoldersOrActiveDocumentChange)
{
    PluginPanelView *view = PluginPanelPage::make(*workspace, QStringLiteral("org.example.a/dock"));
    // The page is made without a parent here, so the test owns it.
    std::unique_ptr<PluginPanelView> owned(view);
    view->show();
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    // Counted after the drain, so that draws from showing the view don't blur the steps below.
    int renders = view->renderCount();
    for (auto signal : {&WindowFolders::folderRefreshTokenChanged, &WindowFolders::folderContentTokenChanged}) {
        emit (workspace->folders().*signal)();
        ASSERT_TRUE(EventWaits::drainPostedEvents());
        EXPECT_EQ(view->renderCount(), ++renders);
    }
    EditorDocument &document = file(QStringLiteral("a.txt"), QStringLiteral("a"));
    workspace->open(*document.url());
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(workspace->activeDocument(), &document);
    EXPECT_EQ(view->renderCount(), renders + 1) << "another active document, one redraw";
    // The signal alone is no reason to draw: the active document is compared with the one last
    // drawn for.
    emit workspace->groupsChanged();
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(view->renderCount(), renders + 1) << "the same document draws nothing again";
}

TEST_F(PluginPanelHostingTest, aRowNamingAVaultNeverOpensItWhileAFileBesideItDoes)
{
    const QString vault = pathFor(QStringLiteral("secret.HalvenorVault"));
    const QString notes = pathFor(QStringLiteral("notes.txt"));
    // Both files exist on disk, so a missing file can't be why the vault stays closed. Each is
    // flushed when its QFile goes out of scope.
    for (const QString &path : {vault, notes}) {
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write("x");
    }
    QList<QUrl> vaults;
    // The opener holds a reference to the local list, so it has to be cleared before the test
    // returns.
    Workspace::setVaultOpener([&vaults](const QUrl &url) { vaults << url; });
    WindowPluginFolders::add(QStringLiteral("b"), QStringLiteral("org.example.b"), QStringLiteral("B"),
                             QStringLiteral("halvenor.addPanel({id: 'p', title: 'P', render: () => [{type: 'rows', rows: "
                                            "[{title: '%1'}, {title: '%2'}]}]});")
                                 .arg(vault, notes)
                                 .toUtf8());
    workspace->plugins().reload();
    std::unique_ptr<PluginPanelView> view(PluginPanelPage::make(*workspace, QStringLiteral("org.example.b/p")));
    view->show();
    // Calls the selection path directly with the row's title, the text that names the file.
    view->selected(vault);
    view->selected(notes);
    Workspace::setVaultOpener({});
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_TRUE(vaults.isEmpty());
    EXPECT_EQ(workspace->openDocument(QUrl::fromLocalFile(vault)), nullptr);
    ASSERT_NE(workspace->activeDocument(), nullptr);
    EXPECT_EQ(workspace->activeDocument()->url(), QUrl::fromLocalFile(notes));
}

} // namespace
