/*
 * Runs a script in a web page and brings its answer back through a callback. The script is
 * asynchronous and runJavaScript() does not wait for a promise, so start() has it leave its
 * outcome in a window variable, which ask() polls until receive() gets a string. The token ties
 * the outcome to the capture that started it.
 */
#include "WebImport/PageCapture.h"

#include <QFile>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineScript>

// A static library's resources are registered only when asked for.
static void registerScriptResource()
{
    // The macro declares a function of the global namespace, so this cannot move into the unnamed
    // namespace below.
    Q_INIT_RESOURCE(webimport);
}

namespace {

constexpr int pollIntervalMs = 50;

QString tokenText(int token)
{
    return QString::number(token);
}

} // namespace

PageCapture::PageCapture(QWebEnginePage *page, const QJsonObject &options, int token, Finished finished,
                         QObject *parent)
    : QObject(parent), m_page(page), m_token(token), m_finished(std::move(finished))
{
    m_poll.setInterval(pollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &PageCapture::ask);
    start(options);
}

QString PageCapture::script()
{
    // The static makes the registration run once, at the first call, and before the file is
    // opened.
    static const bool registered = (registerScriptResource(), true);
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/webimport/PageCapture.js"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

void PageCapture::start(const QJsonObject &options)
{
    const QString optionsJson = QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact));
    const QString token = tokenText(m_token);
    const QString run = u"(function () {\n"
                        "const token = "_qs + token + u";\n"
                        "window.__halvenorCapture = undefined;\n"
                        "(async function (options) {\n"_qs
                        + script() + u"\n})("_qs + optionsJson
                        + u").then(\n"
                          "  result => { window.__halvenorCapture = { token, result }; },\n"
                          "  error => { window.__halvenorCapture = { token, error: String(error && error.message || error) }; });\n"
                          "})();"_qs;
    // ask() must use this same script world, because a variable set on window in one world is not
    // seen from another.
    m_page->runJavaScript(run, QWebEngineScript::ApplicationWorld);
    m_poll.start();
}

void PageCapture::ask()
{
    if (!m_page) {
        m_poll.stop();
        return;
    }
    // Gives null until an outcome with this token is there, then clears the variable so that it is
    // read once.
    const QString question = u"(function () {\n"
                             "const answer = window.__halvenorCapture;\n"
                             "if (!answer || answer.token !== "_qs + tokenText(m_token)
                             + u") return null;\n"
                               "window.__halvenorCapture = undefined;\n"
                               "return JSON.stringify(answer);\n"
                               "})();"_qs;
    // The reply comes later and may find this object deleted; the weak pointer is null then.
    QPointer<PageCapture> self(this);
    m_page->runJavaScript(question, QWebEngineScript::ApplicationWorld, [self](const QVariant &answer) {
        if (self)
            self->receive(answer);
    });
}

void PageCapture::receive(const QVariant &answer)
{
    // A null answer is no string, so the timer keeps asking.
    if (!m_finished || answer.typeId() != QMetaType::QString)
        return;
    m_poll.stop();
    const QJsonObject end = QJsonDocument::fromJson(answer.toString().toUtf8()).object();
    // The callback is moved out first: a late second answer then finds m_finished empty, and the
    // callback may delete this object, as only locals are used from here on.
    const Finished finished = std::exchange(m_finished, {});
    if (end.contains(u"error"_qs))
        finished(std::unexpected(end.value(u"error"_qs).toString()));
    else
        finished(end.value(u"result"_qs).toObject());
}
