/*
 * Drives the import window as a user would, by typing addresses, clicking its buttons and closing
 * it, and reads the result from its widgets, its model and the model's finished signal. SetUp
 * writes the local files and registers the server's pages; open() then builds a fresh model and
 * window, which a test may do again to start a second import. Tests that need a capture load a
 * page first and preview it next. Waits run the event loop until a signal or a state arrives.
 */
#include "LocalPageServer.h"

#include "WebImport/ImportPage.h"
#include "WebImport/WebImportModel.h"
#include "WebImport/WebImportView.h"
#include "WebImport/WebImportWindow.h"

#include "support/TestFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineHistory>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

constexpr int windowGiveUpMs = 60'000;

// FILE_URL is filled in by SetUp, once the path of the local page is known; the ids are what the
// link test clicks.
const QByteArray linkedArticlePage = R"html(<!doctype html><html><head><title>Probe</title></head><body>
<nav>Menu</nav><article><h3>Hi</h3><p>Words <a id="next" href="/next.html">Next</a>
<a id="custom" href="halvenor-probe:open">Custom</a> <a id="mail" href="mailto:a@b.c">Mail</a>
<a id="file" href="FILE_URL">Local</a></p></article></body></html>)html";

class WebImportWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }

    void SetUp() override
    {
        localPage = QDir::homePath() + u"/page.html"_qs;
        writeTestFile(localPage, "<!doctype html><title>Local</title><p>Local words</p>");
        writeTestFile(QDir::homePath() + u"/notes.txt"_qs, "notes");
        QByteArray article = linkedArticlePage;
        article.replace("FILE_URL", QUrl::fromLocalFile(localPage).toEncoded());
        server.serve(u"/article.html"_qs, article);
        server.serve(u"/next.html"_qs, "<!doctype html><title>Next</title><p>Next page</p>");
        server.serve(u"/cookie.html"_qs, "<!doctype html><p>Cookie</p>", "probe=1");
        server.stall(u"/endless.html"_qs);
        open();
    }

    void open()
    {
        // The window was given a reference to the model, so the old window has to go before its
        // model is replaced.
        window.reset();
        model = std::make_unique<WebImportModel>();
        window = std::make_unique<WebImportWindow>(*model, u"Probe"_qs);
        window->show();
    }

    // The text has to match in full, mnemonic included: "&Import" finds the button, "Import" does
    // not. A miss is recorded as a failure and gives null.
    template <typename Widget> Widget *widget(const QString &text) const
    {
        for (Widget *candidate : window->findChildren<Widget *>()) {
            if (candidate->text() == text)
                return candidate;
        }
        ADD_FAILURE() << "no widget " << text.toStdString();
        return nullptr;
    }

    QLineEdit *address() const { return window->view()->addressField(); }
    QString status() const { return window->findChild<QLabel *>(u"status"_qs)->text(); }
    QString preview() const { return window->findChild<QPlainTextEdit *>()->toPlainText(); }

    void type(const QString &text)
    {
        address()->clear();
        QTest::keyClicks(address(), text);
        QTest::keyClick(address(), Qt::Key_Return);
    }

    bool loadTyped(const QString &text)
    {
        // Watches before the address is typed, so that a load ending early is not missed. On a
        // timeout the condition below stops before first() would read an empty list.
        QSignalSpy finished(model->page(), &QWebEnginePage::loadFinished);
        type(text);
        return finished.wait(windowGiveUpMs) && finished.first().first().toBool();
    }

    bool previewed()
    {
        widget<QPushButton>(u"&Preview extraction"_qs)->click();
        // The condition is checked before any waiting, so this relies on the click making the
        // model busy at once; the crash test asserts that it does.
        return QTest::qWaitFor([this] { return !model->busy(); }, windowGiveUpMs) && !preview().isEmpty();
    }

    void runInPage(const QString &script)
    {
        bool done = false;
        model->page()->runJavaScript(script, [&done](const QVariant &) { done = true; });
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, windowGiveUpMs));
    }

    LocalPageServer server;
    QString localPage;
    std::unique_ptr<WebImportModel> model;
    // Declared after the model, so it is destroyed first.
    std::unique_ptr<WebImportWindow> window;
};

