/*
 * Takes one import from a typed address to a snapshot: load() checks the address and loads it into
 * the page, extract() runs a capture there, and importCapture() or cancel() ends it through
 * finish(). Option changes, new loads and crashes meet in invalidate(), which raises the revision
 * and drops the held snapshot. extract() gives the capture the current revision as its token, and
 * captureEnded() keeps the answer only while the two still match. The outside follows along
 * through changed().
 */
#include "WebImport/WebImportModel.h"

#include "WebImport/ImportPage.h"
#include "WebImport/PageCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

// What the address field holds as a URL to load, or the status that says why it is not one.
std::expected<QUrl, QString> addressUrl(const QString &typed)
{
    const QString address = typed.trimmed();
    QUrl url;
    // `~/a.html` becomes the home folder plus `/a.html`. A bare `a.html` takes the other branch,
    // has no scheme and is refused, as is an empty address.
    if (address.startsWith(u'/') || address.startsWith(u'~')) {
        const QString path = address.startsWith(u'~') ? QDir::homePath() + address.mid(1) : address;
        url = QUrl::fromLocalFile(path);
    } else {
        url = QUrl(address, QUrl::StrictMode);
    }
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"https"_qs && scheme != u"http"_qs && scheme != u"file"_qs))
        return std::unexpected(WebImportModel::addressRefused);
    if (scheme == u"file"_qs) {
        // suffix() is what follows the last dot, so `Page.HTML` passes and `page.html.gz` is
        // refused.
        const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (extension != u"html"_qs && extension != u"htm"_qs && extension != u"xhtml"_qs)
            return std::unexpected(WebImportModel::notHtmlFile);
    }
    return url;
}

// How the page's process ended, for the log.
const char *endOf(QWebEnginePage::RenderProcessTerminationStatus status)
{
    switch (status) {
    case QWebEnginePage::CrashedTerminationStatus:
        return "crashed";
    case QWebEnginePage::KilledTerminationStatus:
        return "was killed";
    default:
        return "ended abnormally";
    }
}

} // namespace

WebImportModel::WebImportModel(QObject *parent)
    // A profile without a storage name is off the record: no cookie, cache or storage
    // outlives it, and it shares none with another window's.
    : QObject(parent), m_profile(new QWebEngineProfile(this)), m_page(new ImportPage(m_profile, this))
{
    QWebEngineSettings *settings = m_page->settings();
    // Keeps a page loaded from disk from reading other local files or remote URLs. Qt WebEngine
    // allows the first by default, so it has to be turned off here.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    m_loadLimit.setSingleShot(true);
    m_loadLimit.setInterval(loadLimitMs);
    connect(&m_loadLimit, &QTimer::timeout, this, [this] {
        // The stopped case of loadingChanged() writes no status, so it leaves the timeout text in
        // place.
        m_page->triggerAction(QWebEnginePage::Stop);
        setStatus(timedOut);
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebImportModel::loadingChanged);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, &WebImportModel::renderProcessEnded);
}

WebImportModel::~WebImportModel()
{
    // The page goes before the profile it was made with.
    delete m_capture;
    // Left to QObject's own cleanup of children, the profile, created first, could go while the
    // page still uses it.
    delete m_page;
}

void WebImportModel::setAddress(const QString &address)
{
    m_address = address;
}

template <typename T> void WebImportModel::setOption(T &field, const T &value)
{
    // A control reporting the value already held must not cost the user the snapshot: "markdown"
    // set again leaves revision 4 as it is, "html" makes it 5 and clears the preview.
    if (field == value)
        return;
    field = value;
    invalidate();
}

void WebImportModel::setInclude(const QString &include) { setOption(m_include, include); }
void WebImportModel::setExclude(const QString &exclude) { setOption(m_exclude, exclude); }
void WebImportModel::setArticleOnly(bool on) { setOption(m_articleOnly, on); }
void WebImportModel::setSelectionOnly(bool on) { setOption(m_selectionOnly, on); }
void WebImportModel::setAttribution(bool on) { setOption(m_attribution, on); }
void WebImportModel::setFormat(const QString &format) { setOption(m_format, format); }

