/*
 * Chooses items of the View menu and checks their effect on the settings, the tabs, the panes, the
 * side panels, the themes and the preview mode. The fixture adds helpers that open untitled tabs,
 * read the "Go to Tab" entries as they would appear, and gather menu items that have keys. A menu
 * that is never really opened has its show and hide signals emitted by hand. Most tests then
 * compare the menu's checked state, enabled state or title with what the workspace or the shared
 * settings report. The key test also compares the menus with the commands the editor itself
 * answers to.
 */
#include "App/MenuTest.h"

#include "Core/Appearance/Theme.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Window/WindowChrome.h"
#include "Platform/CommandRegistry.h"
#include "support/ScriptPreviewSource.h"

#include <QHash>

namespace {

class ViewMenuTest : public MenuTest {
protected:
    AppSettings &settings() const { return AppSettings::shared(); }
    void openUntitled(int count)
    {
        // The text view is awaited once, after the last document, so callers can use the active
        // editor straight away.
        for (int i = 0; i < count; ++i)
            workspace().newDocument();
        waitForTextView();
    }
    // The entries "Go to Tab" shows when it opens.
    QStringList tabEntries() const
    {
        QMenu &menu = *require({"View", "Go to Tab"}).menu();
        // The signal is emitted by hand to bring the entries up to date without opening a popup.
        emit menu.aboutToShow();
        QStringList shown;
        for (QAction *entry : menu.actions()) {
            // The menu keeps entries that have no tab and hides them, so they must be skipped. A
            // shown one reads as its name, a space and its key, such as "name Ctrl+2".
            if (entry->isVisible())
                shown << plain(entry->text()) + u' ' + entry->shortcut().toString();
        }
        return shown;
    }
    static QList<QAction *> itemsWithKeys(const QMenu &menu)
    {
        QList<QAction *> found;
        for (QAction *action : menu.actions()) {
            // An action that opens a submenu is searched, never listed itself, so the result holds
            // just the items that run something, at whatever depth they sit.
            if (action->menu())
                found += itemsWithKeys(*action->menu());
            else if (!action->shortcut().isEmpty())
                found << action;
        }
        return found;
    }
};

TEST_F(ViewMenuTest, WrapIndicatorsNeedWordWrapAndVirtualSpaceItsAbsence)
{
    settings().setShowWrapIndicators(true);
    settings().setVirtualSpace(true);
    for (const bool wrapping : {true, false}) {
        // Set to the opposite first, so that choosing the item really switches to the value this
        // pass expects.
        settings().setWordWrap(!wrapping);
        choose({"View", "Word Wrap"});
        EXPECT_EQ(settings().wordWrap(), wrapping);
        EXPECT_EQ(isChecked({"View", "Word Wrap"}), wrapping);
        EXPECT_EQ(isEnabled({"View", "Show Wrap Indicators"}), wrapping);
        EXPECT_EQ(isEnabled({"View", "Virtual Space"}), !wrapping);
        // Both options stay on throughout: the item that does not apply is disabled, but its
        // stored choice survives for when it applies again.
        EXPECT_TRUE(settings().showWrapIndicators());
        EXPECT_TRUE(settings().virtualSpace());
    }
}

TEST_F(ViewMenuTest, ZoomStaysWithinItsRangeAndRestoresTheDefault)
{
    // 48 is the largest size and 7 the smallest, and zooming past either leaves the size alone. A
    // step is one point, so 7 becomes 8, and the default is 13.
    settings().setFontSize(48);
    choose({"View", "Zoom", "Zoom In"});
    EXPECT_EQ(settings().fontSize(), 48.0);
    settings().setFontSize(7);
    choose({"View", "Zoom", "Zoom Out"});
    EXPECT_EQ(settings().fontSize(), 7.0);
    choose({"View", "Zoom", "Zoom In"});
    EXPECT_EQ(settings().fontSize(), 8.0);
    choose({"View", "Zoom", "Restore Default Zoom"});
    EXPECT_EQ(settings().fontSize(), 13.0);
}

TEST_F(ViewMenuTest, GoToTabListsTheFirstNineTabsOfTheActivePane)
{
    // With no tabs left the submenu itself is disabled, so the three tabs opened next are the
    // whole list.
    closeEverything();
    EXPECT_FALSE(isEnabled({"View", "Go to Tab"}));
    openUntitled(3);
    const QList<EditorDocument *> tabs = commands().paneTabs();
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_EQ(tabEntries(), (QStringList{tabs[0]->displayName() + QStringLiteral(" Ctrl+1"),
                                         tabs[1]->displayName() + QStringLiteral(" Ctrl+2"),
                                         tabs[2]->displayName() + QStringLiteral(" Ctrl+3")}));
    choose({"View", "Go to Tab", tabs[1]->displayName()});
    EXPECT_EQ(workspace().activeDocument(), tabs[1]);
    // The command's title is not fixed: asked about this workspace, the second tab's command
    // answers with that tab's name, just as the menu does.
    const Command *second = CommandRegistry::shared().find(QStringLiteral("view.goToTab2"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->titleFor(&workspace()), tabs[1]->displayName());

    // Nine more make twelve tabs, but the list stops at nine, the last having Ctrl+9.
    openUntitled(9);
    EXPECT_EQ(tabEntries().size(), 9);
    EXPECT_TRUE(tabEntries().last().endsWith(QStringLiteral("Ctrl+9")));
}

TEST_F(ViewMenuTest, GoToTabKeysWorkWhileTheMenuIsClosed)
{
    closeEverything();
    openUntitled(3);
    QMenu &goToTab = *require({"View", "Go to Tab"}).menu();
    // Showing and hiding leaves the entries as they were for three tabs. The two tabs added
    // afterwards are not followed by another show, as when a key is pressed with the menu closed.
    emit goToTab.aboutToShow();
    emit goToTab.aboutToHide();
    openUntitled(2);
    const QList<EditorDocument *> tabs = commands().paneTabs();
    ASSERT_EQ(tabs.size(), 5);

    // The fifth entry was hidden while the menu was open with three tabs.
    QAction *fifth = goToTab.actions().at(4);
    // An action that stayed disabled or hidden from the last showing would not answer its key, so
    // the fifth must be usable again once the menu has closed.
    EXPECT_TRUE(fifth->isEnabled());
    fifth->trigger();
    EXPECT_EQ(workspace().activeDocument(), tabs[4]);
    goToTab.actions().at(0)->trigger();
    EXPECT_EQ(workspace().activeDocument(), tabs[0]);
    // The ninth entry has no tab among the five. Triggering it must do nothing, so the first tab,
    // chosen just before, stays active.
    goToTab.actions().at(8)->trigger();
    EXPECT_EQ(workspace().activeDocument(), tabs[0]);
}

TEST_F(ViewMenuTest, NextTabWrapsAroundAndPreviousTabBack)
{
    closeEverything();
    openUntitled(3);
    const QList<EditorDocument *> tabs = commands().paneTabs();
    // Starts from the last of three tabs, so next has to wrap to the first and previous has to
    // wrap back to the last.
    choose({"View", "Go to Tab", tabs[2]->displayName()});
    choose({"View", "Next Tab"});
    EXPECT_EQ(workspace().activeDocument(), tabs[0]);
    choose({"View", "Previous Tab"});
    EXPECT_EQ(workspace().activeDocument(), tabs[2]);
}

TEST_F(ViewMenuTest, PanesSplitUpToFourAndMoveTabsBetweenThem)
{
    // With one pane there is no other to focus, but moving a tab is still offered because it makes
    // the second pane.
    EXPECT_FALSE(isEnabled({"View", "Editor Layout", "Focus Next Pane"}));
    EXPECT_TRUE(isEnabled({"View", "Editor Layout", "Move Tab to Next Pane"}));
    choose({"View", "Editor Layout", "Move Tab to Next Pane"});
    EXPECT_EQ(workspace().layout(), SplitLayout::twoColumns);
    // The focus goes along with the moved tab: index 1 is the new pane, which is why a previous
    // pane can now be focused.
    EXPECT_EQ(workspace().activeGroupIndex(), 1);
    EXPECT_TRUE(isEnabled({"View", "Editor Layout", "Focus Previous Pane"}));

    choose({"View", "Editor Layout", "Four Panes"});
    EXPECT_EQ(workspace().layout(), SplitLayout::grid);
    EXPECT_EQ(workspace().groups().size(), 4);
    // Four panes are the limit, so splitting is no longer offered in the grid.
    EXPECT_FALSE(isEnabled({"View", "Editor Layout", "Split Editor Right"}));

    choose({"View", "Editor Layout", "Two Rows"});
    EXPECT_EQ(workspace().layout(), SplitLayout::twoRows);
    EXPECT_TRUE(require({"View", "Editor Layout", "Two Rows"}).shortcut().isEmpty());
    // Splitting two rows to the right goes straight to the four-pane grid.
    choose({"View", "Editor Layout", "Split Editor Right"});
    EXPECT_EQ(workspace().layout(), SplitLayout::grid);
}

TEST_F(ViewMenuTest, SidePanelsShowAndHideThroughTheWindowsChrome)
{
    WindowChrome &chrome = workspace().chrome();
    // The starting state decides which of the two titles to look for, so the test works whether
    // the sidebar begins shown or hidden.
    const bool shown = chrome.showSidebar();
    // One item shows and hides the sidebar, with both its keys.
    EXPECT_FALSE(item({"View", "Show Side Panel"}));
    const QAction &sidebar = require({"View", shown ? "Hide Sidebar" : "Show Sidebar"});
    EXPECT_EQ(sidebar.shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::META | Qt::Key_S),
                                                        QKeySequence(Qt::CTRL | Qt::Key_B)}));
    choose({"View", shown ? "Hide Sidebar" : "Show Sidebar"});
    EXPECT_EQ(chrome.showSidebar(), !shown);
    // The title names what the item will do next, so it flips with the state, and the item must be
    // found under its new name to switch back.
    EXPECT_TRUE(item({"View", shown ? "Show Sidebar" : "Hide Sidebar"}));
    choose({"View", shown ? "Show Sidebar" : "Hide Sidebar"});
    EXPECT_EQ(chrome.showSidebar(), shown);
    // The registry knows the title the menu shows, for whatever else lists the command.
    const Command *toggle = CommandRegistry::shared().find(QStringLiteral("view.toggleSidebar"));
    ASSERT_TRUE(toggle);
    // The menu's raw text is compared here, without passing through plain, so the two strings must
    // match exactly.
    EXPECT_EQ(toggle->titleFor(&workspace()), require({"View", shown ? "Hide Sidebar" : "Show Sidebar"}).text());

    // The plug-ins' first load settled the hidden dock on its first panel.
    ASSERT_EQ(workspace().rightPanel(), SidebarPanel::agent());
    ASSERT_FALSE(chrome.showRightDock());
    // Unlike the sidebar's item, this one keeps its title in both states. Showing and hiding the
    // dock must leave the chosen panel as it was.
    choose({"View", "Show Right Dock"});
    EXPECT_TRUE(chrome.showRightDock());
    EXPECT_EQ(workspace().rightPanel(), SidebarPanel::agent());
    choose({"View", "Show Right Dock"});
    EXPECT_FALSE(chrome.showRightDock());
    EXPECT_EQ(workspace().rightPanel(), SidebarPanel::agent());

    choose({"View", "Show Status Bar"});
    EXPECT_FALSE(settings().showStatusBar());
}