TEST_F(WebImportWindowTest, opensAsAskedWithTheAddressFocused)
{
    EXPECT_EQ(window->windowTitle(), u"Import Web Content — Probe"_qs);
    EXPECT_EQ(window->size(), WebImportWindow::openingSize);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // Each line break turns into one space, a carriage return with its line feed counting as one,
    // and a long title is not cut.
    EXPECT_EQ(WebImportWindow::titleFor(u"A\nB\r\nC"_qs + QString(10000, u'x')),
              u"Import Web Content — A B C"_qs + QString(10000, u'x'));
    EXPECT_EQ(status(), WebImportModel::firstStatus);
    EXPECT_FALSE(widget<QPushButton>(u"&Import"_qs)->isEnabled());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(QApplication::focusWidget(), address());
}

TEST_F(WebImportWindowTest, refusesWhatIsNoPageAndLoadsWhatIs)
{
    const struct {
        QString typed;
        QString status;
    } refused[] = {
        {u""_qs, WebImportModel::addressRefused},
        {u"localhost:8000"_qs, WebImportModel::addressRefused},
        {u"ftp://127.0.0.1/x.html"_qs, WebImportModel::addressRefused},
        {u"~/notes.txt"_qs, WebImportModel::notHtmlFile},
    };
    // Refusals are read right after the Return key, without a wait, so the status has to be set by
    // then. SetUp wrote notes.txt, so its refusal is about the kind of file and not a missing one.
    for (const auto &row : refused) {
        type(row.typed);
        EXPECT_EQ(status(), row.status) << row.typed.toStdString();
    }
    ASSERT_TRUE(loadTyped(u"  ~/page.html  "_qs));
    EXPECT_EQ(status(), WebImportModel::loadedStatus);
    ASSERT_TRUE(loadTyped(u"http://127.0.0.1:"_qs + QString::number(server.serverPort()) + u"/article.html"_qs));
    EXPECT_EQ(status(), WebImportModel::loadedStatus);
}

TEST_F(WebImportWindowTest, aChangedOptionVoidsThePreview)
{
    ASSERT_TRUE(loadTyped(server.url(u"/article.html"_qs).toString()));
    QPushButton *import = widget<QPushButton>(u"&Import"_qs);
    // The changes pile up, as nothing resets them: the fourth preview runs with both boxes flipped
    // and the second format chosen. The last change finds its field by position, so it depends on
    // the order of the window's line edits.
    const std::function<void()> changes[] = {
        [this] { widget<QCheckBox>(u"Include source"_qs)->click(); },
        [this] { widget<QCheckBox>(u"Article / main content"_qs)->click(); },
        [this] { window->findChild<QComboBox *>()->setCurrentIndex(1); },
        [this] { QTest::keyClicks(window->findChildren<QLineEdit *>().at(1), u"p"_qs); },
    };
    for (const auto &change : changes) {
        // The button has to be enabled by a fresh preview each time; otherwise finding it disabled
        // after the change would prove nothing.
        ASSERT_TRUE(previewed());
        EXPECT_EQ(status(), WebImportModel::capturedStatus);
        EXPECT_TRUE(import->isEnabled());
        change();
        EXPECT_TRUE(preview().isEmpty());
        EXPECT_FALSE(import->isEnabled());
    }
}

TEST_F(WebImportWindowTest, importGivesTheCaptureOnceAndClosingGivesNothingOnce)
{
    QSignalSpy finished(model.get(), &WebImportModel::finished);
    ASSERT_TRUE(loadTyped(server.url(u"/article.html"_qs).toString()));
    ASSERT_TRUE(previewed());
    widget<QPushButton>(u"&Import"_qs)->click();
    // Closing after an import must not emit a second time.
    window->close();
    ASSERT_EQ(finished.count(), 1);
    const auto page = finished.first().first().value<std::optional<QJsonObject>>();
    ASSERT_TRUE(page.has_value());
    EXPECT_TRUE(page->value(u"text"_qs).toString().contains(u"### Hi"_qs));
    EXPECT_EQ(page->value(u"title"_qs).toString(), u"Probe"_qs);

    // A new model comes with the window, so it needs a spy of its own.
    open();
    QSignalSpy closed(model.get(), &WebImportModel::finished);
    window->close();
    window->close();
    ASSERT_EQ(closed.count(), 1);
    EXPECT_FALSE(closed.first().first().value<std::optional<QJsonObject>>().has_value());
}

