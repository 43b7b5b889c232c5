#pragma once

#include "Core/Updates/AppUpdateChecker.h"

#include "../Plugins/LocalTlsServer.h"
#include "ReleaseSigner.h"

#include "UpdatePrinting.h"

#include "support/IsolatedTest.h"

#include <QDateTime>
#include <QHash>

#include <memory>

// An updater of its own for each test, asking a release site on 127.0.0.1 ("localhost" is
// the download host; "127.0.0.1", named by the same certificate, is another host), signed by a
// maker's key made for the run. The site serves what `routes` holds for a path (404 for any
// other); a route that gives nothing holds its request.
class UpdateCheckerFixture : public IsolatedTest {
protected:
    static inline const QByteArray manifestPath = "/quenby/latest/release.json";
    static inline const QByteArray archivePath = "/r/Halvenor-2.2.tar.xz";

    void SetUp() override;
    void TearDown() override;

    static const ReleaseSigner &maker();
    QString url(const QByteArray &path, const QString &host = u"localhost"_qs) const;
    AppUpdateChecker::Options options() const;
    // A new updater from `options()`, replacing the last.
    AppUpdateChecker &make();
    AppUpdateChecker &make(const AppUpdateChecker::Options &options);
    // Serves `archive` with its signature and a manifest of it named `version`.
    void publish(const QString &version, const QByteArray &archive);
    ReleaseManifest manifestOf(const QString &version, const QByteArray &archive) const;
    // Waits for the updater's check to end.
    void awaitCheck();
    // Waits for the download to end, in `ready` or `failed`.
    void awaitDownload();
    int requestsFor(const QByteArray &path) const;
    // Every file in the Downloads folder, hidden ones too.
    QStringList downloads() const;
    QString downloadsFolder() const { return home() + u"/Downloads"_qs; }

    static QByteArray ok(const QByteArray &body) { return LocalTlsServer::response(200, {}, body); }

    QHash<QByteArray, LocalTlsServer::Handler> routes;
    std::unique_ptr<LocalTlsServer> server;
    std::unique_ptr<AppUpdateChecker> checker;
    QDateTime clock = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    bool allowed = true;

private:
    QString m_runningVersion;
};
