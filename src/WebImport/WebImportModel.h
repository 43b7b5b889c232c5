#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>

#include <optional>

class ImportPage;
class PageCapture;
class QWebEngineLoadingInfo;
class QWebEngineProfile;

// One import: what the user typed and chose, the private page it loads, and the capture taken
// from it. Every change of what is shown or chosen renews `revision`, so a capture that arrives
// after the page or the options moved on is dropped and the snapshot handed on always matches
// what it was taken from.
class WebImportModel : public QObject {
    Q_OBJECT
public:
    static inline const QString defaultExclude = u"nav, footer, aside, [role=banner], [role=navigation]"_qs;
    static inline const QString firstStatus = u"Paste an HTTP(S) URL, localhost URL, or local HTML file path."_qs;
    static inline const QString addressRefused = u"Enter an http://, https://, file:// URL or an absolute file path."_qs;
    static inline const QString notHtmlFile = u"Choose a local HTML file, or serve the page on localhost."_qs;
    static inline const QString loadingStatus = u"Loading… Wait for the content you want, then choose Preview extraction."_qs;
    static inline const QString loadedStatus = u"Page loaded. Scroll to load more content; select text or refine sections, then preview."_qs;
    static inline const QString capturedStatus = u"Review the captured output below. Import sends this snapshot to the plugin."_qs;
    static inline const QString notExtracted = u"Could not extract this page."_qs;
    static inline const QString timedOut = u"The request timed out."_qs;
    static inline const QString pageCrashed = u"The page's web process crashed. Load the page again to go on."_qs;
    // An http(s) load that has not finished by then is stopped.
    static constexpr int loadLimitMs = 30000;

    explicit WebImportModel(QObject *parent = nullptr);
    ~WebImportModel() override;

    ImportPage *page() const { return m_page; }
    // How long an http(s) load may take before it is stopped (`loadLimitMs` unless changed).
    void setLoadLimit(int milliseconds) { m_loadLimit.setInterval(milliseconds); }

    QString address() const { return m_address; }
    QString include() const { return m_include; }
    QString exclude() const { return m_exclude; }
    bool articleOnly() const { return m_articleOnly; }
    bool selectionOnly() const { return m_selectionOnly; }
    bool attribution() const { return m_attribution; }
    QString format() const { return m_format; }
    QString status() const { return m_status; }
    QString preview() const { return m_preview; }
    bool busy() const { return m_busy; }
    int revision() const { return m_revision; }
    bool canImport() const { return !m_preview.isEmpty() && !m_busy; }

    // Typing an address changes nothing else; the options void any capture taken.
    void setAddress(const QString &address);
    void setInclude(const QString &include);
    void setExclude(const QString &exclude);
    void setArticleOnly(bool on);
    void setSelectionOnly(bool on);
    void setAttribution(bool on);
    void setFormat(const QString &format);

    // Loads what the address holds, or says in the status why not.
    void load();
    // Captures the loaded page with the options chosen.
    void extract();
    // Ends the import with the capture, when there is one.
    void importCapture();
    // Ends the import with nothing (the window closed).
    void cancel();

signals:
    void changed();
    // Once per import: the capture {"text", "title", "url", "format"}, or none.
    void finished(const std::optional<QJsonObject> &page);

private:
    void invalidate();
    void setStatus(const QString &status);
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void renderProcessEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    void captureEnded(int token, const QJsonObject &capture, const QString &error);
    void endCapture();
    void finish(const std::optional<QJsonObject> &page);
    QJsonObject options() const;
    template <typename T> void setOption(T &field, const T &value);

    QWebEngineProfile *m_profile;
    ImportPage *m_page;
    QTimer m_loadLimit;
    QPointer<PageCapture> m_capture;
    QString m_address;
    QString m_include;
    QString m_exclude = defaultExclude;
    bool m_articleOnly = true;
    bool m_selectionOnly = false;
    bool m_attribution = true;
    QString m_format = u"markdown"_qs;
    QString m_status = firstStatus;
    QString m_preview;
    bool m_busy = false;
    int m_revision = 0;
    std::optional<QJsonObject> m_captured;
    bool m_finished = false;
};