TEST_F(WebImportWindowTest, linksLeaveTheWebOnlyForAnotherWebPage)
{
    ASSERT_TRUE(loadTyped(server.url(u"/article.html"_qs).toString()));
    ASSERT_TRUE(previewed());
    // The refused ones go first; the page is known to have dealt with them once the web
    // link after them has loaded.
    QSignalSpy finished(model->page(), &QWebEnginePage::loadFinished);
    runInPage(u"for (const id of ['custom', 'mail', 'file', 'next']) document.getElementById(id).click();"_qs);
    ASSERT_TRUE(finished.wait(windowGiveUpMs));
    EXPECT_EQ(model->page()->url(), server.url(u"/next.html"_qs));
    // The article and the page linked last; a refused link that had loaded would add an entry.
    EXPECT_EQ(model->page()->history()->count(), 2);
    EXPECT_TRUE(preview().isEmpty());
    // A file address is refused from a web page, allowed from another file, and allowed from a web
    // page when the last argument is true.
    EXPECT_FALSE(ImportPage::allows(QUrl(u"file:///etc/passwd"_qs), server.url(u"/next.html"_qs), false));
    EXPECT_TRUE(ImportPage::allows(QUrl(u"file:///tmp/b.html"_qs), QUrl(u"file:///tmp/a.html"_qs), false));
    EXPECT_TRUE(ImportPage::allows(QUrl(u"file:///tmp/b.html"_qs), server.url(u"/next.html"_qs), true));
}

TEST_F(WebImportWindowTest, aCrashedPageSaysSoAndTheImportStillEndsOnce)
{
    QSignalSpy finished(model.get(), &WebImportModel::finished);
    QPushButton *previewButton = widget<QPushButton>(u"&Preview extraction"_qs);
    QPushButton *import = widget<QPushButton>(u"&Import"_qs);
    // The page's process dies after a preview, and while a capture runs that the page's own
    // script keeps from ever answering.
    for (const bool capturing : {false, true}) {
        ASSERT_TRUE(loadTyped(server.url(u"/article.html"_qs).toString()));
        ASSERT_TRUE(previewed());
        if (capturing) {
            // The timeout lets this script return first; a loop run directly would keep
            // runInPage() waiting for its answer.
            runInPage(u"setTimeout(() => { for (;;) {} }, 0);"_qs);
            previewButton->click();
            ASSERT_TRUE(model->busy());
        }
        const qint64 renderer = model->page()->renderProcessPid();
        // kill() with 0 would signal the whole process group, this test included.
        ASSERT_GT(renderer, 0);
        ASSERT_EQ(::kill(pid_t(renderer), SIGKILL), 0);
        ASSERT_TRUE(QTest::qWaitFor([this] { return status() == WebImportModel::pageCrashed; }, windowGiveUpMs))
            << status().toStdString();
        EXPECT_FALSE(model->busy()) << capturing;
        EXPECT_TRUE(preview().isEmpty()) << capturing;
        EXPECT_TRUE(previewButton->isEnabled()) << capturing;
        EXPECT_FALSE(import->isEnabled()) << capturing;
    }
    // The page loads again in a process of its own, and the import goes on.
    ASSERT_TRUE(loadTyped(server.url(u"/article.html"_qs).toString()));
    ASSERT_TRUE(previewed());
    // Neither crash may count as the end of the import.
    EXPECT_EQ(finished.count(), 0);
    window->close();
    window->close();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().first().value<std::optional<QJsonObject>>().has_value());
}

TEST_F(WebImportWindowTest, aPageThatNeverFinishesIsStoppedAtTheLimit)
{
    model->setLoadLimit(100);
    type(server.url(u"/endless.html"_qs).toString());
    EXPECT_EQ(status(), WebImportModel::loadingStatus);
    EXPECT_TRUE(QTest::qWaitFor([this] { return status() == WebImportModel::timedOut; }, windowGiveUpMs)) << status().toStdString();
}

TEST_F(WebImportWindowTest, aSecondWindowKeepsNoCookieOfTheFirst)
{
    ASSERT_TRUE(loadTyped(server.url(u"/cookie.html"_qs).toString()));
    ASSERT_TRUE(loadTyped(server.url(u"/next.html"_qs).toString()));
    // The first window may still ask for its icon with the cookie: only the page's own
    // requests are counted.
    const auto sentForNext = [&] { return server.pathsWithCookies().count(u"/next.html"_qs); };
    const qsizetype sentByTheFirst = sentForNext();
    // Shows that the first window did send the cookie; otherwise the equal counts at the end would
    // prove nothing.
    EXPECT_GT(sentByTheFirst, 0);
    open();
    ASSERT_TRUE(loadTyped(server.url(u"/next.html"_qs).toString()));
    EXPECT_EQ(sentForNext(), sentByTheFirst);
}

} // namespace
