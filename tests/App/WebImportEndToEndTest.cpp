// Importing a web page for a plug-in in the real program, tried as a new user would: the
// plug-in's command, chosen from the Plugins menu by keyboard, opens the import window; the
// page's address typed there, Return, Alt+P and Alt+I hand the capture to the plug-in, which
// keeps it in its store.

#include "ChildProcesses.h"
#include "EndToEndFixture.h"

#include "Core/Plugins/PluginStore.h"
#include "Core/Workspace/WindowPluginFolders.h"
#include "WebImport/LocalPageServer.h"

#include <QThread>

#include <memory>

#include <csignal>

namespace {

constexpr char probePlugin[] = R"(
halvenor.addCommand("import", "Import", async function () {
  const page = await halvenor.importWebPage();
  halvenor.storeSet("page", page ? page.text : "nothing");
});
)";

// The page tells the server once it has loaded.
const QByteArray probePage = R"html(<!doctype html><html><head><title>Probe</title>
<script>addEventListener("load", () => fetch("/loaded"));</script></head><body>
<nav>Navigation words</nav><article><h3>Hi</h3><p>a*b_c [x] <a href="/next.html">Next</a></p></article>
</body></html>)html";

// The page's server answers on a thread of its own: the test's own thread spends its time
// waiting on the program.
class ServerThread {
public:
    ServerThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        onThread([this] {
            m_server = std::make_unique<LocalPageServer>();
            m_server->serve(u"/article.html"_qs, probePage);
        });
    }
    ~ServerThread()
    {
        onThread([this] { m_server.reset(); });
        m_thread.quit();
        m_thread.wait();
    }

    QUrl url(const QString &path)
    {
        QUrl url;
        onThread([&] { url = m_server->url(path); });
        return url;
    }
    QStringList requested()
    {
        QStringList paths;
        onThread([&] { paths = m_server->requested(); });
        return paths;
    }

private:
    void onThread(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    std::unique_ptr<LocalPageServer> m_server;
};

class WebImportEndToEndTest : public EndToEndFixture {
protected:
    static inline const QString importTitle = u"^Import Web Content — Probe$"_qs;

    // The editor on a file, with the probe plug-in installed; its window.
    void start()
    {
        WindowPluginFolders::add(u"probe"_qs, u"org.example.probe"_qs, u"Probe"_qs, probePlugin);
        writeFile(u"notes.txt"_qs, "\n");
        launch(first, {u"notes.txt"_qs});
        const std::optional<QString> shown = display.waitForWindow(u"^notes\\.txt — Halvenor$"_qs);
        ASSERT_TRUE(shown) << shownTitles() << editorLog();
        window = *shown;
        ASSERT_TRUE(waitUntilPainted(window));
    }