TEST_F(ViewMenuTest, ThemeListsOfferEachKindAndMoveOnlyThatKindsChoice)
{
    const QList<Theme> &light = Theme::lightThemes();
    // The test picks the second light theme and checks that the first is no longer ticked, so it
    // needs at least two.
    ASSERT_GE(light.size(), 2);
    QStringList offered;
    for (QAction *entry : require({"View", "Appearance", "Light Theme"}).menu()->actions())
        offered << entry->text();
    QStringList names;
    for (const Theme &theme : light)
        names << theme.name;
    // Lists are compared, so the menu must offer the themes in the same order as well as the same
    // names.
    EXPECT_EQ(offered, names);
    EXPECT_TRUE(isChecked({"View", "Appearance", "Follow System"}));

    // Noted beforehand to show that choosing a light theme leaves the dark choice alone.
    const QString dark = settings().darkThemeID();
    choose({"View", "Appearance", "Light Theme", light[1].name});
    EXPECT_EQ(settings().lightThemeID(), light[1].id);
    EXPECT_EQ(settings().darkThemeID(), dark);
    EXPECT_TRUE(isChecked({"View", "Appearance", "Light Theme", light[1].name}));
    EXPECT_FALSE(isChecked({"View", "Appearance", "Light Theme", light[0].name}));

    choose({"View", "Appearance", "Dark"});
    EXPECT_EQ(settings().appearance(), AppearanceMode::dark);
    EXPECT_FALSE(isChecked({"View", "Appearance", "Follow System"}));
}

