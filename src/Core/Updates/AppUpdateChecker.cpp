/*
 * Drives an update as a single `State` that moves from idle through available, downloading,
 * checking and ready to installing. A manifest, fetched or read back from the cache, makes a
 * release available; `fetch` hands it to a `ReleaseDownload` whose handlers move the state on, and
 * `install` stages the archive on a worker, launches the swap and asks the program to quit. Worker
 * results return through continuations bound to this object, so the state changes on its own
 * thread. `m_isChecking` covers a check from the request until `endCheck`, which keeps two from
 * overlapping.
 */
#include "Core/Updates/AppUpdateChecker.h"

#include "Core/Edition/Edition.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Updates/MinisignSignature.h"
#include "Core/Updates/ReleaseDownload.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileManager.h"
#include "Platform/LogCategories.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent>

AppUpdateChecker &AppUpdateChecker::shared()
{
    // Never destroyed while the program runs; it keeps the shared settings, and goes with them
    // when a test drops them.
    static AppUpdateChecker *checker = nullptr;
    if (checker)
        return *checker;
    checker = new AppUpdateChecker({
        .defaults = &UserDefaults::standard(),
        .cacheDirectory = std::nullopt,
        .downloadDirectory = std::nullopt,
        .settings = UpdateSettings::current(),
        .transferTimeout = 60'000,
        .now = [] { return QDateTime::currentDateTimeUtc(); },
        .checksAllowed = [] { return AppSettings::shared().checksForUpdates(); },
        .updatesItself = !Edition::isStore(),
        .releaseFolder = std::nullopt,
    });
    // The exchange leaves the pointer null, so the next call builds a new checker instead of
    // returning a deleted one.
    UserDefaults::dropWithShared([] { delete std::exchange(checker, nullptr); });
    return *checker;
}

AppUpdateChecker::AppUpdateChecker(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    // Calling an empty `std::function` throws, so both hooks get a default here and are called
    // without a test elsewhere.
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_options.checksAllowed)
        m_options.checksAllowed = [] { return true; };
}

AppUpdateChecker::~AppUpdateChecker() = default;

// Without defaults there is no record, and each unforced refresh then counts as due.
std::optional<QDateTime> AppUpdateChecker::lastCheck() const
{
    // Read afresh: the defaults are the one record of it.
    return m_options.defaults ? m_options.defaults->dateForKey(lastCheckKey) : std::nullopt;
}

// Guards checking, restoring the cache and downloading alike: without a usable public key no
// downloaded release could be verified, so none is offered.
bool AppUpdateChecker::canCheck() const
{
    return m_options.updatesItself && MinisignSignature::isPublicKey(m_options.settings.publicKey);
}

QDateTime AppUpdateChecker::now() const
{
    return m_options.now();
}

QString AppUpdateChecker::cachePath() const
{
    // A directory given as an empty string counts as not given.
    QString folder = m_options.cacheDirectory.value_or(QString());
    if (folder.isEmpty())
        folder = AppPaths::applicationSupport().value_or(AppPaths::temporary());
    return folder + u'/' + cacheFileName;
}

QNetworkAccessManager &AppUpdateChecker::network()
{
    // Made at the first request, so that a start without one pays nothing for it.
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        // Redirects are followed, but not from https down to http. Where they end is tested in
        // `manifestBytes`.
        m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *m_network;
}

// An equal state emits nothing, so repeated reports do not disturb listeners. The new state is
// stored before the signal, and a slot that reads it back sees the new one.
void AppUpdateChecker::setState(State state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged();
}

// `force` skips the user's setting and the age test, but neither `canCheck` nor a check already
// under way. An early return emits no `checkFinished`.
void AppUpdateChecker::refreshIfStale(bool force)
{
    if (!canCheck())
        return;
    if (!force && !m_options.checksAllowed())
        return;
    if (m_isChecking)
        return;
    if (const std::optional<QDateTime> last = lastCheck(); !force && last) {
        // Milliseconds, while `checkInterval` is in seconds. A negative value means that the clock
        // was set back after the last check; that counts as stale, or checks would stop until the
        // clock caught up.
        const qint64 elapsed = last->msecsTo(now());
        if (elapsed >= 0 && elapsed < checkInterval * 1000)
            return;
    }
    m_isChecking = true;
    check(force);
}

