#pragma once

// A window for the tests of the find views: its model with one document shown in its one
// pane through a real editor session, and a top-level widget for the views to live in.

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Find/FindState.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceTestParts.h"
#include "Editor/EditorContainerView.h"
#include "Editor/EditorSession.h"
#include "Platform/UserDefaults.h"
#include "Text/TextStorage.h"
#include "support/IsolatedTest.h"

#include <QApplication>
#include <QBoxLayout>
#include <QTest>
#include <QWidget>

#include <memory>

// The child of `parent` of type `Widget` showing `text`, or of that accessible name.
template <typename Widget>
Widget *childWithText(const QWidget &parent, const QString &text)
{
    for (Widget *child : parent.findChildren<Widget *>())
        if (child->text() == text || child->accessibleName() == text)
            return child;
    ADD_FAILURE() << "no " << Widget::staticMetaObject.className() << " " << text.toStdString();
    return nullptr;
}

class FindViewsTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        AppSettings::resetSharedForTesting();
        EditorSession::installAsDocumentSessions();
        // Over the test's own user defaults, which exist only from here on.
        bookmarks = makeTestBookmarkStore();
        workspace = makeTestWorkspace(*bookmarks, library, pathFor(u"backups"_qs));
        window = std::make_unique<QWidget>();
        window->setWindowTitle(u"Editor"_qs);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
    }

    void TearDown() override
    {
        window.reset();
        workspace.reset();
        DocumentSession::setFactory({});
        IsolatedTest::TearDown();
    }

    // `text` in the active pane, its editor laid into the window.
    EditorSession &open(const QString &text)
    {
        auto *document = new EditorDocument(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable());
        document->textStorage().setString(text);
        document->recordSavedState();
        workspace->setDocuments({document});
        QList<EditorGroup> groups = workspace->groups();
        groups.first().documentIDs = {document->id()};
        groups.first().selectedID = document->id();
        workspace->setGroups(groups);
        EditorSession *session = EditorSession::in(*document, workspace->activeGroupID());
        window->layout()->addWidget(session->containerView());
        return *session;
    }

    // Adds `view` to the window, shows the window and waits until it has the keyboard.
    template <typename View>
    View *place(View *view)
    {
        window->layout()->addWidget(view);
        showWindow();
        return view;
    }

    void showWindow()
    {
        window->resize(640, 480);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
    }

    // Lets the views' refreshes, deferred focus steps and deferred deletions run.
    static void settle()
    {
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    FindState &find() const { return workspace->find(); }

    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<QWidget> window;
};
