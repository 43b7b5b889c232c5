#pragma once

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/DocumentOrigin.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Workspace/Workspace.h"
#include "FakeSession.h"

#include "Platform/UserDefaults.h"
#include "WorkspaceTestParts.h"
#include "support/IsolatedTest.h"

#include <memory>

// A window model whose documents make `FakeSession`s and whose symbol runs never start.
class WorkspaceFixture : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        bookmarks = std::make_unique<BookmarkStore>(UserDefaults::standard(), QStringLiteral("securityScopedBookmarks"));
        DocumentSession::setFactory([](EditorDocument &, const QUuid &paneID) {
            return std::make_unique<FakeSession>(paneID);
        });
        workspace = makeTestWorkspace(*bookmarks, library, pathFor(QStringLiteral("backups")));
        workspace->symbols().setRunner([](std::function<void()>) {});
    }

    void TearDown() override
    {
        workspace.reset();
        DocumentSession::setFactory({});
        IsolatedTest::TearDown();
    }

    // A new untitled document that has joined the window, shown in no pane yet.
    EditorDocument &addDocument(const QString &name = QString())
    {
        auto *document = new EditorDocument(QUuid::createUuid(), workspace->documents().size() + 1, std::nullopt,
                                            DocumentOrigin::editable());
        if (!name.isEmpty())
            document->setCustomName(name);
        workspace->setDocuments(workspace->documents() + QList<EditorDocument *>{document});
        workspace->observe(*document);
        return *document;
    }

    FakeSession &session(EditorDocument &document, qsizetype pane)
    {
        return *static_cast<FakeSession *>(document.session(workspace->groups().at(pane).id));
    }

    // Made in SetUp, over the test's own settings: the fixture is made before them.
    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    std::unique_ptr<Workspace> workspace;
};
