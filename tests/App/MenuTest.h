#pragma once

#include "App/EditorWindowView.h"
#include "App/HalvenorApp.h"
#include "App/MainCommands.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorSession.h"
#include "Platform/UserDefaults.h"
#include "support/EventWaits.h"
#include "support/IsolatedTest.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QThreadPool>

#include <memory>

// Answers every question with its first button, and no window waits for a person.
class FirstButton : public AlertPresenter {
public:
    int present(const Alert &) override { return 0; }
};

// One prepared editor window whose menus are opened and chosen from as a person would: each
// menu on the way to an item is opened first, so that its rules are asked.
class MenuTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        EditorSession::installAsDocumentSessions();
        // The shared stores hold the user defaults of the test before.
        // The settings first: they wait for their checks of the recent paths, which ask the
        // bookmark store.
        AppSettings::resetSharedForTesting();
        BookmarkStore::resetSharedForTesting();
        AppSettings::shared().setShowWelcomeOnLaunch(false);
        registry = std::make_unique<WorkspaceRegistry>(UserDefaults::standard());
        registry->setApplicationPresenters({&alerts});
        app = std::make_unique<HalvenorApp>(*registry);
        window = app->openEditorWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(QTest::qWaitFor([this] { return workspace().hasSettledSession; }, EventWaits::deadlineMs));
        // The plug-ins load after the first paint, and would replace what a test sets up of them.
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->hasLoadedPlugins(); }, EventWaits::deadlineMs));
    }
    void TearDown() override
    {
        for (EditorDocument *document : workspace().documents())
            document->recordSavedState();
        app.reset();
        registry.reset();
        // Recent files are checked for reachability away from the main thread, against the
        // store; the settings wait for their own checks when they go.
        QThreadPool::globalInstance()->waitForDone();
        AppSettings::resetSharedForTesting();
        BookmarkStore::resetSharedForTesting();
        // The shared bookmark library writes on a queue of its own: it goes while the test's
        // folders are still there, not at the process's exit.
        BookmarkLibrary::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    Workspace &workspace() const { return window->workspace(); }
    MainCommands &commands() const { return *window->findChild<MainCommands *>(); }

    static QString plain(QString title) { return title.remove(u'&'); }

    // The item at `path` ("Edit", "Convert Case", "UPPERCASE"), every menu on the way opened.
    QAction *item(const QStringList &path) const
    {
        QList<QAction *> actions = window->menuBar()->actions();
        for (const QString &title : path) {
            // A title that names what it acts on ("Undo Typing") is found by its first words.
            QAction *found = nullptr;
            for (QAction *action : actions) {
                const QString text = plain(action->text());
                if (!action->isSeparator() && (text == title || (!found && text.startsWith(title + u' '))))
                    found = action;
            }
            if (!found || title == path.last())
                return found;
            QMenu *menu = found->menu();
            if (!menu)
                return nullptr;
            emit menu->aboutToShow();
            actions = menu->actions();
        }
        return nullptr;
    }
    QAction &require(const QStringList &path) const
    {
        QAction *found = item(path);
        if (!found)
            throw std::runtime_error("no menu item " + path.join(u'/').toStdString());
        return *found;
    }
    bool isEnabled(const QStringList &path) const { return require(path).isEnabled(); }
    bool isChecked(const QStringList &path) const { return require(path).isChecked(); }
    // Opens the menus on the way and chooses the item.
    void choose(const QStringList &path) const { require(path).trigger(); }

    EditorDocument *openFile(const QString &name, const QByteArray &content)
    {
        QFile file(pathFor(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        EditorDocument *document = workspace().open(QUrl::fromLocalFile(file.fileName()));
        waitForTextView();
        return document;
    }
    // The active document's view in the active pane, once the pane has made it.
    CodeTextView *waitForTextView() const
    {
        static_cast<void>(QTest::qWaitFor([this] { return commands().textView() && commands().textView()->isVisible(); },
                                          EventWaits::deadlineMs));
        return commands().textView();
    }
    void closeEverything()
    {
        const QList<EditorDocument *> documents = workspace().documents();
        for (EditorDocument *document : documents)
            workspace().forget(*document);
        EXPECT_TRUE(EventWaits::drainPostedEvents());
    }

    FirstButton alerts;
    std::unique_ptr<WorkspaceRegistry> registry;
    std::unique_ptr<HalvenorApp> app;
    EditorWindowView *window = nullptr;
};
