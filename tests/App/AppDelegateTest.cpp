/*
 * Runs the application delegate's start-up, file opening and quit against workspaces with no real
 * window behind them. The fixture builds a registry whose factory gives each workspace the same
 * scripted alert presenter, and a delegate over that registry. A test takes a workspace from the
 * registry, passes it through `beginPreparing` and `finishPreparing`, and then hands over files or
 * asks to quit. Results are read from the open documents, the questions asked, the requests for
 * replacement windows and the session manifest in the user defaults.
 */
#include "App/AppDelegate.h"

#include "Core/Bookmarks/BookmarkFile.h"
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionManifest.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Core/Workspace/WorkspaceWindow.h"
#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"

#include <QDir>
#include <QFile>

#include <deque>

namespace {

// Answers questions from a script of button titles; with none left, the cancelling button.
class ScriptedAnswers : public AlertPresenter {
public:
    // Returns a button's index. With the script used up it is the last one, so three buttons give
    // 2. A scripted title the alert lacks makes `indexOf` give -1, which `max` turns into 0, the
    // first button. A misspelt answer therefore presses the first button instead of failing the
    // test.
    int present(const Alert &alert) override
    {
        // Recorded before the answer is chosen, so questions that get the default answer are
        // counted too.
        asked << alert.messageText;
        if (answers.empty())
            return int(alert.buttons.size()) - 1;
        const QString answer = answers.front();
        answers.pop_front();
        return int(std::max<qsizetype>(0, alert.buttons.indexOf(answer)));
    }
    std::deque<QString> answers;
    QStringList asked;
};

// A window as the registry sees it; closing it is all it does here.
class ClosableWindow : public WorkspaceWindow {
public:
    // The interface asks for a mutable object from a const method, hence the cast.
    QObject *platformWindow() const override { return const_cast<ClosableWindow *>(this); }
    bool isKey() const override { return false; }
    bool isMain() const override { return false; }
    QString savedFrame() const override { return {}; }
    void restoreFrame(const QString &) override {}
    void setWorkspaceTitle(const QString &) override {}
    // The close can't be refused here: the guard passed to `setCloseGuard` is dropped, and the
    // signal goes out at once.
    void performClose() override { emit willClose(); }
    void setCloseGuard(WindowCloseGuard *) override {}
};

class AppDelegateTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The shared settings object outlives a single test. It is dropped here and again in
        // `TearDown`, so one test's change, such as confirming on quit, does not stay in it for
        // the next.
        AppSettings::resetSharedForTesting();
        // Over this test's settings: the fixture is made before they are.
        bookmarks = std::make_unique<BookmarkStore>(UserDefaults::standard(), QStringLiteral("securityScopedBookmarks"));
        // The factory captures `this` and runs at each `makeWorkspace`, not here, so the fixture's
        // members must still be alive whenever a window is made.
        registry = std::make_unique<WorkspaceRegistry>(UserDefaults::standard(), [this](const WindowScope &scope) {
            auto workspace = std::make_shared<Workspace>(
                UserDefaults::standard(), std::nullopt,
                std::make_unique<SessionSnapshotStore>(pathFor(QStringLiteral("backups"))), *bookmarks, library, scope);
            // All windows share one script. A test that quits with two windows lists the answers
            // in the order in which the windows ask.
            workspace->setAlertPresenter(&answers);
            return workspace;
        });
        delegate = std::make_unique<AppDelegate>(*registry);
    }
    void TearDown() override
    {
        // Users go before what they use: the delegate was built on the registry, and the
        // workspaces on the bookmark store. The settings are dropped last, when none of these is
        // left to read them.
        delegate.reset();
        windows.clear();
        registry.reset();
        bookmarks.reset();
        AppSettings::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    // A window as the scene makes one: its workspace is registered, and it may run the start-up.
    std::shared_ptr<Workspace> window()
    {
        // The fixture keeps its own reference, so a workspace lives until `TearDown` even after
        // its window has closed.
        windows.push_back(registry->makeWorkspace());
        return windows.back();
    }
    // The first window's start-up, as far as the delegate takes part in it.
    std::shared_ptr<Workspace> preparedFirstWindow()
    {
        std::shared_ptr<Workspace> first = window();
        // This callback is the one the delegate calls later when it needs another window, so
        // `replacementsAsked` counts such requests for the rest of the test.
        EXPECT_TRUE(delegate->beginPreparing(first, [this] { ++replacementsAsked; }));
        // No session is restored here, so the test marks it as settled itself, between the two
        // halves of the start-up.
        first->hasSettledSession = true;
        delegate->finishPreparing();
        return first;
    }

    QUrl file(const QString &name)
    {
        QFile out(pathFor(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("text\n");
        return QUrl::fromLocalFile(out.fileName());
    }
    QUrl folder(const QString &name)
    {
        QDir().mkpath(pathFor(name));
        return QUrl::fromLocalFile(pathFor(name));
    }
    static EditorDocument &edited(Workspace &workspace, const QString &text)
    {
        // The text goes straight into the storage rather than through an editor view, and the
        // dirty state is then refreshed by hand so that the document counts as unsaved.
        EditorDocument *document = workspace.newDocument(std::nullopt);
        document->textStorage().setString(text);
        document->refreshDirtyState();
        return *document;
    }
    static QList<QUrl> openFiles(const Workspace &workspace)
    {
        // Untitled documents have no URL and are left out, so an empty list does not mean that the
        // workspace has no documents.
        QList<QUrl> urls;
        for (const EditorDocument *document : workspace.documents())
            if (document->url())
                urls << *document->url();
        return urls;
    }
    qsizetype savedBuffers(const Workspace &workspace)
    {
        // Gives 0 both when no manifest is stored and when it lists no buffers. Data that can't be
        // decoded gives -1, so a damaged manifest never passes for an empty one.
        const std::optional<QByteArray> data = UserDefaults::standard().dataForKey(workspace.manifestKey());
        if (!data)
            return 0;
        const auto manifest = SessionManifest::fromData(*data);
        return manifest ? manifest->buffers.size() : -1;
    }

    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    ScriptedAnswers answers;
    std::unique_ptr<WorkspaceRegistry> registry;
    std::unique_ptr<AppDelegate> delegate;
    std::vector<std::shared_ptr<Workspace>> windows;
    int replacementsAsked = 0;
};

TEST_F(AppDelegateTest, FilesAskedForBeforeTheFirstWindowIsReadyOpenThereInArrivalOrder)
{
    const QUrl a = file(QStringLiteral("a.txt"));
    const QUrl b = file(QStringLiteral("b.txt"));
    const QUrl c = file(QStringLiteral("c.txt"));
    // Two arrivals are covered: a and b come before any window exists, c while the first window is
    // still preparing. All three must wait in one queue until `finishPreparing`.
    delegate->open({a, b});
    std::shared_ptr<Workspace> first = window();
    ASSERT_TRUE(delegate->beginPreparing(first, [] {}));
    delegate->open({c});
    EXPECT_TRUE(first->documents().isEmpty());
    EXPECT_FALSE(delegate->didOpenLaunchURLs());

    delegate->finishPreparing();
    EXPECT_EQ(openFiles(*first), (QList<QUrl>{a, b, c}));
    EXPECT_TRUE(delegate->didOpenLaunchURLs());
    EXPECT_TRUE(delegate->pendingOpenURLs().isEmpty());

    std::shared_ptr<Workspace> later = window();
    EXPECT_FALSE(delegate->beginPreparing(later, [] {})) << "the first window is still open";
}

TEST_F(AppDelegateTest, WithNoWindowLeftOneReplacementWindowIsAskedForAndTakesTheQueue)
{
    std::shared_ptr<Workspace> first = preparedFirstWindow();
    ClosableWindow platformWindow;
    // Attaching ties the workspace to the window, so that its `willClose` takes the entry out of
    // the registry. The check below makes sure that no window is left before files are handed
    // over.
    registry->attach(platformWindow, *first);
    platformWindow.performClose();
    ASSERT_TRUE(registry->entries().isEmpty());
    const QUrl a = file(QStringLiteral("a.txt"));
    const QUrl b = file(QStringLiteral("b.txt"));
    delegate->open({a});
    delegate->open({b});
    // The first `open` asks for a window. The second finds that request still unanswered and only
    // adds to the queue, so two calls give one request.
    EXPECT_EQ(replacementsAsked, 1);
    EXPECT_EQ(delegate->pendingOpenURLs(), (QList<QUrl>{a, b}));

    std::shared_ptr<Workspace> replacement = window();
    // With the first window gone, `beginPreparing` accepts a workspace again, where it refuses one
    // while the first is still open.
    ASSERT_TRUE(delegate->beginPreparing(replacement, nullptr)) << "it runs the start-up again";
    delegate->finishPreparing();
    EXPECT_EQ(openFiles(*replacement), (QList<QUrl>{a, b}));
}

// Many files handed over open over several turns; a window closed while some are still to
// open lets them go, and nothing is opened into it afterwards.
TEST_F(AppDelegateTest, AWindowClosedWhileHandedOverFilesOpenLetsTheRestGo)
{
    std::shared_ptr<Workspace> first = preparedFirstWindow();
    ClosableWindow platformWindow;
    registry->attach(platformWindow, *first);
    QList<QUrl> urls;
    // There must be enough files that `open` returns with some still waiting. The two checks after
    // it confirm this, as otherwise closing the window would have nothing to interrupt.
    for (int index = 0; index < 200; ++index)
        urls << file(QStringLiteral("many-%1.txt").arg(index));
    delegate->open(urls);
    ASSERT_TRUE(first->isOpeningExternal());
    const qsizetype openBeforeClosing = first->documents().size();
    EXPECT_LT(openBeforeClosing, urls.size());

    platformWindow.performClose();
    EXPECT_FALSE(first->isOpeningExternal());
    // Gives any opening step still queued the chance to run. Without these turns of the event loop
    // the count below would hold even if the rest had not been let go.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(first->documents().size(), openBeforeClosing);
}

TEST_F(AppDelegateTest, AProjectOpensInANewWindowOnlyWhenTheCurrentOneHoldsSomething)
{
    std::shared_ptr<Workspace> first = preparedFirstWindow();
    first->newDocument(std::nullopt);
    const QUrl project = folder(QStringLiteral("project"));
    delegate->open({project});
    EXPECT_EQ(replacementsAsked, 0) << "an untouched untitled document holds nothing";
    EXPECT_FALSE(first->folders().workspaceFolders().isEmpty());

    const QUrl plain = file(QStringLiteral("plain.txt"));
    delegate->open({plain});
    EXPECT_EQ(openFiles(*first), QList<QUrl>{plain}) << "a file always joins the current window";
    // The window now holds a project and a file, so the second folder goes to a new one. Its
    // opening is left pending in the registry, and the window is asked for through the callback
    // given at start-up.
    delegate->open({folder(QStringLiteral("second"))});
    EXPECT_EQ(replacementsAsked, 1);
    EXPECT_EQ(registry->pendingWindowOpens.size(), 1);
}

TEST_F(AppDelegateTest, QuittingWithSessionsKeptAsksNothingAndKeepsTheUnsavedText)
{
    std::shared_ptr<Workspace> first = preparedFirstWindow();
    edited(*first, QStringLiteral("draft"));
    EXPECT_TRUE(delegate->shouldTerminate());
    EXPECT_TRUE(answers.asked.isEmpty());
    EXPECT_TRUE(registry->isTerminating);
    EXPECT_EQ(savedBuffers(*first), 1);
    // The list of open windows is stored as well, with the first window under the scope `main`.
    EXPECT_EQ(UserDefaults::standard().stringArrayForKey(WorkspaceRegistry::openWindowScopesKey), QStringList{QStringLiteral("main")});
}

TEST_F(AppDelegateTest, QuittingAsksFirstAndSavesTheSessionAsTheAnswersLeftIt)
{
    AppSettings::shared().setConfirmUnsavedOnQuit(true);
    std::shared_ptr<Workspace> first = preparedFirstWindow();
    std::shared_ptr<Workspace> second = window();
    edited(*first, QStringLiteral("let go"));
    edited(*first, QStringLiteral("let go too"));
    edited(*second, QStringLiteral("kept"));

    // The first window's two answers, then a Cancel in the second window.
    answers.answers = {QStringLiteral("Don’t Save"), QStringLiteral("Don’t Save"), QStringLiteral("Cancel")};
    // The first window's documents are closed as its answers come in, and the Cancel then stops
    // the quit: two questions there and one here make three. `isTerminating` has to stay false,
    // since the program runs on.
    EXPECT_FALSE(delegate->shouldTerminate());
    EXPECT_EQ(answers.asked.size(), 3);
    EXPECT_FALSE(registry->isTerminating);
    EXPECT_TRUE(first->documents().isEmpty()) << "documents closed by earlier answers stay closed";
    EXPECT_EQ(second->documents().size(), 1);
    EXPECT_EQ(savedBuffers(*first), 0) << "text let go does not come back with the session";

    // Only the second window's document is left to ask about, so one answer is enough this time.
    answers.asked.clear();
    answers.answers = {QStringLiteral("Don’t Save")};
    EXPECT_TRUE(delegate->shouldTerminate());
    EXPECT_EQ(answers.asked.size(), 1);
    EXPECT_EQ(savedBuffers(*second), 0);
}

TEST_F(AppDelegateTest, ATerminationSignalAsksNothingAndKeepsEverything)
{
    AppSettings::shared().setConfirmUnsavedOnQuit(true);
    std::shared_ptr<Workspace> first = preparedFirstWindow();
    edited(*first, QStringLiteral("draft"));
    // `Questions::none` outranks the setting turned on above. The draft is not lost by this, as it
    // goes into the saved session.
    EXPECT_TRUE(delegate->shouldTerminate(AppDelegate::Questions::none));
    EXPECT_TRUE(answers.asked.isEmpty());
    EXPECT_EQ(savedBuffers(*first), 1);
}

} // namespace

TEST_F(AppDelegateTest, QuittingFinishesTheBookmarkWritesStillQueued)
{
    // This is the process-wide library, not the fixture's `library` member. It is reset before and
    // after, so that neither an earlier test's bookmarks nor these 120 folders are carried along.
    BookmarkLibrary::resetSharedForTesting();
    BookmarkLibrary &shared = BookmarkLibrary::shared();
    ASSERT_TRUE(shared.filePath());
    // Every edit saves the whole tree: many of them are still queued when the quit comes.
    for (int index = 0; index < 120; ++index)
        shared.addFolder(QStringLiteral("Folder %1").arg(index));
    // No event loop runs between the edits and the read below, so the writes must be complete when
    // this call returns. As each write holds the whole tree, a file left by an earlier one would
    // show fewer than 120 items.
    delegate->willTerminate();

    QFile file(*shared.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto contents = BookmarkFile::decode(file.readAll());
    ASSERT_TRUE(contents) << contents.error().toStdString();
    EXPECT_EQ(contents->items.size(), 120);
    BookmarkLibrary::resetSharedForTesting();
}
