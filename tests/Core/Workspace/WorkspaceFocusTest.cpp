#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/DocumentOrigin.h"
#include "Core/Documents/DocumentSession.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Workspace/WindowChrome.h"
#include "Core/Workspace/Workspace.h"

#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// A pane's session as the window sees it: it records whether it was given the keyboard.
class FakeSession : public QObject, public DocumentSession {
public:
    explicit FakeSession(const QUuid &paneID) : m_paneID(paneID) {}

    QUuid paneID() const override { return m_paneID; }
    void setPaneID(const QUuid &paneID) override { m_paneID = paneID; }
    void tearDown() override {}
    void applySettings(bool) override {}
    void syncFrames() override {}
    void refreshGutterWidth() override {}
    void updateCaretInfo() override {}
    void applySpellChecking() override {}
    void repaintVisible() override {}
    TextRange selectedRange() const override { return {}; }
    void setSelectedRange(TextRange) override {}
    void setEditable(bool) override {}
    void redisplay() override {}
    void replaceEntireText(const QString &, const QString &) override {}
    bool isEditorAreaCollapsed() const override { return collapsed; }
    void setEditorAreaCollapsed(bool value) override { collapsed = value; }
    void focusTextView() override { ++focused; }

    bool collapsed = false;
    int focused = 0;

private:
    QUuid m_paneID;
};

class WorkspaceFocusTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        DocumentSession::setFactory([](EditorDocument &, const QUuid &paneID) {
            return std::make_unique<FakeSession>(paneID);
        });
        workspace = std::make_unique<Workspace>(UserDefaults::standard(), std::nullopt,
                                                std::make_unique<SessionSnapshotStore>(pathFor(QStringLiteral("backups"))),
                                                bookmarks, library, WindowScope::main());
        // Two panes, each showing the same three documents.
        QList<EditorDocument *> documents;
        EditorGroup second;
        QList<EditorGroup> groups{workspace->groups().first(), second};
        for (int index = 0; index < 3; ++index) {
            documents << new EditorDocument(QUuid::createUuid(), index + 1, std::nullopt, DocumentOrigin::editable());
            for (EditorGroup &group : groups)
                group.documentIDs << documents.last()->id();
        }
        workspace->setDocuments(documents);
        workspace->setGroups(groups);
    }

    void TearDown() override
    {
        workspace.reset();
        DocumentSession::setFactory({});
        IsolatedTest::TearDown();
    }

    FakeSession &session(int document, int group)
    {
        EditorDocument *held = workspace->documents().at(document);
        return *static_cast<FakeSession *>(held->session(workspace->groups().at(group).id));
    }

    BookmarkStore bookmarks{UserDefaults::standard(), QStringLiteral("securityScopedBookmarks")};
    BookmarkLibrary library;
    std::unique_ptr<Workspace> workspace;
};

TEST_F(WorkspaceFocusTest, FullHeightTerminalCollapsesEveryEditorOfTheWindow)
{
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
    workspace->setFolderTreeHasKeyboard(true);
    QObject stranger;
    emit NotificationHub::shared().editorDidBecomeFirstResponder(&stranger);
    EXPECT_TRUE(workspace->folderTreeHasKeyboard());

    FakeSession &focused = session(2, 1);
    emit NotificationHub::shared().editorDidBecomeFirstResponder(&focused);
    EXPECT_FALSE(workspace->folderTreeHasKeyboard());
    EXPECT_EQ(workspace->activeGroupID(), workspace->groups().at(1).id);
    EXPECT_EQ(workspace->activeDocument(), workspace->documents().at(2));
}

} // namespace