void AppUpdateChecker::check(bool force)
{
    QNetworkReply *reply = network().get(m_options.settings.request(m_options.settings.manifestUrl, m_options.transferTimeout));
    // An abort for size looks like any other cancelled request, so this flag carries the reason to
    // `finishCheck`. Both lambdas share it because they outlive this function.
    auto tooLong = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, tooLong](qint64 received, qint64 announced) {
        // The announced size is -1 when the server gives none, so the bytes received are tested as
        // well. The flag must be set before `abort`, which can emit `finished` before it returns.
        if (received > largestManifest || announced > largestManifest) {
            *tooLong = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, force, tooLong] { finishCheck(reply, force, *tooLong); });
}

std::expected<QByteArray, UpdateError> AppUpdateChecker::manifestBytes(QNetworkReply *reply, bool tooLong) const
{
    const QString host = m_options.settings.downloadHost;
    // Comes first, as the aborted reply would otherwise be reported as a transport failure.
    if (tooLong)
        return std::unexpected(UpdateError::refusal(QStringLiteral("the release manifest is longer than %1 bytes").arg(largestManifest)));
    // Reads as 0 when no HTTP response arrived at all.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0 || reply->error() == QNetworkReply::OperationCanceledError)
        return std::unexpected(ReleaseDownload::transportFailure(reply));
    // After redirects the reply's URL is the final one, so this tests the host that really
    // answered. Only the reply's side is lowercased, so `downloadHost` must be lowercase already.
    if (status != 200 || reply->url().host().toLower() != host)
        return std::unexpected(UpdateError::refusal(QStringLiteral("the release manifest did not come from ") + host));
    // A status of 200 speaks only for the headers; the connection can still break in the body.
    if (reply->error() != QNetworkReply::NoError)
        return std::unexpected(UpdateError::failure(reply->errorString()));
    const QByteArray bytes = reply->readAll();
    if (bytes.size() > largestManifest)
        return std::unexpected(UpdateError::refusal(QStringLiteral("the release manifest is longer than %1 bytes").arg(largestManifest)));
    return bytes;
}

void AppUpdateChecker::finishCheck(QNetworkReply *reply, bool force, bool tooLong)
{
    // Deferred, because this runs inside the reply's own signal.
    reply->deleteLater();
    const std::expected<QByteArray, UpdateError> bytes = manifestBytes(reply, tooLong);
    const std::expected<ReleaseManifest, UpdateError> manifest =
        bytes ? ReleaseManifest::decode(*bytes, m_options.settings.downloadHost) : std::unexpected(bytes.error());
    if (manifest) {
        checked(*bytes, *manifest);
        return;
    }
    // A background check fails silently and leaves the state alone; only a forced one shows why.
    // Neither records a time, so a failure does not put off the next periodic attempt.
    if (force)
        setState(State::failedState(manifest.error().description()));
    endCheck();
}

void AppUpdateChecker::endCheck()
{
    // Cleared before the signal, so that a slot may start another check at once.
    m_isChecking = false;
    emit checkFinished();
}

void AppUpdateChecker::checked(const QByteArray &bytes, const ReleaseManifest &manifest)
{
    // Reached only with a manifest that decoded, so the recorded time is that of the last
    // successful check.
    if (m_options.defaults)
        m_options.defaults->set(QVariant(now()), lastCheckKey);
    emit lastCheckChanged();
    publish(manifest);
    // The check counts even when the cache cannot be written: it only saves a request later.
    // Written on a worker, as its sync can take longer than a frame; the check ends after it.
    QtConcurrent::run([path = cachePath(), bytes] {
        // The worker holds copies of the path and the bytes and nothing of the checker, which may
        // be deleted while this runs.
        QDir().mkpath(QFileInfo(path).absolutePath());
        (void)AtomicFile::write(path, bytes);
    }).then(this, [this] { endCheck(); });
}

