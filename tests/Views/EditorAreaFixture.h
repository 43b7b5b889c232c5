#pragma once

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceTestParts.h"
#include "Editor/EditorSession.h"
#include "Platform/UserDefaults.h"
#include "Views/EditorArea/EditorAreaView.h"
#include "Views/EditorArea/EditorPaneView.h"
#include "support/EventWaits.h"
#include "support/IsolatedTest.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

// A shown editor area over a window model whose documents make real editor sessions.
class EditorAreaFixture : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        bookmarks = std::make_unique<BookmarkStore>(UserDefaults::standard(), QStringLiteral("securityScopedBookmarks"));
        AppSettings::resetSharedForTesting();
        EditorSession::installAsDocumentSessions();
        workspace = makeTestWorkspace(*bookmarks, library, pathFor(QStringLiteral("backups")));
        workspace->symbols().setRunner([](std::function<void()>) {});
        // Away from every tab, so that none counts as being under the pointer.
        QCursor::setPos(4000, 4000);
        area = std::make_unique<EditorAreaView>(*workspace);
        area->resize(1000, 640);
        area->show();
    }

    void TearDown() override
    {
        area.reset();
        workspace.reset();
        DocumentSession::setFactory({});
        IsolatedTest::TearDown();
    }

    // A document read from a new file `name` holding `text`; it has joined the window but is
    // in no pane.
    EditorDocument &file(const QString &name, const QString &text = QString())
    {
        const QString path = pathFor(name);
        QFile written(path);
        EXPECT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(text.toUtf8());
        written.close();
        auto opened = EditorDocument::open(QUrl::fromLocalFile(path), QUuid::createUuid());
        EXPECT_TRUE(opened.has_value());
        EditorDocument *document = opened->release();
        workspace->setDocuments(workspace->documents() + QList<EditorDocument *>{document});
        workspace->observe(*document);
        return *document;
    }

    // Lets the window's announcements and the panes' deferred steps run.
    void settle()
    {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    // The panes' tabs by name, the selected one marked "*": {"A B*", "C*"}.
    QStringList describe()
    {
        settle();
        QStringList panes;
        for (const EditorGroup &group : workspace->groups()) {
            QStringList tabs;
            for (EditorDocument *tab : workspace->documents(group))
                tabs << tab->displayName() + (group.selectedID == tab->id() ? QStringLiteral("*") : QString());
            panes << tabs.join(u' ');
        }
        return panes;
    }

    EditorPaneView *pane(qsizetype index)
    {
        settle();
        return area->panes().value(index);
    }

    // Made in SetUp, over the test's own settings: the fixture is made before them.
    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<EditorAreaView> area;
};
