/*
 * Takes the registry through the life of its windows: launch, restoring, preparing, moving,
 * closing and quitting. A test seeds the settings, calls launch(), and then openWindow() for each
 * window, which makes a workspace and attaches a fake window to it. From there the fake window's
 * signals and its close guard carry events to the registry, while a scripted presenter answers the
 * questions and records them. The results are read from the stored scopes and frames, the
 * registry's entries and the workspaces themselves.
 */
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/DocumentOrigin.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Workspace/WindowCloseGuard.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Core/Workspace/WorkspaceWindow.h"

#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString windowUuidA = QStringLiteral("0F4E6C8A-1B2C-4D3E-8F90-A1B2C3D4E5F6");
const QString windowUuidB = QStringLiteral("1F4E6C8A-1B2C-4D3E-8F90-A1B2C3D4E5F6");

// A platform window as the registry sees it, driven by the test.
class FakeWindow : public WorkspaceWindow {
public:
    // The method is const but must return a mutable QObject, hence the cast. The fake window is
    // its own platform object.
    QObject *platformWindow() const override { return const_cast<FakeWindow *>(this); }
    bool isKey() const override { return key; }
    bool isMain() const override { return key; }
    QString savedFrame() const override { return frame; }
    // Restoring sets the frame without emitting moved(), so only move() looks like the user
    // dragging the window.
    void restoreFrame(const QString &stored) override { frame = stored; }
    void setWorkspaceTitle(const QString &value) override { title = value; }
    void performClose() override { close(); }
    void setCloseGuard(WindowCloseGuard *value) override { guard = value; }

    // As the close button: true when the window closed.
    bool close()
    {
        // A guard that refuses stops the close before willClose() is emitted, so listeners never
        // hear of it. Without a guard the window closes unasked. The object itself outlives its
        // close, because the fixture owns it.
        if (guard && !guard->windowShouldClose())
            return false;
        emit willClose();
        return true;
    }
    void move(const QString &to)
    {
        // The frame changes before the signal goes out, so a listener that calls savedFrame()
        // reads the new place.
        frame = to;
        emit moved();
    }

    bool key = false;
    QString frame = QStringLiteral("0 0 800 600 0 0 1280 1024");
    QString title;
    WindowCloseGuard *guard = nullptr;
};

// Answers every question with one button title; records the questions.
class Answering : public AlertPresenter {
public:
    int present(const Alert &alert) override
    {
        asked << alert.messageText;
        // The result is the index of the button whose title equals the answer exactly. For the
        // buttons "Save" and "Cancel", the answer "Cancel" gives 1. A title that is not offered
        // gives -1, which is raised to 0 and so presses the first button.
        return int(std::max<qsizetype>(0, alert.buttons.indexOf(answer)));
    }
    QString answer = QStringLiteral("Cancel");
    QStringList asked;
};

class WorkspaceRegistryWindowsTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        bookmarks = std::make_unique<BookmarkStore>(UserDefaults::standard(), QStringLiteral("securityScopedBookmarks"));
        // The shared settings object outlives a single test, so it is reset here and again in
        // TearDown() to keep one test's values from reaching the next.
        AppSettings::resetSharedForTesting();
    }
    void TearDown() override
    {
        // Windows go first, then the workspaces, then the registry they were attached to. All of
        // them are gone before the base class tears down what they were built over.
        windows.clear();
        workspaces.clear();
        registry.reset();
        AppSettings::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    UserDefaults &defaults() { return UserDefaults::standard(); }

    // Starts a run of the registry over whatever the settings hold by now. It must come before
    // openWindow(), which uses the registry without a check.
    WorkspaceRegistry &launch()
    {
        registry = std::make_unique<WorkspaceRegistry>(defaults(), [this](const WindowScope &scope) {
            auto workspace = std::make_shared<Workspace>(
                defaults(), std::nullopt, std::make_unique<SessionSnapshotStore>(pathFor(QStringLiteral("backups"))),
                *bookmarks, library, scope);
            // Set in the factory, so every workspace the registry makes puts its questions to the
            // scripted presenter.
            workspace->setAlertPresenter(&alerts);
            return workspace;
        });
        return *registry;
    }

    // One more window, made and attached as the window scene does.
    Workspace &openWindow()
    {
        // The shared pointer kept here lets a workspace outlive its closed window, so a test may
        // still read its scope or keys. The back of each list belongs to the latest window until
        // the next call.
        workspaces.push_back(registry->makeWorkspace());
        windows.push_back(std::make_unique<FakeWindow>());
        registry->attach(*windows.back(), *workspaces.back());
        return *workspaces.back();
    }

    QStringList storedScopes() { return defaults().stringArrayForKey(WorkspaceRegistry::openWindowScopesKey).value_or(QStringList()); }
    std::optional<QString> storedFrame(const WindowScope &scope)
    {
        return defaults().stringForKey(WorkspaceRegistry::frameKey + scope.suffix());
    }

    // Setting the text alone is not relied on to mark the document as edited: the dirty state is
    // recomputed explicitly, so that a close has something to ask about.
    static EditorDocument &edited(Workspace &workspace)
    {
        EditorDocument *document = workspace.newDocument(std::nullopt);
        document->textStorage().setString(QStringLiteral("unsaved"));
        document->refreshDirtyState();
        return *document;
    }

    QString writeFile(const QString &name)
    {
        QFile file(pathFor(name));
        // EXPECT is used because gtest's ASSERT macros return without a value and do not compile
        // in a function that returns one. The file is flushed and closed when it goes out of
        // scope.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text\n");
        return file.fileName();
    }

    // Made in SetUp, over the test's own settings: the fixture is made before them.
    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    Answering alerts;
    // Declared after the members its factory uses, so it is destroyed before them. The same holds
    // for the workspaces and windows below.
    std::unique_ptr<WorkspaceRegistry> registry;
    std::vector<std::shared_ptr<Workspace>> workspaces;
    std::vector<std::unique_ptr<FakeWindow>> windows;
};

