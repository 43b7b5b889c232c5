/*
 * Checks the Plugins menu of a real editor window, first with no plug-ins and then with two small
 * scripted ones. The second fixture builds on the first: it writes plug-in folders once the window
 * is up and chooses Reload Plugins, so they arrive by the same way as from the menu. The tests
 * read titles with their "&" intact, since telling a mnemonic from a shown "&" is part of what
 * they check. Menus are opened by emitting their `aboutToShow` before their items are read, and
 * commands are run by triggering their actions against the active document.
 */
#include "App/MenuTest.h"

#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Workspace/WindowPluginFolders.h"
#include "Core/Workspace/WindowPlugins.h"
#include "Views/Plugins/PluginManagerSheet.h"
#include "Views/SheetHost.h"

#include <QDialog>
#include <QPushButton>

namespace {

class PluginsMenuTest : public MenuTest {
protected:
    void SetUp() override
    {
        // Has to come before the base setup, which opens the window and waits until its plug-ins
        // are loaded; from then on the window works with the secrets in memory.
        WindowPlugins::setSharedSecrets(std::make_shared<MemorySecretStore>());
        MenuTest::SetUp();
    }
    void TearDown() override
    {
        MenuTest::TearDown();
        // The store is taken away only after the base has destroyed the app and its window.
        WindowPlugins::setSharedSecrets(nullptr);
    }

