// Importing a web page for a plug-in in the real program, tried as a new user would: the
// plug-in's command, chosen from the Plugins menu by keyboard, opens the import window; the
// page's address typed there, Return, Alt+P and Alt+I hand the capture to the plug-in, which
// keeps it in its store.

#include "EndToEndFixture.h"

#include "Core/Plugins/PluginStore.h"
#include "Core/Workspace/WindowPluginFolders.h"
#include "WebImport/LocalPageServer.h"

#include <QThread>

#include <memory>

namespace {

constexpr char probePlugin[] = R"(
halvenor.addCommand("import", "Import", async function () {
  const page = await halvenor.importWebPage();
  halvenor.storeSet("page", page ? page.text : "nothing");
});
)";

const QByteArray probePage = R"html(<!doctype html><html><head><title>Probe</title></head><body>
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

class WebImportEndToEndTest : public EndToEndFixture {};

TEST_F(WebImportEndToEndTest, APluginCommandImportsAPageTheUserLoadedAndPreviewed)
{
    ServerThread server;
    WindowPluginFolders::add(u"probe"_qs, u"org.example.probe"_qs, u"Probe"_qs, probePlugin);
    writeFile(u"notes.txt"_qs, "\n");
    launch(first, {u"notes.txt"_qs});
    const std::optional<QString> window = display.waitForWindow(u"^notes\\.txt — Halvenor$"_qs);
    ASSERT_TRUE(window) << shownTitles() << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));
    const qsizetype alone = visibleWindows().size();

    // Plugins ▸ Probe ▸ Import: the built-ins come first, and of them only JSON has commands.
    typeInto(*window, {u"alt+p"_qs});
    ASSERT_TRUE(waitForMoreWindowsThan(alone));
    press({u"Down"_qs, u"Right"_qs});
    ASSERT_TRUE(waitForMoreWindowsThan(alone + 1)) << "the plug-in's submenu opens";
    press({u"Return"_qs});
    const std::optional<QString> importWindow = display.waitForWindow(u"^Import Web Content — Probe$"_qs, 60'000);
    ASSERT_TRUE(importWindow) << shownTitles() << first.readAllStandardError().toStdString();

    // The address field takes the keyboard as the window shows; keys that come before it are
    // lost, so the address is typed again until the page is asked for.
    const QString address = server.url(u"/article.html"_qs).toString();
    const bool asked = waitUntil([&] {
        typeInto(*importWindow, {u"ctrl+a"_qs, address});
        press({u"Return"_qs});
        return waitUntil([&] { return server.requested().contains(u"/article.html"_qs); }, 5'000);
    }, 60'000);
    ASSERT_TRUE(asked) << shownTitles() << first.readAllStandardError().toStdString();
    // The page has loaded once the browser asks for its icon.
    ASSERT_TRUE(waitUntil([&] { return server.requested().contains(u"/favicon.ico"_qs); }, 60'000));
    screenshot(*importWindow, u"web-import-loaded"_qs);
    press({u"alt+p"_qs});
    ASSERT_TRUE(display.waitForWindow(u"^Import Web Content"_qs));
    // "Import" waits for the preview: pressed before it comes, it does nothing and is pressed
    // again.
    const bool imported = waitUntil([&] {
        press({u"alt+i"_qs});
        return !display.waitForWindow(u"^Import Web Content"_qs, 500);
    }, 60'000);
    ASSERT_TRUE(imported) << shownTitles();

    typeInto(*window, {u"ctrl+q"_qs});
    ASSERT_TRUE(first.waitForFinished(30'000));
    const QString page = PluginStore(u"org.example.probe"_qs, PluginStore::defaultDirectory()).values().value(u"page"_qs);
    EXPECT_TRUE(page.contains(u"\n### Hi\n"_qs)) << page.toStdString();
    EXPECT_TRUE(page.contains(u"[Next](<"_qs + server.url(u"/next.html"_qs).toString() + u">)"_qs)) << page.toStdString();
    EXPECT_TRUE(page.contains(u"a\\*b\\_c \\[x\\]"_qs)) << page.toStdString();
    EXPECT_FALSE(page.contains(u"Navigation"_qs)) << page.toStdString();
}

} // namespace