TEST_F(WorkspaceRegistryWindowsTest, ANewWindowWelcomesOrGetsAnUntitledDocumentAndPreparesOnce)
{
    launch();
    registry->welcomesNewWindows = [] { return true; };
    Workspace &welcoming = openWindow();
    registry->prepareWindow(welcoming);
    EXPECT_TRUE(welcoming.isShowingWelcome());
    EXPECT_TRUE(welcoming.documents().isEmpty());
    EXPECT_EQ(welcoming.layout(), SplitLayout::single);

    // Replaced on the live registry: the preference is asked for again and not remembered from the
    // first window.
    registry->welcomesNewWindows = [] { return false; };
    Workspace &plain = openWindow();
    registry->prepareWindow(plain);
    registry->prepareWindow(plain);
    EXPECT_FALSE(plain.isShowingWelcome());
    ASSERT_EQ(plain.documents().size(), 1) << "a settled window is not prepared again";
    EXPECT_TRUE(plain.documents().first()->isUntitled());
}

// With the welcome on at launch (the preference's default), a window that comes back with its
// documents shows them, and one that comes back empty welcomes.
TEST_F(WorkspaceRegistryWindowsTest, ARestoredWindowShowsItsDocumentsAndOnlyAnEmptyOneWelcomes)
{
    const QString notes = writeFile(QStringLiteral("notes.txt"));
    {
        // The last run: the window of scope A held a file.
        Workspace last(defaults(), std::nullopt, std::make_unique<SessionSnapshotStore>(pathFor(QStringLiteral("backups"))),
                       *bookmarks, library, *WindowScope::fromStored(windowUuidA));
        last.setAlertPresenter(&alerts);
        // No prepareWindow() runs on this workspace, so the flag is set by hand before the session
        // is persisted. The enclosing block then destroys the workspace, and only what it stored
        // reaches the new launch.
        last.hasSettledSession = true;
        ASSERT_TRUE(last.open(QUrl::fromLocalFile(notes)));
        last.persistSession();
    }
    defaults().set(QStringList{QStringLiteral("main"), windowUuidA, windowUuidB}, WorkspaceRegistry::openWindowScopesKey);
    launch();
    registry->showsWelcomeAtLaunch = true;
    // This window takes main, the first stored scope. The next two calls then take windowUuidA,
    // which has a stored session, and windowUuidB, which has none.
    openWindow();
    // The callback does nothing because the test opens the restored windows itself.
    registry->openRestoredWindows([] {});

    Workspace &withFile = openWindow();
    registry->prepareWindow(withFile);
    ASSERT_EQ(withFile.documents().size(), 1);
    EXPECT_EQ(withFile.documents().first()->url(), QUrl::fromLocalFile(notes));
    EXPECT_FALSE(withFile.isShowingWelcome());

    Workspace &empty = openWindow();
    registry->prepareWindow(empty);
    EXPECT_TRUE(empty.documents().isEmpty());
    EXPECT_TRUE(empty.isShowingWelcome());
    EXPECT_EQ(empty.layout(), SplitLayout::single);
}

