// What bench/webimport starts, one page load per process:
//
//   webimport_load bare URL
//       a bare QWebEngineView that loads URL: the least a Qt WebEngine program spends;
//   webimport_load window URL [RUNS TURNDOWN_JS]
//       the import window as halvenor-webimport shows it (the same model, window and page),
//       with URL entered as a person would enter it in the address field.
//
// Each prints "loaded MS" once the page has loaded: MS since $WEBIMPORT_LAUNCHED_US (the
// microseconds since the epoch at which the script started the process). The window then,
// given RUNS, captures the article as Markdown with the program's own script RUNS times,
// alternated with turndown (TURNDOWN_JS, its browser build) converting the same container of
// the same page, and prints each run's time as the page measured it ("capture MS CHARS" and
// "turndown MS CHARS"), and the time a capture took as the window sees it, through PageCapture
// with its polling and the answer's transfer ("window MS").
#include "WebImport/ImportPage.h"
#include "WebImport/PageCapture.h"
#include "WebImport/WebImportModel.h"
#include "WebImport/WebImportWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <chrono>
#include <cstdio>
#include <optional>

namespace {

// Long enough for a loaded machine; only reached when something is broken.
constexpr int giveUpMs = 120'000;

// Turns the event loop until `done`, false when it does not come in time. A timer wakes the loop
// so that `done` is asked at least every few milliseconds.
template <typename Done> bool waitFor(Done done)
{
    QTimer wake;
    wake.start(2);
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > giveUpMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double sinceLaunchMs()
{
    const qint64 launched = qgetenv("WEBIMPORT_LAUNCHED_US").toLongLong();
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return double(now.count() - launched) / 1000.0;
}

void reportLoaded()
{
    std::printf("loaded %.1f\n", sinceLaunchMs());
    std::fflush(stdout);
}

[[noreturn]] void giveUp(const char *what)
{
    std::fprintf(stderr, "webimport_load: %s\n", what);
    std::fflush(stdout);
    std::_Exit(1);
}

// Runs `body`, the body of an asynchronous function, in the capture's world and returns what
// it resolved to as JSON; the world cannot hand a promise back, so its end is asked for.
QJsonObject runAwaited(QWebEnginePage &page, const QString &body)
{
    page.runJavaScript(u"window.__benchAnswer = undefined;\n(async function () {\n"_qs + body
                           + u"\n})().then(answer => { window.__benchAnswer = JSON.stringify(answer); },\n"
                             "error => { window.__benchAnswer = JSON.stringify({ error: String(error) }); });"_qs,
                       QWebEngineScript::ApplicationWorld);
    std::optional<QString> answer;
    const bool came = waitFor([&] {
        bool asked = false;
        page.runJavaScript(u"window.__benchAnswer || null"_qs, QWebEngineScript::ApplicationWorld,
                           [&](const QVariant &value) {
                               asked = true;
                               if (value.typeId() == QMetaType::QString)
                                   answer = value.toString();
                           });
        waitFor([&] { return asked; });
        return answer.has_value();
    });
    if (!came)
        giveUp("a run in the page never ended");
    const QJsonObject result = QJsonDocument::fromJson(answer->toUtf8()).object();
    if (result.contains(u"error"_qs))
        giveUp(qPrintable(result.value(u"error"_qs).toString()));
    return result;
}

const QJsonObject markdownOptions{{u"include"_qs, u""_qs},     {u"exclude"_qs, WebImportModel::defaultExclude},
                                  {u"article"_qs, true},       {u"selection"_qs, false},
                                  {u"attribution"_qs, true},   {u"format"_qs, u"markdown"_qs}};

QString timedCapture()
{
    const QString options = QString::fromUtf8(QJsonDocument(markdownOptions).toJson(QJsonDocument::Compact));
    return u"const started = performance.now();\n"
           "const page = await (async function (options) {\n"_qs
           + PageCapture::script() + u"\n})("_qs + options
           + u");\nreturn { ms: performance.now() - started, chars: page.text.length };"_qs;
}

QString timedTurndown()
{
    return u"const started = performance.now();\n"
           "const container = document.querySelector('article, main, [role=main]') || document.body;\n"
           "const text = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced' }).turndown(container);\n"
           "return { ms: performance.now() - started, chars: text.length };"_qs;
}

void printRun(const char *what, const QJsonObject &run)
{
    std::printf("%s %.1f %d\n", what, run.value(u"ms"_qs).toDouble(), run.value(u"chars"_qs).toInt());
    std::fflush(stdout);
}

double windowCapture(QWebEnginePage &page)
{
    QElapsedTimer timer;
    timer.start();
    std::optional<PageCapture::Outcome> outcome;
    PageCapture capture(&page, markdownOptions, 1, [&](const PageCapture::Outcome &end) { outcome = end; });
    if (!waitFor([&] { return outcome.has_value(); }) || !*outcome)
        giveUp("the window's capture did not come");
    return double(timer.nsecsElapsed()) / 1e6;
}

void compareCaptures(QWebEnginePage &page, int runs, const QString &turndownPath)
{
    QFile turndown(turndownPath);
    if (!turndown.open(QIODevice::ReadOnly))
        giveUp("turndown's script cannot be read");
    page.runJavaScript(QString::fromUtf8(turndown.readAll()), QWebEngineScript::ApplicationWorld);
    for (int run = 0; run < runs; ++run) {
        printRun("capture", runAwaited(page, timedCapture()));
        printRun("turndown", runAwaited(page, timedTurndown()));
        std::printf("window %.1f\n", windowCapture(page));
        std::fflush(stdout);
    }
}

int bare(const QUrl &url)
{
    QWebEngineView view;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, [](bool ok) {
        if (!ok)
            giveUp("the bare view could not load the page");
        reportLoaded();
        std::_Exit(0);
    });
    view.resize(WebImportWindow::openingSize);
    view.show();
    view.load(url);
    return QApplication::exec();
}

int window(const QUrl &url, int runs, const QString &turndownPath)
{
    WebImportModel model;
    WebImportWindow window(model, u"Bench"_qs);
    window.show();
    model.setAddress(url.toString());
    model.load();
    if (!waitFor([&] { return model.status() == WebImportModel::loadedStatus; }))
        giveUp(qPrintable(u"the window did not load the page: "_qs + model.status()));
    reportLoaded();
    if (runs > 0)
        compareCaptures(*model.page(), runs, turndownPath);
    std::_Exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    QLoggingCategory::setFilterRules(u"qt.webenginecontext.info=false"_qs);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 3)
        giveUp("usage: webimport_load bare|window URL [RUNS TURNDOWN_JS]");
    const QUrl url(arguments.at(2));
    if (arguments.at(1) == u"bare"_qs)
        return bare(url);
    const int runs = arguments.size() > 4 ? arguments.at(3).toInt() : 0;
    return window(url, runs, runs > 0 ? arguments.at(4) : QString());
}
