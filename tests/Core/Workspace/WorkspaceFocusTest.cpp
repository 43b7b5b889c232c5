/*
 * Checks how keyboard focus, the active pane and the terminal act on a window's editors. The
 * set-up gives two panes the same three documents, so a document has a session of its own in each
 * pane. The tests change the window chrome or emit the hub's focus signal, then read the result
 * from the fake sessions or from the active pane and document.
 */
#include "WorkspaceFixture.h"

#include "Core/Window/WindowChrome.h"
#include "Platform/NotificationHub.h"

#include <gtest/gtest.h>

namespace {

class WorkspaceFocusTest : public WorkspaceFixture {
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        // Two panes, each showing the same three documents.
        QList<EditorGroup> groups{workspace->groups().first(), EditorGroup{}};
        for (int index = 0; index < 3; ++index) {
            const QUuid id = addDocument().id();
            for (EditorGroup &group : groups)
                group.documentIDs << id;
        }
        // The loop fills copies of the panes, so nothing shows in the window until they are handed
        // back here.
        workspace->setGroups(groups);
    }

    FakeSession &session(int document, int group)
    {
        return WorkspaceFixture::session(*workspace->documents().at(document), group);
    }
};

TEST_F(WorkspaceFocusTest, FullHeightTerminalCollapsesEveryEditorOfTheWindow)
{
    // Asks for each session once, so that all 3 × 2 = 6 are there before the terminal changes.
    for (int document = 0; document < 3; ++document)
        for (int group = 0; group < 2; ++group)
            session(document, group);
    const auto collapsedCount = [&] {
        int count = 0;
        for (int document = 0; document < 3; ++document)
            for (int group = 0; group < 2; ++group)
                count += session(document, group).collapsed;
        return count;
    };
    workspace->chrome().setTerminalMaximized(true);
    // Maximizing a hidden terminal collapses nothing; it takes both flags. Hiding it further down
    // brings the editors back although it is still set as maximized.
    EXPECT_EQ(collapsedCount(), 0);
    workspace->chrome().setShowTerminal(true);
    EXPECT_EQ(collapsedCount(), 6);
    workspace->focusEditor();
    EXPECT_EQ(session(0, 0).focused, 0) << "the terminal fills the window";
    workspace->chrome().setShowTerminal(false);
    EXPECT_EQ(collapsedCount(), 0);
    workspace->focusEditor();
    EXPECT_EQ(session(0, 0).focused, 1);
}

TEST_F(WorkspaceFocusTest, AFocusedEditorMakesItsPaneActiveAndShowsItsDocument)
{
    workspace->folders().setFolderTreeHasKeyboard(true);
    // An object that is no editor of this window must not take the keyboard from the folder tree.
    QObject stranger;
    emit NotificationHub::shared().editorDidBecomeFirstResponder(&stranger);
    EXPECT_TRUE(workspace->folders().folderTreeHasKeyboard());

    FakeSession &focused = session(2, 1);
    emit NotificationHub::shared().editorDidBecomeFirstResponder(&focused);
    EXPECT_FALSE(workspace->folders().folderTreeHasKeyboard());
    EXPECT_EQ(workspace->activeGroupID(), workspace->groups().at(1).id);
    EXPECT_EQ(workspace->activeDocument(), workspace->documents().at(2));
}

TEST_F(WorkspaceFocusTest, AnEditorLeftOnScreenByTheActivePaneDoesNotTakeItsTabBack)
{
    // A file handed over opens as the active pane's tab while the pane still shows the last
    // one's editor, and the window coming forward gives that editor the keyboard.
    workspace->select(*workspace->documents().at(0));
    workspace->select(*workspace->documents().at(1));
    // The signal comes from the pane that is already active, for a document that is no longer its
    // tab. In the test above it came from the other pane, and there the document did come to the
    // front.
    emit NotificationHub::shared().editorDidBecomeFirstResponder(&session(0, 0));
    EXPECT_EQ(workspace->activeGroupID(), workspace->groups().at(0).id);
    EXPECT_EQ(workspace->activeDocument(), workspace->documents().at(1));
}

} // namespace