void AppUpdateChecker::publish(const ReleaseManifest &manifest)
{
    // A later manifest must not pull the state back while a release is already being dealt with.
    if (m_state.isPastAvailable())
        return;
    // A manifest that is not newer resets the state, which also withdraws an earlier offer.
    setState(ReleaseManifest::isNewer(manifest.version, ReleaseManifest::runningVersion()) ? State::availableState(manifest)
                                                                                          : State());
}

void AppUpdateChecker::checkPeriodically()
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(timerInterval);
    // Minutes either way do not matter, and the system may gather wake-ups.
    m_timer->setTimerType(Qt::VeryCoarseTimer);
    // Each tick only asks whether a check is due: `timerInterval` sets how often the age is looked
    // at, `checkInterval` how old it must be.
    connect(m_timer, &QTimer::timeout, this, [this] { refreshIfStale(false); });
    m_timer->start();
}

void AppUpdateChecker::restoreCachedRelease()
{
    // Only an idle state is filled from the cache, so an old manifest does not replace what a
    // check has found since.
    if (!canCheck() || m_state.kind != State::idle)
        return;
    QFile file(cachePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const std::expected<ReleaseManifest, UpdateError> manifest =
        ReleaseManifest::decode(file.read(largestManifest + 1), m_options.settings.downloadHost);
    // Compared again, because the program may have been updated after the cache was written; the
    // cached release can be the one now running.
    if (manifest && ReleaseManifest::isNewer(manifest->version, ReleaseManifest::runningVersion()))
        setState(State::availableState(*manifest));
}

AppUpdateChecker::Answer AppUpdateChecker::answer() const
{
    switch (m_state.kind) {
    case State::idle:
        return {Answer::upToDate, ReleaseManifest::runningVersion(), std::nullopt};
    case State::available:
        return {Answer::available, {}, m_state.manifest};
    case State::failed:
        return {Answer::failed, m_state.message, std::nullopt};
    // Downloading, checking, ready and installing all answer busy, as a release is already in
    // hand.
    default:
        return {Answer::busy, {}, std::nullopt};
    }
}

QString AppUpdateChecker::destination(const ReleaseManifest &manifest) const
{
    QString folder = m_options.downloadDirectory.value_or(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    if (folder.isEmpty())
        folder = AppPaths::temporary();
    // Version 1.4.0 gives "Halvenor-1.4.0-linux-x86_64.tar.xz" in the chosen folder.
    return folder + QStringLiteral("/Halvenor-") + manifest.version + QStringLiteral("-linux-x86_64.tar.xz");
}

void AppUpdateChecker::fetch(const ReleaseManifest &manifest)
{
    if (m_download || !canCheck())
        return;
    // Set before the transfer starts, since the progress handler ignores reports in any other
    // state. The handlers keep their own copy of the manifest, as `m_state` is replaced under
    // them.
    setState(State::downloadingState(0, manifest));
    ReleaseDownload::Handlers handlers {
        .progress =
            [this, manifest](qint64 received) {
                // A report that comes after the transfer is over changes nothing.
                if (m_state.kind == State::downloading)
                    setState(State::downloadingState(received, manifest));
            },
        .checking = [this, manifest] { setState(State::checkingState(manifest)); },
        .finished = [this](const std::expected<QString, UpdateError> &outcome) { downloadEnded(outcome); },
    };
    m_download = new ReleaseDownload(network(), m_options.settings, m_options.transferTimeout, manifest,
                                     destination(manifest), std::move(handlers), this);
    m_download->start();
}

void AppUpdateChecker::stopDownload()
{
    // Once the transfer is over and checking has begun, there is nothing left to stop and the call
    // does nothing.
    if (!m_download || m_state.kind != State::downloading || !m_state.manifest)
        return;
    // Its temporary file goes with it.
    delete m_download.data();
    // The downloading state still carries the manifest, so the same release is offered again
    // without a new check.
    setState(State::availableState(*m_state.manifest));
}

void AppUpdateChecker::downloadEnded(const std::expected<QString, UpdateError> &outcome)
{
    const std::optional<ReleaseManifest> manifest = m_state.manifest;
    // Deleted later rather than now, because this is called from the download's own handler.
    if (m_download)
        m_download->deleteLater();
    // Cleared before the state changes, as `fetch` refuses while a download is set and a listener
    // may want to try again at once.
    m_download = nullptr;
    if (!outcome) {
        qCInfo(lcUpdates, "The download failed: %s", qUtf8Printable(outcome.error().description()));
        setState(State::failedState(outcome.error().description()));
    } else if (manifest) {
        qCInfo(lcUpdates, "Verified release %s at %s", qUtf8Printable(manifest->version), qUtf8Printable(*outcome));
        setState(State::readyState(*outcome, *manifest));
    }
}

void AppUpdateChecker::install(const QString &file, const ReleaseManifest &manifest)
{
    // A second call during an installation finds the state at installing and stops here.
    if (m_state.kind != State::ready)
        return;
    // The folder is settled before anything is unpacked. One given in the options gets the
    // program's path added, so it passes through the same tests as the running program's.
    const std::expected<QString, QString> folder =
        m_options.releaseFolder ? AppInstaller::releaseFolder(*m_options.releaseFolder + u"/bin/halvenor"_qs)
                                : AppInstaller::runningReleaseFolder();
    if (!folder) {
        installFailed(file, manifest, folder.error());
        return;
    }
    // A signature that cannot be read becomes empty bytes and is left for the verification in
    // `stage` to judge.
    QFile signatureFile(ReleaseDownload::signaturePath(file));
    const QByteArray signature =
        signatureFile.open(QIODevice::ReadOnly) ? signatureFile.read(ReleaseDownload::largestSignature) : QByteArray();
    setState(State::installingState(file, manifest));
    // Verifying and unpacking would block the main thread, so they run on a worker with copies of
    // all they need.
    QtConcurrent::run([file, signature, manifest, key = m_options.settings.publicKey, current = *folder] {
        return AppInstaller::stage(file, signature, manifest, key, current);
    }).then(this, [this, file, manifest](const std::expected<AppInstaller::Staged, QString> &staged) {
        installStaged(staged, file, manifest);
    });
}

void AppUpdateChecker::installStaged(const std::expected<AppInstaller::Staged, QString> &staged, const QString &file,
                                     const ReleaseManifest &manifest)
{
    if (!staged) {
        installFailed(file, manifest, staged.error());
        return;
    }
    const std::expected<qint64, QString> script = AppInstaller::launchSwap(*staged, QCoreApplication::applicationPid());
    // No script is running here, so only the staged folder has to go and `abandon` is not needed.
    if (!script) {
        QDir(staged->app).removeRecursively();
        installFailed(file, manifest, script.error());
        return;
    }
    qCInfo(lcUpdates, "Release %s is staged at %s; quitting for the swap", qUtf8Printable(manifest.version),
           qUtf8Printable(staged->app));
    // The script takes over once the program has ended.
    if (m_quit && m_quit())
        return;
    // A cancelled quit: the script would otherwise wait its five minutes for nothing.
    AppInstaller::abandon(*staged, *script);
    // Reached when there is no quit hook or it answers false. The archive is still in place, so
    // `install` can be called again.
    setState(State::readyState(file, manifest));
}

void AppUpdateChecker::installFailed(const QString &file, const ReleaseManifest &manifest, const QString &why)
{
    qCInfo(lcUpdates, "Release %s is left for a manual installation: %s", qUtf8Printable(manifest.version),
           qUtf8Printable(why));
    // Back to ready rather than failed: the downloaded archive is kept for another attempt or for
    // use by hand. The reason goes only to the log.
    setState(State::readyState(file, manifest));
    // The archive is unpacked and put in place by the person (or their package tools); the
    // program shows them where it is.
    FileManager::showItem(QUrl::fromLocalFile(file));
}
