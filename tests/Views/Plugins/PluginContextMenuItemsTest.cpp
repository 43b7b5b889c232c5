/*
 * Checks which plug-in items reach the tab and sidebar menus, and what a chosen item is told.
 * SetUp() writes two scripted plug-ins with items for different places and kinds and reloads the
 * workspace's plug-ins; the tests then build menus and compare them as the strings that rows()
 * makes. The item handlers log their target as JSON, so the last test triggers an action and reads
 * the result back through lastLog().
 */
#include "Views/EditorAreaFixture.h"

#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Workspace/WindowPluginFolders.h"
#include "Core/Workspace/WindowPlugins.h"
#include "Views/Plugins/PluginContextMenuItems.h"
#include "Views/Sidebar/SidebarItemContextMenu.h"
#include "Views/Tabs/TabContextMenu.h"

#include <QDir>
#include <QJsonDocument>
#include <QMenu>

#include <memory>

namespace {

// The plug-ins' part of the tab and sidebar menus, over plug-ins installed in the test's home.
class PluginContextMenuItemsTest : public EditorAreaFixture {
protected:
    void SetUp() override
    {
        // Set before the base fixture's SetUp() and cleared after its TearDown(), so the in-memory
        // store is there for as long as the base fixture's objects may use it.
        WindowPlugins::setSharedSecrets(std::make_shared<MemorySecretStore>());
        EditorAreaFixture::SetUp();
        // Each logs what it was given as JSON.
        const QByteArray script = R"(
            const record = (target) => halvenor.log(JSON.stringify(target));
            for (const [id, title, locations, kinds] of ITEMS)
                halvenor.addContextMenuItem({id, title, locations, kinds, handler: record});
        )";
        // Puts the plug-in's own ITEMS in front of the shared script, which loops over them, so
        // both plug-ins differ only in their data.
        const auto plugin = [&script](const char *folder, const char *id, const char *name, const char *items) {
            WindowPluginFolders::add(QString::fromLatin1(folder), QString::fromLatin1(id), QString::fromUtf8(name),
                                     QByteArray("const ITEMS = ") + items + ";\n" + script);
        };
        // The ampersands test escaping: Qt menus read a single & as a shortcut mark, so "Alpha &
        // Co" has to appear as "Alpha && Co".
        plugin("a", "org.example.alpha", "Alpha & Co",
               R"([["both", "Count & Tell", ["tab", "sidebar"], ["file", "folder"]], ["tab", "Tab Only", ["tab"], ["file"]]])");
        // Beta has nothing for a file's tab. "Folder Only" does name the tab location, so only its
        // kind can keep it out of there.
        plugin("b", "org.example.beta", "Beta",
               R"([["side", "Sidebar Only", ["sidebar"], ["file"]], ["folder", "Folder Only", ["tab", "sidebar"], ["folder"]]])");
        // Comes after both folders are written, as the reload is what makes the workspace pick
        // them up.
        workspace->plugins().reload();
        ASSERT_EQ(workspace->plugins().runtimes().size(), 2);
    }
    void TearDown() override
    {
        EditorAreaFixture::TearDown();
        WindowPlugins::setSharedSecrets(nullptr);
    }

    // The menu's rows: a submenu as its title and its items in brackets, "-" for a divider.
    static QStringList rows(const QMenu &menu, qsizetype most = 4)
    {
        // The limit applies to the top level, where the first four rows cover the plug-in part and
        // the start of the menu's own items; a submenu is listed up to 100 rows. Alpha's submenu
        // on a tab becomes "Alpha && Co[Count && Tell,Tab Only]".
        QStringList found;
        for (QAction *action : menu.actions().mid(0, most)) {
            if (action->isSeparator())
                found << QStringLiteral("-");
            else if (action->menu())
                found << action->text() + u'[' + rows(*action->menu(), 100).join(u',') + u']';
            else
                found << action->text();
        }
        return found;
    }
    // The caller owns the menu, and its submenus and actions must not be used after it is gone.
    std::unique_ptr<QMenu> tabMenu(EditorDocument &document)
    {
        return std::unique_ptr<QMenu>(TabContextMenu::build(*workspace, document, 0, nullptr));
    }
    // Builds the plug-in section alone, at the sidebar location, so a divider in its rows comes
    // from the section itself.
    std::unique_ptr<QMenu> sectionFor(const QString &path, PluginContextTargetKind kind)
    {
        auto menu = std::make_unique<QMenu>();
        PluginContextMenuItems::add(*menu, *workspace, PluginContextLocation::sidebar,
                                    PluginContextTarget{QUrl::fromLocalFile(path), kind});
        return menu;
    }
    // Empty both when the plug-in is not running and when it has logged nothing, so a handler that
    // was never called shows up as missing values in the parsed JSON.
    QString lastLog(const QString &pluginID) const
    {
        const PluginRuntime *runtime = workspace->plugins().runtime(pluginID);
        return runtime && !runtime->log().isEmpty() ? runtime->log().last() : QString();
    }
};

