#include "MenuTest.h"

#include "App/ApplicationCommands.h"
#include "Core/Languages/LanguageDefinition.h"
#include "Core/TextFiles/TextEncoding.h"
#include "Core/Workspace/FormatChoices.h"
#include "Platform/CommandRegistry.h"

#include <QSet>

namespace {

// Every fixed item of the menu bar runs a command of the shared registry by its id, with the
// key the registry holds for it, so that keys, the text's context menu, plug-ins and the
// editor-tools server reach everything a person reaches from a menu.
//
// Exempt are the entries of the lists the menus rebuild from what the user has, which are
// documents and places rather than things to do: the recent files and projects (each opens its
// path) and the bookmark tree of "Bookmarks" (each opens its file; a folder without files shows a
// greyed "Empty", no bookmarks a greyed "No bookmarks"), and the greyed "No Plugins Loaded" of a
// window without plug-ins (a plug-in's commands run a command that takes them as its argument).
// The fixed items of those menus ("Clear Menu", "Show Bookmarks Pane", "Reload Plugins") are
// commands like any other.
class MenuCommandsTest : public MenuTest {
protected:
    struct Item {
        QString path;
        QAction *action;
    };

    void SetUp() override
    {
        MenuTest::SetUp();
        // Something in each rebuilt list, so that the walk meets its entries.
        QFile file(pathFor(QStringLiteral("recent.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        AppSettings::shared().setRecentFiles({file.fileName()});
        AppSettings::shared().setRecentProjects({pathFor(QStringLiteral("site.code-workspace"))});
    }

    // Every item below `menu`, each menu opened on the way as a person would, so that the
    // rebuilt lists are filled.
    static void collect(QMenu &menu, const QString &path, QList<Item> &items)
    {
        emit menu.aboutToShow();
        for (QAction *action : menu.actions()) {
            if (action->isSeparator())
                continue;
            const QString itemPath = path + u'/' + plain(action->text());
            if (action->menu())
                collect(*action->menu(), itemPath, items);
            else
                items.append({itemPath, action});
        }
    }
    QList<Item> everyItem() const
    {
        QList<Item> items;
        for (QAction *top : window->menuBar()->actions())
            collect(*top->menu(), plain(top->text()), items);
        return items;
    }

    static bool isRebuiltEntry(const Item &item)
    {
        for (const QString &list : {QStringLiteral("File/Open Recent File/"), QStringLiteral("File/Open Recent Project/"),
                                    QStringLiteral("File/Bookmarks/"), QStringLiteral("Plugins/")}) {
            if (item.path.startsWith(list))
                return MainCommands::commandID(*item.action).isEmpty();
        }
        return false;
    }
};

// The menus the walk covers, in the order of the menu bar.
const QStringList checkedMenus = {QStringLiteral("File"),     QStringLiteral("Edit"),     QStringLiteral("View"),
                                  QStringLiteral("Search"),   QStringLiteral("Terminal"), QStringLiteral("Encoding"),
                                  QStringLiteral("Language"), QStringLiteral("Plugins"),  QStringLiteral("Help")};

TEST_F(MenuCommandsTest, EveryFixedItemRunsARegisteredCommandWithItsRegisteredKey)
{
    QStringList menus;
    for (QAction *top : window->menuBar()->actions())
        menus << plain(top->text());
    EXPECT_EQ(menus, checkedMenus);

    const CommandRegistry &registry = CommandRegistry::shared();
    int checked = 0;
    int exempt = 0;
    for (const Item &item : everyItem()) {
        SCOPED_TRACE(item.path.toStdString());
        if (isRebuiltEntry(item)) {
            ++exempt;
            continue;
        }
        const QString id = MainCommands::commandID(*item.action);
        ASSERT_FALSE(id.isEmpty()) << "runs no registered command";
        const Command *command = registry.find(id);
        ASSERT_TRUE(command) << id.toStdString() << " is not registered";
        ++checked;
        if (command->takesArgument()) {
            EXPECT_TRUE(MainCommands::commandArgument(*item.action).isValid()) << id.toStdString();
        }
        EXPECT_EQ(item.action->shortcut(), command->shortcuts.value(0)) << id.toStdString();
        for (const QKeySequence &key : item.action->shortcuts())
            EXPECT_TRUE(command->shortcuts.contains(key)) << key.toString().toStdString() << " of " << id.toStdString();
    }
    // A recent file, a recent project, the greyed "No bookmarks" and "No Plugins Loaded".
    EXPECT_GE(exempt, 4);
    EXPECT_GE(checked, 150);
}

TEST_F(MenuCommandsTest, TheStartUpRegistersEveryCommandTheMenusRun)
{
    CommandRegistry startUp;
    registerApplicationCommands(startUp);
    for (const Item &item : everyItem()) {
        const QString id = MainCommands::commandID(*item.action);
        if (!id.isEmpty()) {
            EXPECT_TRUE(startUp.find(id)) << item.path.toStdString() << " runs " << id.toStdString();
        }
    }
}

// The application's start registers every set on the shared registry, and nothing else does.
TEST_F(MenuCommandsTest, TheApplicationRegistersEverySetAsItStarts)
{
    CommandRegistry startUp;
    registerApplicationCommands(startUp);
    QStringList expected;
    for (const Command *command : startUp.commands())
        expected << command->id;
    QStringList registered;
    for (const Command *command : CommandRegistry::shared().commands())
        registered << command->id;
    EXPECT_EQ(registered, expected);
}

// A title that follows the state is the command's, so the menu and the registry agree on it.
TEST_F(MenuCommandsTest, TheBookmarkItemIsTitledByTheCommandAsTheFileIsBookmarked)
{
    openFile(QStringLiteral("marked.txt"), "text\n");
    const Command *toggle = CommandRegistry::shared().find(QStringLiteral("file.toggleBookmark"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(plain(toggle->titleFor(&workspace())), QStringLiteral("Bookmark This File"));
    choose({"File", "Bookmarks", "Bookmark This File"});
    ASSERT_TRUE(workspace().isBookmarked(workspace().activeDocument()));
    EXPECT_EQ(plain(toggle->titleFor(&workspace())), QStringLiteral("Remove Bookmark"));
    EXPECT_EQ(require({"File", "Bookmarks", "Remove Bookmark"}).text(), toggle->titleFor(&workspace()));
    choose({"File", "Bookmarks", "Remove Bookmark"});
    EXPECT_FALSE(workspace().isBookmarked(workspace().activeDocument()));
}

TEST_F(MenuCommandsTest, OneCommandServesAWholeList)
{
    const QList<std::pair<QString, QString>> lists = {
        {QStringLiteral("Language/"), QStringLiteral("view.setLanguage")},
        {QStringLiteral("Encoding/Reinterpret As/"), QStringLiteral("format.reinterpretEncoding")},
        {QStringLiteral("Encoding/Convert Line Endings/"), QStringLiteral("format.convertLineEnding")},
        {QStringLiteral("View/Appearance/"), QStringLiteral("view.setAppearance")},
        {QStringLiteral("View/Appearance/Light Theme/"), QStringLiteral("view.setLightTheme")},
        {QStringLiteral("View/Appearance/Dark Theme/"), QStringLiteral("view.setDarkTheme")},
    };
    const QList<Item> items = everyItem();
    for (const auto &[list, id] : lists) {
        QSet<QString> ids;
        for (const Item &item : items) {
            // The entries of the list itself; a list within it is checked on its own.
            const bool nested = item.action->menu() || item.path.mid(list.size()).contains(u'/');
            if (item.path.startsWith(list) && !nested)
                ids.insert(MainCommands::commandID(*item.action));
        }
        EXPECT_EQ(ids, QSet<QString>{id}) << list.toStdString();
    }

    EditorDocument *document = openFile(QStringLiteral("plain.txt"), "text\n");
    const Command *setLanguage = CommandRegistry::shared().find(QStringLiteral("view.setLanguage"));
    ASSERT_TRUE(setLanguage);
    const QAction &python = require({"Language", "P", "Python"});
    EXPECT_TRUE(setLanguage->perform(&workspace(), MainCommands::commandArgument(python)));
    EXPECT_EQ(document->language().name, QStringLiteral("Python"));
    // An id no language has changes nothing.
    EXPECT_TRUE(setLanguage->perform(&workspace(), QStringLiteral("no such language")));
    EXPECT_EQ(document->language().name, QStringLiteral("Python"));
    choose({"Language", "Normal Text"});
    EXPECT_EQ(document->language().id, LanguageDefinition::plainText().id);
}

// The Encoding and Language menus check what the active document holds, and nothing without one.
TEST_F(MenuCommandsTest, TheFormatMenusCheckWhatTheActiveDocumentHolds)
{
    EditorDocument *document = openFile(QStringLiteral("marks.txt"), "text\n");
    const QString utf8 = TextEncoding::utf8().name;
    const QString lf = FormatChoices::lineEndingTitle(LineEnding::lf);
    const QString crlf = FormatChoices::lineEndingTitle(LineEnding::crlf);
    ASSERT_EQ(document->encoding().id, TextEncoding::utf8().id);
    EXPECT_TRUE(isChecked({"Encoding", utf8}));
    EXPECT_FALSE(isChecked({"Encoding", TextEncoding::utf8BOM().name}));
    EXPECT_TRUE(isChecked({"Encoding", "Reinterpret As", utf8}));
    EXPECT_TRUE(isChecked({"Encoding", "Convert Line Endings", lf}));
    EXPECT_FALSE(isChecked({"Encoding", "Convert Line Endings", crlf}));
    EXPECT_TRUE(isChecked({"Language", "Normal Text"}));

    choose({"Language", "P", "Python"});
    EXPECT_TRUE(isChecked({"Language", "P", "Python"}));
    EXPECT_FALSE(isChecked({"Language", "Normal Text"}));
    choose({"Encoding", TextEncoding::utf8BOM().name});
    EXPECT_TRUE(isChecked({"Encoding", TextEncoding::utf8BOM().name}));
    EXPECT_FALSE(isChecked({"Encoding", utf8}));
    choose({"Encoding", "Convert Line Endings", crlf});
    EXPECT_TRUE(isChecked({"Encoding", "Convert Line Endings", crlf}));
    EXPECT_FALSE(isChecked({"Encoding", "Convert Line Endings", lf}));

    closeEverything();
    EXPECT_FALSE(isChecked({"Encoding", TextEncoding::utf8BOM().name}));
    EXPECT_FALSE(isChecked({"Language", "Normal Text"}));
}

// The theme lists check the theme each kind uses now.
TEST_F(MenuCommandsTest, TheThemeListsCheckTheCurrentTheme)
{
    for (const char *list : {"Light Theme", "Dark Theme"}) {
        SCOPED_TRACE(list);
        int checked = 0;
        QMenu &menu = *require({"View", "Appearance", list}).menu();
        emit menu.aboutToShow();
        for (const QAction *entry : menu.actions()) {
            EXPECT_TRUE(entry->isCheckable()) << plain(entry->text()).toStdString();
            checked += entry->isChecked() ? 1 : 0;
        }
        EXPECT_EQ(checked, 1);
    }
}

} // namespace