TEST_F(WorkspaceRegistryWindowsTest, EachNewWindowTakesTheOldestQueuedFilesAndNeverWelcomes)
{
    launch();
    registry->welcomesNewWindows = [] { return true; };
    const QString first = writeFile(QStringLiteral("first.txt"));
    const QString second = writeFile(QStringLiteral("second.txt"));
    int opened = 0;
    // An empty list of files asks for no window at all, so the counter stays at 0. Each of the
    // next two requests queues its files and calls back once, before any window exists to take
    // them.
    registry->openInNewWindow({}, [&] { ++opened; });
    EXPECT_EQ(opened, 0);
    registry->openInNewWindow({QUrl::fromLocalFile(first)}, [&] { ++opened; });
    registry->openInNewWindow({QUrl::fromLocalFile(second)}, [&] { ++opened; });
    EXPECT_EQ(opened, 2);

    // Both requests are already waiting when the windows are made, so the order of the queue alone
    // decides who gets which file. Neither window welcomes, although the preference set above says
    // yes.
    for (const QString &expected : {first, second}) {
        Workspace &window = openWindow();
        registry->prepareWindow(window);
        EXPECT_FALSE(window.isShowingWelcome());
        ASSERT_EQ(window.documents().size(), 1);
        EXPECT_EQ(window.documents().first()->url(), QUrl::fromLocalFile(expected));
    }
    EXPECT_TRUE(registry->pendingWindowOpens.isEmpty());
}

TEST_F(WorkspaceRegistryWindowsTest, RestoredWindowsAreAskedForOnceAndUntakenScopesAndFilesExpire)
{
    defaults().set(QStringList{QStringLiteral("main"), windowUuidA, windowUuidB}, WorkspaceRegistry::openWindowScopesKey);
    launch();
    Workspace &first = openWindow();
    EXPECT_EQ(first.scope(), WindowScope::main());
    EXPECT_EQ(storedScopes(), (QStringList{QStringLiteral("main"), windowUuidA, windowUuidB}))
        << "a crash before the other windows open must not forget them";
    int asked = 0;
    // Two scopes are still unclaimed, so the callback runs twice. The second call adds nothing:
    // the total is 2 and not 4.
    registry->openRestoredWindows([&] { ++asked; });
    registry->openRestoredWindows([&] { ++asked; });
    EXPECT_EQ(asked, 2);

    Workspace &second = openWindow();
    EXPECT_EQ(second.scope().id, windowUuidA);
    EXPECT_TRUE(second.wasRestoredFromLastSession);
    registry->openInNewWindow({QUrl::fromLocalFile(writeFile(QStringLiteral("late.txt")))}, [] {});
    // The third window never came, and nobody took the queued file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry->unclaimedScopes().isEmpty(); }, WorkspaceRegistry::unclaimedLifetimeMs + 2000));
    // Main and windowUuidA stay because their windows are open, and windowUuidB has run out. The
    // wait above returns as soon as that happens and allows two seconds beyond the lifetime.
    EXPECT_EQ(storedScopes(), (QStringList{QStringLiteral("main"), windowUuidA}));
    // The file was queued after the launch, so it gets a little more time to expire.
    EXPECT_TRUE(QTest::qWaitFor([&] { return registry->pendingWindowOpens.isEmpty(); }, 1000));
    // An expired scope is not handed out again: this window counts as new and not as restored.
    Workspace &later = openWindow();
    EXPECT_FALSE(later.wasRestoredFromLastSession);
    EXPECT_NE(later.scope().id, windowUuidB);
}

TEST_F(WorkspaceRegistryWindowsTest, AWindowComesBackWhereItWasAndFollowsItsWorkspacesTitle)
{
    // Stored before the launch, so that attaching the window finds a frame to restore.
    defaults().setString(QStringLiteral("10 20 900 700 0 0 1280 1024"), WorkspaceRegistry::frameKey);
    launch();
    Workspace &workspace = openWindow();
    FakeWindow &window = *windows.back();
    EXPECT_EQ(window.frame, QStringLiteral("10 20 900 700 0 0 1280 1024"));
    EXPECT_EQ(window.title, QStringLiteral("Halvenor"));

    // The moved() signal is enough to store the frame; nothing here asks the registry to persist
    // it.
    window.move(QStringLiteral("30 40 900 700 0 0 1280 1024"));
    EXPECT_EQ(storedFrame(WindowScope::main()), QStringLiteral("30 40 900 700 0 0 1280 1024"));

    const QString folder = pathFor(QStringLiteral("project"));
    QDir().mkpath(folder);
    // One folder lends the window its name, and several are shown as a count. The second folder
    // below is never created on disk, as the title does not depend on it.
    workspace.folders().setWorkspaceFolders({WorkspaceFolder{QUrl::fromLocalFile(folder), std::nullopt}});
    EXPECT_EQ(window.title, QStringLiteral("project"));
    workspace.folders().setWorkspaceFolders({WorkspaceFolder{QUrl::fromLocalFile(folder), std::nullopt},
                                   WorkspaceFolder{QUrl::fromLocalFile(pathFor(QStringLiteral("other"))), std::nullopt}});
    EXPECT_EQ(window.title, QStringLiteral("2 Folders"));

    workspace.closeWindow();
    EXPECT_EQ(registry->entries().size(), 1) << "the close runs on a later turn";
    // Runs the close that closeWindow() left to the event loop, after which the entry is gone.
    QCoreApplication::processEvents();
    EXPECT_TRUE(registry->entries().isEmpty());
}