// The editor answers its own keys before the menus do: where it answers one of the menus' keys,
// it must do what the menu item says, or that item's key would do something else there.
TEST_F(ViewMenuTest, KeysTheEditorAnswersToMeanTheSameThereAsInTheMenus)
{
    CodeTextView *view = waitForTextView();
    ASSERT_NE(view, nullptr);
    // Maps a menu title to the editor's own title for the same command where the two are worded
    // differently. Other titles must match as they are.
    const QHash<QString, QString> sameCommand = {
        {QStringLiteral("Restore Default Zoom"), QStringLiteral("Reset Zoom")},
    };
    // Keys the editor does not answer are skipped, so this counts the real comparisons. Without
    // the final check, a lookup that found nothing would let the test pass.
    int answered = 0;
    for (const QString &menu : {QStringLiteral("Edit"), QStringLiteral("View")}) {
        for (QAction *action : itemsWithKeys(*require({menu}).menu())) {
            for (const QKeySequence &key : action->shortcuts()) {
                // The lookup takes a single key combination, so the first one of the sequence
                // stands for the whole shortcut.
                const Command *command = CommandRegistry::shared().commandForKey(key[0], view);
                if (!command)
                    continue;
                ++answered;
                const QString title = plain(action->text());
                // A title that is not in the table falls back to itself, while "Restore Default
                // Zoom" expects "Reset Zoom".
                EXPECT_EQ(plain(command->title), sameCommand.value(title, title))
                    << key.toString().toStdString() << " of " << title.toStdString() << " runs " << command->id.toStdString();
            }
        }
    }
    EXPECT_GT(answered, 10);
}