// Beta has no matching item and so gets no submenu at all, not an empty one.
TEST_F(PluginContextMenuItemsTest, EachPluginGivesASubmenuAtTheTopOfTheTabMenuThenOneDivider)
{
    EditorDocument &document = file(QStringLiteral("a.txt"), QStringLiteral("a"));
    workspace->select(document);
    EXPECT_EQ(rows(*tabMenu(document)),
              (QStringList{QStringLiteral("Alpha && Co[Count && Tell,Tab Only]"), QStringLiteral("-"),
                           QStringLiteral("Rename…"), QStringLiteral("-")}))
        << "the sidebar's and the folders' items stay out of a tab's menu";
}

TEST_F(PluginContextMenuItemsTest, UntitledDocumentsAndPluginBuffersHaveNoPluginPart)
{
    EditorDocument *untitled = workspace->newDocument();
    // The buffer carries alpha's identifier, and alpha does have tab items for files, so it is the
    // kind of document that leaves them out.
    const auto buffer = workspace->openVirtual({QStringLiteral("org.example.alpha"), QStringLiteral("k"), std::nullopt,
                                                VirtualSource::Presentation::text},
                                               QStringLiteral("Buffer"), QStringLiteral("b"));
    ASSERT_TRUE(buffer);
    // One row is enough: with Rename… first, neither a submenu nor a divider can stand before it.
    for (EditorDocument *document : {untitled, *buffer})
        EXPECT_EQ(rows(*tabMenu(*document), 1), QStringList{QStringLiteral("Rename…")});
}

TEST_F(PluginContextMenuItemsTest, TheSidebarOffersItsOwnItemsAndFoldersTheirs)
{
    EditorDocument &document = file(QStringLiteral("b.txt"), QStringLiteral("b"));
    QMenu documents;
    SidebarItemContextMenu::addDocumentItems(&documents, *workspace, document);
    EXPECT_EQ(rows(documents, 3), (QStringList{QStringLiteral("Alpha && Co[Count && Tell]"),
                                               QStringLiteral("Beta[Sidebar Only]"), QStringLiteral("-")}));

    ASSERT_TRUE(QDir().mkpath(pathFor(QStringLiteral("folder"))));
    // The kind decides Beta's item: a folder brings "Folder Only", a file "Sidebar Only". Alpha's
    // item names both kinds and appears each time.
    EXPECT_EQ(rows(*sectionFor(pathFor(QStringLiteral("folder")), PluginContextTargetKind::folder)),
              (QStringList{QStringLiteral("Alpha && Co[Count && Tell]"), QStringLiteral("Beta[Folder Only]"),
                           QStringLiteral("-")}));
    EXPECT_EQ(rows(*sectionFor(pathFor(QStringLiteral("b.txt")), PluginContextTargetKind::file)),
              (QStringList{QStringLiteral("Alpha && Co[Count && Tell]"), QStringLiteral("Beta[Sidebar Only]"),
                           QStringLiteral("-")}))
        << "a folder's item is never offered for a file";
    // The filter matches parts of a row, so it would also find the item inside a submenu's
    // brackets.
    EXPECT_TRUE(rows(*sectionFor(pathFor(QStringLiteral("b.txt")), PluginContextTargetKind::file), 100)
                    .filter(QStringLiteral("Folder Only"))
                    .isEmpty());
}

// Chosen from a tab, an item is told the text the user sees, unsaved edits and all.
TEST_F(PluginContextMenuItemsTest, AnItemChosenOnAModifiedTabGetsItsUnsavedText)
{
    EditorDocument &document = file(QStringLiteral("c.txt"), QStringLiteral("saved\r\n"));
    workspace->select(document);
    // An empty range at position 0 makes this an insertion. It edits the text storage directly, so
    // the dirty state is refreshed explicitly before it is checked.
    ASSERT_TRUE(document.textStorage().replaceCharacters({0, 0}, QStringLiteral("unsaved ")));
    document.refreshDirtyState();
    ASSERT_TRUE(document.isDirty());

    std::unique_ptr<QMenu> menu = tabMenu(document);
    QMenu *alpha = menu->actions().first()->menu();
    ASSERT_NE(alpha, nullptr);
    // The first action is "Count && Tell"; its handler must have logged by the time lastLog()
    // reads.
    alpha->actions().first()->trigger();
    const QVariantMap told = QJsonDocument::fromJson(lastLog(QStringLiteral("org.example.alpha")).toUtf8()).toVariant().toMap();
    // The file has "saved\r\n" on disk, but the item receives the text with a plain \n.
    EXPECT_EQ(told.value(QStringLiteral("text")).toString(), QStringLiteral("unsaved saved\n"));
    EXPECT_EQ(told.value(QStringLiteral("isOpen")), true);
    EXPECT_EQ(told.value(QStringLiteral("isDirty")), true);
    EXPECT_EQ(told.value(QStringLiteral("location")), QStringLiteral("tab"));
    EXPECT_EQ(told.value(QStringLiteral("name")), QStringLiteral("c.txt"));
}

} // namespace