    // Plugins ▸ Probe ▸ Import: the built-ins come first, and of them only JSON has commands.
    void openImportWindow()
    {
        const qsizetype alone = visibleWindows().size();
        typeInto(window, {u"alt+p"_qs});
        ASSERT_TRUE(waitForMoreWindowsThan(alone));
        press({u"Down"_qs, u"Right"_qs});
        ASSERT_TRUE(waitForMoreWindowsThan(alone + 1)) << "the plug-in's submenu opens";
        press({u"Return"_qs});
        const std::optional<QString> shown = display.waitForWindow(importTitle, 60'000);
        ASSERT_TRUE(shown) << shownTitles() << editorLog();
        importWindow = *shown;
    }

    // Types the page's address in the import window and awaits the page's load. The address
    // field takes the keyboard as the window shows; keys that come before it are lost, so the
    // address is typed again until the page is asked for. The window is looked for each time:
    // its toolkit may make it anew as the web view sets up its drawing.
    void loadThePage()
    {
        const QString address = server.url(u"/article.html"_qs).toString();
        const qsizetype asked = server.requested().count(u"/article.html"_qs);
        const qsizetype loaded = server.requested().count(u"/loaded"_qs);
        const bool askedAgain = waitUntil([&] {
            importWindow = display.waitForWindow(importTitle).value_or(importWindow);
            typeInto(importWindow, {u"ctrl+a"_qs, address});
            press({u"Return"_qs});
            return waitUntil([&] { return server.requested().count(u"/article.html"_qs) > asked; }, 5'000);
        }, 60'000);
        ASSERT_TRUE(askedAgain) << shownTitles() << editorLog();
        ASSERT_TRUE(waitUntil([&] { return server.requested().count(u"/loaded"_qs) > loaded; }, 60'000));
    }

    // The import window as it stands now, with the keyboard: its toolkit may make it anew as the
    // web view sets up its drawing, and keys sent to the one it replaced are lost.
    QString focusedImportWindow()
    {
        importWindow = display.waitForWindow(importTitle, 2'000).value_or(importWindow);
        display.xdotool({u"windowfocus"_qs, u"--sync"_qs, importWindow});
        return importWindow;
    }

    // "Preview extraction", then "Import" until the window goes: pressed before the preview
    // comes, "Import" does nothing.
    void previewAndImport()
    {
        focusedImportWindow();
        press({u"alt+p"_qs});
        ASSERT_TRUE(display.waitForWindow(u"^Import Web Content"_qs));
        const bool imported = waitUntil([&] {
            focusedImportWindow();
            press({u"alt+i"_qs});
            return !display.waitForWindow(u"^Import Web Content"_qs, 500);
        }, 60'000);
        ASSERT_TRUE(imported) << shownTitles();
    }

    // What the editor (and the import program, which shares its log) wrote so far.
    std::string editorLog()
    {
        first.waitForReadyRead(100);
        return first.readAllStandardError().toStdString();
    }

    // Quits the editor and gives what the probe stored.
    QString storedPage()
    {
        typeInto(window, {u"ctrl+q"_qs});
        EXPECT_TRUE(first.waitForFinished(30'000));
        return PluginStore(u"org.example.probe"_qs, PluginStore::defaultDirectory()).values().value(u"page"_qs);
    }

    ServerThread server;
    QString window;
    QString importWindow;
};

// The process that draws the page: the browser engine starts its renderers from a zygote, a
// child of the import program.
qint64 pageProcessOf(qint64 editor)
{
    for (const ChildProcesses::ProcessInfo &program : ChildProcesses::childrenOf(editor)) {
        if (!program.argv0.endsWith("halvenor-webimport"))
            continue;
        for (const ChildProcesses::ProcessInfo &helper : ChildProcesses::childrenOf(program.pid)) {
            if (!ChildProcesses::readProc(helper.pid, "cmdline").contains("--type=zygote"))
                continue;
            const QList<ChildProcesses::ProcessInfo> renderers = ChildProcesses::childrenOf(helper.pid);
            if (!renderers.isEmpty())
                return renderers.first().pid;
        }
    }
    return 0;
}

TEST_F(WebImportEndToEndTest, APluginCommandImportsAPageTheUserLoadedAndPreviewed)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    ASSERT_NO_FATAL_FAILURE(loadThePage());
    screenshot(focusedImportWindow(), u"web-import-loaded"_qs);
    ASSERT_NO_FATAL_FAILURE(previewAndImport());

    const QString page = storedPage();
    EXPECT_TRUE(page.contains(u"\n### Hi\n"_qs)) << page.toStdString();
    EXPECT_TRUE(page.contains(u"[Next](<"_qs + server.url(u"/next.html"_qs).toString() + u">)"_qs)) << page.toStdString();
    EXPECT_TRUE(page.contains(u"a\\*b\\_c \\[x\\]"_qs)) << page.toStdString();
    EXPECT_FALSE(page.contains(u"Navigation"_qs)) << page.toStdString();
}

TEST_F(WebImportEndToEndTest, AfterThePageCrashesItLoadsAgainAndTheImportGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openImportWindow());
    ASSERT_NO_FATAL_FAILURE(loadThePage());
    qint64 renderer = 0;
    ASSERT_TRUE(waitUntil([&] { return (renderer = pageProcessOf(first.processId())) > 0; }, 60'000));
    ASSERT_EQ(::kill(pid_t(renderer), SIGKILL), 0);
    // The import program logs into the editor's log.
    QByteArray log;
    const bool said = waitUntil([&] {
        first.waitForReadyRead(100);
        log += first.readAllStandardError();
        return log.contains("The page's web process was killed");
    }, 60'000);
    ASSERT_TRUE(said) << log.toStdString();
    screenshot(importWindow, u"web-import-crashed"_qs);

    ASSERT_NO_FATAL_FAILURE(loadThePage());
    ASSERT_NO_FATAL_FAILURE(previewAndImport());
    const QString page = storedPage();
    EXPECT_TRUE(page.contains(u"\n### Hi\n"_qs)) << page.toStdString();
}

} // namespace