// Leaves m_busy and the status alone. A capture under way runs on until its answer comes back with
// an outdated token.
void WebImportModel::invalidate()
{
    ++m_revision;
    m_captured.reset();
    m_preview.clear();
    emit changed();
}

void WebImportModel::setStatus(const QString &status)
{
    m_status = status;
    emit changed();
}

void WebImportModel::load()
{
    // Comes before the address check, so a refused address clears the preview too, while the page
    // stays as it was.
    invalidate();
    const std::expected<QUrl, QString> url = addressUrl(m_address);
    if (!url) {
        setStatus(url.error());
        return;
    }
    m_page->load(*url);
    // A limit may still be running from an earlier web load, so a local file has to stop it. For a
    // web load, start() restarts a running timer, giving the new load its full time.
    if (url->isLocalFile())
        m_loadLimit.stop();
    else
        m_loadLimit.start();
    setStatus(loadingStatus);
}

void WebImportModel::loadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // The page's world goes with the old document, and a capture running in it with it.
        endCapture();
        // The status survives this, so the loading text set by load() stays up.
        invalidate();
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_loadLimit.stop();
        setStatus(loadedStatus);
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        m_loadLimit.stop();
        setStatus(info.errorString());
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        m_loadLimit.stop();
        return;
    }
}

void WebImportModel::renderProcessEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    qWarning("The page's web process %s (exit code %d)", endOf(status), exitCode);
    m_loadLimit.stop();
    // The page is blank now, and a capture running in it never answers.
    endCapture();
    invalidate();
    setStatus(pageCrashed);
}

// The values are read when extract() starts. An option changed later does not reach the running
// capture, it only makes its token stale.
QJsonObject WebImportModel::options() const
{
    return {{u"include"_qs, m_include},         {u"exclude"_qs, m_exclude},
            {u"article"_qs, m_articleOnly},     {u"selection"_qs, m_selectionOnly},
            {u"attribution"_qs, m_attribution}, {u"format"_qs, m_format}};
}

void WebImportModel::extract()
{
    if (m_busy)
        return;
    endCapture();
    // Has to come before the token is read: revision 7 becomes 8 and the capture carries 8. A
    // token read earlier would be 7 and its answer would be dropped every time.
    invalidate();
    m_busy = true;
    const int token = m_revision;
    m_capture = new PageCapture(m_page, options(), token, [this, token](const PageCapture::Outcome &outcome) {
        // A failure travels as an empty object with its text. Were that text empty, the missing
        // "text" key would still lead to notExtracted.
        captureEnded(token, outcome.value_or(QJsonObject()), outcome ? QString() : outcome.error());
    }, this);
    emit changed();
}

// Uses deleteLater() because captureEnded() gets here from the capture's own callback, which is
// still running. Clearing m_busy lets extract() start again.
void WebImportModel::endCapture()
{
    if (m_capture)
        m_capture->deleteLater();
    m_capture = nullptr;
    m_busy = false;
}

void WebImportModel::captureEnded(int token, const QJsonObject &capture, const QString &error)
{
    endCapture();
    if (token != m_revision) {
        // The stale answer is dropped, but the end of the busy state still has to reach the
        // buttons.
        emit changed();
        return;
    }
    if (!error.isEmpty()) {
        setStatus(error);
        return;
    }
    const QJsonValue text = capture.value(u"text"_qs);
    // Only the type is checked. An empty string is kept as a capture, with an empty preview for
    // which canImport() answers false.
    if (!text.isString()) {
        setStatus(notExtracted);
        return;
    }
    m_captured = capture;
    m_preview = text.toString();
    setStatus(capturedStatus);
}

void WebImportModel::importCapture()
{
    if (m_captured && !m_busy)
        finish(m_captured);
}

void WebImportModel::cancel()
{
    finish(std::nullopt);
}

// The flag is never reset, so one model serves one import. A window closed after "Import" calls
// cancel(), and that second end is ignored here.
void WebImportModel::finish(const std::optional<QJsonObject> &page)
{
    if (m_finished)
        return;
    m_finished = true;
    m_loadLimit.stop();
    m_page->triggerAction(QWebEnginePage::Stop);
    emit finished(page);
}
