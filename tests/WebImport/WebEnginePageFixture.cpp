#include "WebEnginePageFixture.h"

#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

namespace {

// Long enough for a loaded machine; only reached when something is broken.
constexpr int giveUpMs = 60'000;

} // namespace

void WebEnginePageFixture::SetUpTestSuite()
{
    // Chromium will not start its sandbox as root (containers, CI); the program does the same.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void WebEnginePageFixture::SetUp()
{
    profile = std::make_unique<QWebEngineProfile>();
    page = std::make_unique<QWebEnginePage>(profile.get());
}

void WebEnginePageFixture::TearDown()
{
    page.reset();
    profile.reset();
}

bool WebEnginePageFixture::load(const QString &path)
{
    QSignalSpy finished(page.get(), &QWebEnginePage::loadFinished);
    page->load(server.url(path));
    if (!finished.wait(giveUpMs))
        return false;
    return finished.first().first().toBool();
}

void WebEnginePageFixture::runInPage(const QString &script)
{
    bool done = false;
    page->runJavaScript(script, [&done](const QVariant &) { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&done] { return done; }, giveUpMs));
}

PageCapture::Outcome WebEnginePageFixture::capture(const QJsonObject &options)
{
    std::optional<PageCapture::Outcome> outcome;
    PageCapture run(page.get(), options, 7, [&outcome](const PageCapture::Outcome &end) { outcome = end; });
    EXPECT_TRUE(QTest::qWaitFor([&outcome] { return outcome.has_value(); }, giveUpMs));
    return outcome.value_or(std::unexpected(u"no answer"_qs));
}
