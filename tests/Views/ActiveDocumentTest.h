#pragma once

// A window's workspace with one document shown in its active pane, for the tests of the sheets
// that act on the active editor.

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/DocumentOrigin.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceTestParts.h"
#include "Editor/EditorSession.h"
#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"

#include <QUuid>

#include <memory>

class ActiveDocumentTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        bookmarks = std::make_unique<BookmarkStore>(UserDefaults::standard(), QStringLiteral("securityScopedBookmarks"));
        EditorSession::installAsDocumentSessions();
        workspace = makeTestWorkspace(*bookmarks, library, pathFor(QStringLiteral("backups")));
    }

    void TearDown() override
    {
        workspace.reset();
        IsolatedTest::TearDown();
    }

    // A new document holding `text`, the selected tab of the active pane.
    EditorDocument &showDocument(const QString &text)
    {
        auto *document = new EditorDocument(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable());
        EXPECT_TRUE(document->textStorage().replaceCharacters(TextRange{0, 0}, text).has_value());
        workspace->setDocuments({document});
        QList<EditorGroup> groups = workspace->groups();
        groups.first().documentIDs = {document->id()};
        groups.first().selectedID = document->id();
        workspace->setGroups(groups);
        return *document;
    }

    // Made in SetUp, over the test's own settings: the fixture is made before them.
    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    std::unique_ptr<Workspace> workspace;
};