// The two preview items act on the active document only where a plug-in previews it: each shows
// its mode and, chosen again, the source.
TEST_F(ViewMenuTest, PreviewItemsSwitchTheActivePaneBetweenItsModesAndTheSource)
{
    const std::unique_ptr<ScriptPreviewSource> probe = ScriptPreviewSource::probe();
    ASSERT_TRUE(probe->loadError().isEmpty()) << probe->loadError().toStdString();
    openFile(QStringLiteral("plain.txt"), "text\n");
    const QStringList sideBySide{QStringLiteral("View"), QStringLiteral("Source and Preview Side by Side")};
    // No plug-in previews a plain text file, so the title is the bare "Preview" and both items are
    // disabled.
    EXPECT_FALSE(isEnabled({QStringLiteral("View"), QStringLiteral("Preview")}));
    EXPECT_FALSE(isEnabled(sideBySide));

    // The plug-in manager gets a raw pointer while this test keeps ownership, so the source has to
    // be withdrawn before the test returns.
    workspace().plugins().setPreviewSources({probe.get()});
    openFile(QStringLiteral("notes.probe"), "[] //\n");
    // It names what the preview shows the document as.
    const QStringList preview{QStringLiteral("View"), QStringLiteral("Preview as Probe")};
    ASSERT_TRUE(isEnabled(preview));
    const struct {
        const QStringList &item;
        PreviewMode mode;
    } rows[] = {{preview, PreviewMode::preview}, {sideBySide, PreviewMode::sideBySide}};
    for (const auto &row : rows) {
        choose(row.item);
        EXPECT_EQ(workspace().activePreviewMode(), row.mode);
        EXPECT_TRUE(isChecked(row.item));
        // Choosing the ticked item again returns to the source, so the next row starts from the
        // same state as the first.
        choose(row.item);
        EXPECT_EQ(workspace().activePreviewMode(), PreviewMode::source);
        EXPECT_FALSE(isChecked(row.item));
    }
    // The documents close while their preview source still exists. Then the list is emptied,
    // before the probe is destroyed at the end of the test.
    closeEverything();
    workspace().plugins().setPreviewSources({});
}

} // namespace
