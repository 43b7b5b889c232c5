#pragma once

#include "Core/Updates/AppInstaller.h"
#include "Core/Updates/ReleaseDownload.h"
#include "Core/Updates/ReleaseManifest.h"
#include "Core/Updates/UpdateAnswer.h"
#include "Core/Updates/UpdateSettings.h"
#include "Core/Updates/UpdateState.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class UserDefaults;

// The direct-download edition's updater, on the main thread. At most about once a day, while
// the person allows it, it asks the release site for its manifest; it keeps the last vetted one
// on disk so that a known newer release is offered again at the next start before any request;
// it downloads a release and proves it is the one described and signed by its maker. A build
// without the maker's public key (or the store edition) asks nothing and offers nothing.
class AppUpdateChecker : public QObject {
    Q_OBJECT

public:
    using State = UpdateState;
    using Answer = UpdateAnswer;

    // The defaults key under which the last successful check is kept across launches.
    static inline const QString lastCheckKey = QStringLiteral("lastUpdateCheck");
    // The name of the cached manifest.
    static inline const QString cacheFileName = QStringLiteral("last-release.json");
    // A day: an unforced check waits this long (s) after the last successful one.
    static constexpr qint64 checkInterval = 86400;
    // How often the timer asks whether a check is due (ms).
    static constexpr int timerInterval = 3600 * 1000;
    // The longest a manifest may be (bytes).
    static constexpr qint64 largestManifest = 64 * 1024;

    struct Options {
        UserDefaults *defaults = nullptr;
        // The folder of the cached manifest; none gives the application's support folder.
        std::optional<QString> cacheDirectory;
        // The folder the archive is placed in; none gives the user's Downloads folder.
        std::optional<QString> downloadDirectory;
        UpdateSettings settings;
        // How long a request may go without a byte before it is given up (ms).
        int transferTimeout = 60'000;
        std::function<QDateTime()> now;
        // Whether the person allows the unforced checks.
        std::function<bool()> checksAllowed;
        // Whether this edition updates itself.
        bool updatesItself = true;
        // The release folder an installation replaces; none gives the running program's.
        std::optional<QString> releaseFolder;
    };

    // Made on first use, on the main thread, with the standard defaults and the configured site.
    static AppUpdateChecker &shared();

    explicit AppUpdateChecker(Options options, QObject *parent = nullptr);
    ~AppUpdateChecker() override;

    const State &state() const { return m_state; }
    // When the release site was last asked successfully; none before the first time.
    std::optional<QDateTime> lastCheck() const;
    // Whether this build can ask the release site at all: it has the maker's key.
    bool canCheck() const;
    // Whether this edition updates itself; the store edition's come with the system's packages.
    bool updatesItself() const { return m_options.updatesItself; }
    // A check is under way.
    bool isChecking() const { return m_isChecking; }
    // A download, or its verification, is under way.
    bool isDownloading() const { return m_download != nullptr; }
    QString cachePath() const;
    const QTimer *timer() const { return m_timer; }

    // Starts a check when one is due: forced, or allowed and the last one a day old (or in
    // the future: the clock went back). One check at a time. Returns at once.
    void refreshIfStale(bool force);
    // Makes the hourly timer that asks `refreshIfStale(false)`, once.
    void checkPeriodically();
    // Offers the cached release when it is newer than this program, before any request.
    void restoreCachedRelease();
    // What the current state tells a person who asked.
    Answer answer() const;

    // Downloads and verifies the release `manifest` names; ignored while a download runs.
    void fetch(const ReleaseManifest &manifest);
    // Gives up a transfer under way (not its verification, which is short) and offers its
    // release again.
    void stopDownload();
    // Where the archive of `manifest` is placed.
    QString destination(const ReleaseManifest &manifest) const;
    // Puts the verified archive's release in this program's place once the program has quit
    // through `setQuit`'s function, and starts it; where this program cannot replace itself,
    // or anything fails before the quit, shows the archive in the file manager for a manual
    // installation instead. Returns at once.
    void install(const QString &file, const ReleaseManifest &manifest);
    // How an installation ends the program: the quit a person chooses, answering whether it
    // goes ahead (unsaved changes may keep it running).
    void setQuit(std::function<bool()> quit) { m_quit = std::move(quit); }

signals:
    void stateChanged();
    void lastCheckChanged();
    // A check ended, successful or not.
    void checkFinished();

private:
    void check(bool force);
    void finishCheck(QNetworkReply *reply, bool force, bool tooLong);
    std::expected<QByteArray, UpdateError> manifestBytes(QNetworkReply *reply, bool tooLong) const;
    void checked(const QByteArray &bytes, const ReleaseManifest &manifest);
    void endCheck();
    void publish(const ReleaseManifest &manifest);
    void setState(State state);
    void installStaged(const std::expected<AppInstaller::Staged, QString> &staged, const QString &file,
                       const ReleaseManifest &manifest);
    void installFailed(const QString &file, const ReleaseManifest &manifest, const QString &why);
    void downloadEnded(const std::expected<QString, UpdateError> &outcome);
    QNetworkAccessManager &network();
    QDateTime now() const;

    Options m_options;
    State m_state;
    QTimer *m_timer = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    bool m_isChecking = false;
    QPointer<ReleaseDownload> m_download;
    std::function<bool()> m_quit;
};
