#include "App/EditorWindowView.h"
#include "App/HalvenorApp.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Workspace/WindowPluginFolders.h"
#include "Core/Workspace/WindowPlugins.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Editor/EditorSession.h"
#include "Platform/UserDefaults.h"
#include "Text/TextView.h"
#include "support/IsolatedTest.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QTest>

namespace {

class AnsweringAlerts : public AlertPresenter {
public:
    int present(const Alert &alert) override
    {
        asked << alert.messageText;
        return int(std::max<qsizetype>(0, alert.buttons.indexOf(answer)));
    }
    QString answer;
    QStringList asked;
};

class EditorWindowViewTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        AppSettings::resetSharedForTesting();
        AppSettings::shared().setShowWelcomeOnLaunch(false);
        registry = std::make_unique<WorkspaceRegistry>(UserDefaults::standard());
        registry->setApplicationPresenters({&alerts});
        app = std::make_unique<HalvenorApp>(*registry);
        app->endRun = [this] { ++runsEnded; };
    }
    void TearDown() override
    {
        app.reset();
        registry.reset();
        AppSettings::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    EditorWindowView *openPrepared()
    {
        EditorWindowView *window = app->openEditorWindow();
        // The test answers the window's questions instead of a message box.
        window->workspace().setAlertPresenter(&alerts);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(QTest::qWaitFor([window] { return window->workspace().hasSettledSession; }, 5000));
        return window;
    }

    std::unique_ptr<WorkspaceRegistry> registry;
    std::unique_ptr<HalvenorApp> app;
    AnsweringAlerts alerts;
    int runsEnded = 0;
};

TEST_F(EditorWindowViewTest, TheFirstWindowStartsTheApplicationAndLaterOnesPrepareTheShortWay)
{
    EditorWindowView *first = openPrepared();
    ASSERT_EQ(first->workspace().documents().size(), 1);
    EXPECT_TRUE(first->workspace().documents().first()->isUntitled());
    EXPECT_TRUE(app->delegate().isWorkspaceReady());

    registry->welcomesNewWindows = [] { return true; };
    EditorWindowView *second = openPrepared();
    EXPECT_TRUE(second->workspace().isShowingWelcome());
    EXPECT_TRUE(second->workspace().documents().isEmpty());
    EXPECT_NE(second->workspace().scope(), first->workspace().scope());

    first->resize(200, 100);
    EXPECT_GE(first->width(), 760);
    EXPECT_GE(first->height(), 480);
}

// Records whether a window's plug-ins were loaded when it first painted.
class FirstPaintOfPlugins : public QObject {
public:
    explicit FirstPaintOfPlugins(EditorWindowView *&window) : m_window(window) { qApp->installEventFilter(this); }
    ~FirstPaintOfPlugins() override { qApp->removeEventFilter(this); }
    std::optional<bool> loadedAtFirstPaint;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Paint && !loadedAtFirstPaint && m_window && widget && widget->window() == m_window)
            loadedAtFirstPaint = m_window->hasLoadedPlugins();
        return false;
    }

private:
    EditorWindowView *&m_window;
};

// No plug-in holds up a window appearing, not even one whose script takes its time: each
// window loads its plug-ins once it has painted.
TEST_F(EditorWindowViewTest, EveryWindowPaintsBeforeItLoadsItsPlugins)
{
    WindowPlugins::setSharedSecrets(std::make_shared<MemorySecretStore>());
    WindowPluginFolders::add(QStringLiteral("slow"), QStringLiteral("org.example.slow"), QStringLiteral("Slow"),
                             "const until = Date.now() + 300; while (Date.now() < until) {}\n"
                             "halvenor.addCommand('done', 'Done', () => {});\n");
    for (int made = 0; made < 2; ++made) {
        EditorWindowView *window = nullptr;
        FirstPaintOfPlugins paints(window);
        window = app->openEditorWindow();
        EXPECT_FALSE(window->hasLoadedPlugins());
        ASSERT_TRUE(QTest::qWaitFor([window] { return window->hasLoadedPlugins(); }, 10'000));
        EXPECT_EQ(paints.loadedAtFirstPaint, false) << "window " << made;
        EXPECT_EQ(window->workspace().plugins().runtimes().size(), 1);
    }
    app.reset();
    WindowPlugins::setSharedSecrets(nullptr);
}

// The program's icon is looked up only once the first window has painted; it must still come.
TEST_F(EditorWindowViewTest, TheApplicationIconArrivesAfterTheFirstWindowShows)
{
    QApplication::setWindowIcon(QIcon());
    EditorWindowView *window = openPrepared();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::windowIcon().isNull(); }, 5000));
    EXPECT_FALSE(window->windowIcon().isNull());
}

TEST_F(EditorWindowViewTest, ClosingTheLastWindowAsksTheQuitsQuestionsBeforeItCloses)
{
    AppSettings::shared().setConfirmUnsavedOnQuit(true);
    QPointer<EditorWindowView> window = openPrepared();
    EditorDocument *document = window->workspace().documents().first();
    document->textStorage().setString(QStringLiteral("draft"));
    document->refreshDirtyState();

    alerts.answer = QStringLiteral("Cancel");
    EXPECT_FALSE(window->close());
    EXPECT_EQ(alerts.asked.size(), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(registry->isTerminating);

    alerts.answer = QStringLiteral("Don’t Save");
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(QTest::qWaitFor([this] { return runsEnded == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&window] { return window.isNull(); }, 5000));
}

TEST_F(EditorWindowViewTest, PathsFromALaterLaunchOpenInTheCurrentWindow)
{
    EditorWindowView *window = openPrepared();
    QFile file(pathFor(QStringLiteral("handed.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("handed over\n");
    file.close();
    app->receive({file.fileName()});
    const QList<EditorDocument *> documents = window->workspace().documents();
    ASSERT_FALSE(documents.isEmpty());
    EXPECT_EQ(window->workspace().activeDocument()->url(), QUrl::fromLocalFile(file.fileName()));
}

} // namespace

namespace {

// Keys typed the moment the window shows, before the editor has the keyboard, are not lost:
// they reach the untitled document in the order typed.
TEST_F(EditorWindowViewTest, KeysTypedBeforeTheEditorHasTheKeyboardReachIt)
{
    // Documents get real editors, as in the application.
    EditorSession::installAsDocumentSessions();
    EditorWindowView *window = app->openEditorWindow();
    window->workspace().setAlertPresenter(&alerts);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Activation gives the keyboard to the window's focus widget, else to the first widget that
    // takes it; only the window itself or the editor may hold it, or early keys go astray.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget *holder = QApplication::focusWidget();
    EXPECT_TRUE(holder == window || qobject_cast<TextView *>(holder)) << (holder ? holder->metaObject()->className() : "none");
    // As the platform delivers keys: to the window's focus widget, or the window without one.
    const auto type = [window](char letter) {
        QWidget *focus = window->focusWidget();
        QTest::keyClick(focus ? focus : window, letter);
    };
    type('a');
    type('b');
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->workspace().hasSettledSession; }, 5000));
    type('c');
    EditorDocument *document = window->workspace().activeDocument();
    ASSERT_TRUE(document);
    EXPECT_TRUE(QTest::qWaitFor([document] { return document->textStorage().string() == u"abc"_qs; }, 3000))
        << document->textStorage().string().toStdString();
}

} // namespace