TEST_F(WorkspaceRegistryWindowsTest, ClosingOneOfTwoAsksAboutItsDocumentsAndForgetsIt)
{
    launch();
    Workspace &first = openWindow();
    Workspace &second = openWindow();
    FakeWindow &secondWindow = *windows.back();
    edited(second);
    secondWindow.move(QStringLiteral("5 5 800 600 0 0 1280 1024"));
    // Stored by hand so the test can show that closing for good wipes the window's layout along
    // with its frame and scope.
    defaults().setString(QStringLiteral("single"), second.layoutKey());
    ASSERT_TRUE(storedFrame(second.scope()));

    // Cancelling makes the guard refuse, so the window stays an entry and nothing of it is
    // forgotten.
    alerts.answer = QStringLiteral("Cancel");
    EXPECT_FALSE(secondWindow.close());
    EXPECT_EQ(alerts.asked.size(), 1);
    EXPECT_EQ(registry->entries().size(), 2);

    // The apostrophe must be the curly one of the button title. A straight one would match no
    // button, and the presenter would press the first instead.
    alerts.answer = QStringLiteral("Don’t Save");
    EXPECT_TRUE(secondWindow.close());
    EXPECT_EQ(storedScopes(), QStringList{QStringLiteral("main")});
    EXPECT_FALSE(storedFrame(second.scope()));
    EXPECT_FALSE(defaults().object(second.layoutKey()).isValid());
    EXPECT_EQ(&registry->current(), &first);
}

TEST_F(WorkspaceRegistryWindowsTest, TheLastWindowAsksTheQuitFirstAndIsKeptForTheNextLaunch)
{
    launch();
    Workspace &only = openWindow();
    FakeWindow &window = *windows.back();
    window.move(QStringLiteral("5 5 800 600 0 0 1280 1024"));
    edited(only);
    bool quitAllows = false;
    int quitAsked = 0;
    // Both variables are captured by reference, so the test can change the answer between two
    // attempts to close.
    registry->lastWindowMayClose = [&] {
        ++quitAsked;
        return quitAllows;
    };
    EXPECT_FALSE(window.close());
    EXPECT_EQ(quitAsked, 1);
    EXPECT_TRUE(alerts.asked.isEmpty()) << "the window itself asks nothing: the quit does";

    quitAllows = true;
    // Unlike a window closed while another is open, the last one keeps its scope and frame, and
    // its workspace is still the one to persist.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(storedScopes(), QStringList{QStringLiteral("main")});
    EXPECT_TRUE(storedFrame(WindowScope::main()));
    EXPECT_EQ(registry->workspacesToPersist(), QList<std::shared_ptr<Workspace>>{workspaces.back()});
}

TEST_F(WorkspaceRegistryWindowsTest, WhileQuittingClosingWindowsAsksNothingAndKeepsThem)
{
    launch();
    openWindow();
    Workspace &second = openWindow();
    FakeWindow &secondWindow = *windows.back();
    edited(second);
    secondWindow.move(QStringLiteral("5 5 800 600 0 0 1280 1024"));
    // The window is edited and is not the last, so without this flag its close would ask about the
    // document and forget the window.
    registry->isTerminating = true;
    EXPECT_TRUE(secondWindow.close());
    EXPECT_TRUE(alerts.asked.isEmpty());
    EXPECT_TRUE(storedFrame(second.scope())) << "a window moved and closed while quitting reopens where it was";
    EXPECT_EQ(storedScopes().size(), 2);
}

TEST_F(WorkspaceRegistryWindowsTest, TheKeyWindowsWorkspaceBecomesActive)
{
    launch();
    Workspace &first = openWindow();
    Workspace &second = openWindow();
    FakeWindow &secondWindow = *windows.back();
    EXPECT_EQ(&registry->current(), &first) << "attached while nothing was active";
    // The flag is raised before the signal, so a listener that checks isKey() gets an answer that
    // agrees with it.
    secondWindow.key = true;
    emit secondWindow.becameKey();
    EXPECT_EQ(&registry->current(), &second);
    // Closing the active window hands the role back to the one still open, although that one never
    // became key.
    EXPECT_TRUE(secondWindow.close());
    EXPECT_EQ(&registry->current(), &first);
}

} // namespace