    // The titles of the Plugins menu as it opens now, "-" for a divider.
    QStringList titles() const
    {
        // A path of one title is found in the menu bar without opening anything, so the menu has
        // to be opened here before its items are read.
        QMenu *menu = require({"Plugins"}).menu();
        emit menu->aboutToShow();
        QStringList shown;
        // The text is taken as it is, not through `plain`, so the expected lists also fix the
        // letter of each mnemonic.
        for (QAction *action : menu->actions())
            shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
        emit menu->aboutToHide();
        return shown;
    }
};

TEST_F(PluginsMenuTest, AWindowWithoutPluginsSaysSoAboveItsOwnItems)
{
    EXPECT_EQ(titles(), QStringList({QStringLiteral("&No Plugins Loaded"), QStringLiteral("-"),
                                     QStringLiteral("&Get Plugins…"), QStringLiteral("&Manage Plugins…"),
                                     QStringLiteral("&Reload Plugins"), QStringLiteral("&Install Plugin…"),
                                     QStringLiteral("Reveal Plugins &Folder in File Manager")}));
    EXPECT_FALSE(isEnabled({"Plugins", "No Plugins Loaded"}));
    EXPECT_TRUE(isEnabled({"Plugins", "Get Plugins…"}));
    EXPECT_TRUE(isEnabled({"Plugins", "Manage Plugins…"}));
    EXPECT_TRUE(isEnabled({"Plugins", "Reload Plugins"}));
    EXPECT_TRUE(isEnabled({"Plugins", "Install Plugin…"}));
    EXPECT_TRUE(isEnabled({"Plugins", "Reveal Plugins Folder in File Manager"}));
    // Each call opens the menu once more, so items added again instead of replaced would make the
    // second list longer.
    EXPECT_EQ(titles(), titles()) << "opening it again makes the same menu";
}

TEST_F(PluginsMenuTest, ManagePluginsShowsOneSheetHoweverOftenItIsChosen)
{
    // Counts the open panels that contain a plug-in manager, which tells the right sheet from any
    // other panel.
    const auto managerSheets = [] {
        qsizetype found = 0;
        for (QDialog *panel : SheetHost::openPanels())
            found += panel->findChild<PluginManagerSheet *>() ? 1 : 0;
        return found;
    };
    choose({"Plugins", "Manage Plugins…"});
    if (SheetHost::openPanels().isEmpty())
        GTEST_SKIP() << "no window here takes a sheet";
    EXPECT_EQ(managerSheets(), 1);
    choose({"Plugins", "Manage Plugins…"});
    // Get Plugins… leads to the same sheet, so choosing it while the sheet is open must not add a
    // panel either.
    choose({"Plugins", "Get Plugins…"});
    EXPECT_EQ(SheetHost::openPanels().size(), 1) << "never a second sheet";
    // The button is found by its object name. The click has to close the panel at once, as the
    // next line checks without waiting.
    SheetHost::openPanels().constFirst()->findChild<QPushButton *>(u"done"_qs)->click();
    EXPECT_TRUE(SheetHost::openPanels().isEmpty());
}

// Plug-ins as a person installs them, loaded as Reload Plugins loads them.
class PluginsMenuWithPluginsTest : public PluginsMenuTest {
protected:
    void SetUp() override
    {
        // The base comes first: it ends with the plug-ins of an empty start loaded, so the two
        // folders added next are picked up by the reload alone.
        PluginsMenuTest::SetUp();
        WindowPluginFolders::add(QStringLiteral("probe"), QStringLiteral("org.example.probe"), QStringLiteral("Probe"),
                                 "halvenor.addCommand('upper', 'Upper', () =>"
                                 " halvenor.replaceSelection(halvenor.selection().toUpperCase()));\n"
                                 "halvenor.addCommand('lower', '&Lower & Keep\\nGoing', () =>"
                                 " halvenor.replaceSelection(halvenor.selection().toLowerCase()));\n");
        // This one only logs and registers no command, which gives the tests a plug-in with
        // nothing to offer; its title carries an "&" of its own.
        WindowPluginFolders::add(QStringLiteral("quiet"), QStringLiteral("org.example.quiet"), QStringLiteral("Tidy & Sort"),
                                 "halvenor.log('nothing to offer');\n");
        choose({"Plugins", "Reload Plugins"});
        // Read right after the choice, so the reload has to be finished when the item returns.
        ASSERT_EQ(workspace().plugins().runtimes().size(), 2);
    }
    // The plug-in's submenu as it opens now.
    QMenu *opened(const QString &plugin) const
    {
        QMenu *submenu = require({"Plugins", plugin}).menu();
        emit submenu->aboutToShow();
        return submenu;
    }
    // Compares the text as the menu holds it, so a literal "&" has to be passed as "&&". Answers
    // null when the plug-in has no such command.
    QAction *pluginItem(const QString &plugin, const QString &command) const
    {
        for (QAction *action : opened(plugin)->actions())
            if (action->text() == command)
                return action;
        return nullptr;
    }
};

TEST_F(PluginsMenuWithPluginsTest, EachPluginIsASubmenuOfItsCommandsInLoadOrder)
{
    EXPECT_EQ(titles(), QStringList({QStringLiteral("Probe"), QStringLiteral("Tidy && Sort"), QStringLiteral("-"),
                                     QStringLiteral("&Get Plugins…"), QStringLiteral("&Manage Plugins…"),
                                     QStringLiteral("&Reload Plugins"), QStringLiteral("&Install Plugin…"),
                                     QStringLiteral("Reveal Plugins &Folder in File Manager")}))
        << "a plug-in's \"&\" is shown, never a mnemonic";
    EXPECT_TRUE(isEnabled({"Plugins", "Probe"}));
    QMenu *menu = require({"Plugins"}).menu();
    emit menu->aboutToShow();
    // Taken by position, second in load order. A search by title would compare with `plain`, which
    // removes both signs of "&&" and leaves "Tidy", two spaces and "Sort".
    EXPECT_FALSE(menu->actions().at(1)->isEnabled()) << "Tidy & Sort registered no command";
    EXPECT_EQ(require({"Plugins", "Probe"}).menu()->objectName(), QStringLiteral("org.example.probe"));
    ASSERT_NE(pluginItem(QStringLiteral("Probe"), QStringLiteral("Upper")), nullptr);
    // The script registers "&Lower & Keep", a line break and "Going". Each "&" is doubled so that
    // Qt draws it, and the line break becomes a space.
    EXPECT_NE(pluginItem(QStringLiteral("Probe"), QStringLiteral("&&Lower && Keep Going")), nullptr)
        << "one line, and no mnemonic";
    EXPECT_EQ(opened(QStringLiteral("Probe"))->actions().size(), 2);
}

TEST_F(PluginsMenuWithPluginsTest, CommandsWaitForADocumentAndActOnItsSelection)
{
    // Without a document the commands are off, while the items that manage plug-ins stay on.
    closeEverything();
    EXPECT_FALSE(pluginItem(QStringLiteral("Probe"), QStringLiteral("Upper"))->isEnabled());
    EXPECT_TRUE(isEnabled({"Plugins", "Reload Plugins"}));
    EXPECT_TRUE(isEnabled({"Plugins", "Install Plugin…"}));
    EXPECT_TRUE(isEnabled({"Plugins", "Reveal Plugins Folder in File Manager"}));

    EditorDocument *document = openFile(QStringLiteral("abc.txt"), "abc");
    ASSERT_NE(document, nullptr);
    commands().textView()->selectAll();
    // Fetched after the text is selected, and the menus are opened again for it, so its enabled
    // state is that of the open document.
    QAction *upper = pluginItem(QStringLiteral("Probe"), QStringLiteral("Upper"));
    ASSERT_TRUE(upper->isEnabled());
    upper->trigger();
    // The script reads the selection "abc", turns it to upper case and puts "ABC" in its place.
    // The undo step carries the command's title, and undoing it once brings the whole text back.
    EXPECT_EQ(document->textStorage().string(), QStringLiteral("ABC"));
    EXPECT_EQ(plain(require({"Edit", "Undo"}).text()), QStringLiteral("Undo Upper"));
    choose({"Edit", "Undo"});
    EXPECT_EQ(document->textStorage().string(), QStringLiteral("abc"));
}

} // namespace
