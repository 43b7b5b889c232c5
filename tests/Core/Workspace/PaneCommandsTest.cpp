/*
 * Checks the pane commands through the registry, as a menu would reach them. Each command is
 * looked up by its id, asked whether it is enabled for the fixture's window, then performed on
 * that window, whose layout and panes show the result.
 */
#include "WorkspaceFixture.h"

#include "Core/Workspace/PaneCommands.h"
#include "Platform/CommandRegistry.h"

#include <gtest/gtest.h>

namespace {

using PaneCommandsTest = WorkspaceFixture;

TEST_F(PaneCommandsTest, CommandsAreOfferedWhereTheyCanActAndActOnTheirWindow)
{
    CommandRegistry registry;
    registerPaneCommands(registry);
    const qsizetype count = registry.commands().size();
    // Registering a second time must add no duplicates, so the count stays as it was.
    registerPaneCommands(registry);
    EXPECT_EQ(registry.commands().size(), count);

    const auto offered = [&](const char *id) { return registry.find(QString::fromLatin1(id))->isEnabled(workspace.get()); };
    const auto run = [&](const char *id) { return registry.find(QString::fromLatin1(id))->perform(workspace.get()); };
    for (const char *id : {"view.moveTabToNextPane", "view.splitEditorRight", "view.back", "view.preview"})
        EXPECT_FALSE(offered(id)) << id << " with no document";

    workspace->select(addDocument());
    // With a single pane there is no next one yet; the move is still offered because performing it
    // splits the window.
    EXPECT_TRUE(offered("view.moveTabToNextPane"));
    EXPECT_FALSE(offered("view.moveTabToPreviousPane"));
    EXPECT_FALSE(offered("view.focusNextPane"));
    EXPECT_TRUE(run("view.moveTabToNextPane"));
    EXPECT_EQ(workspace->layout(), SplitLayout::twoColumns);
    EXPECT_EQ(workspace->activeGroupIndex(), 1);
    EXPECT_TRUE(offered("view.focusPreviousPane"));
    EXPECT_TRUE(offered("view.moveTabToPreviousPane"));

    EXPECT_TRUE(run("view.layout.grid"));
    EXPECT_EQ(workspace->groups().size(), 4);
    // Four panes are the grid's full set, so no further split is offered.
    EXPECT_FALSE(offered("view.splitEditorRight"));
    EXPECT_TRUE(run("view.layout.single"));
    EXPECT_EQ(workspace->groups().size(), 1);
}

} // namespace
