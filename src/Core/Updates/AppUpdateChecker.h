#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

// The direct-download edition's updater. Only what the preferences show of it is here yet:
// when releases were last looked for. Checking, downloading and installing are still to come;
// until then there is nothing to offer or check.
class AppUpdateChecker : public QObject {
    Q_OBJECT

public:
    // The defaults key under which the last successful check is kept across launches.
    static inline const QString lastCheckKey = QStringLiteral("lastUpdateCheck");
    // The host of the release site that serves the release manifest.
    static inline const QString releaseHost = QStringLiteral("halvenor.app");

    // Made on first use, on the main thread.
    static AppUpdateChecker &shared();

    // The start-up steps of the updater: offer a cached newer release before any request, check
    // when the last check is a day old, and check again every hour.
    static void offerCachedRelease() {}
    static void refreshIfStale(bool /*force*/) {}
    static void checkPeriodically() {}

    // When the release site was last asked successfully; none before the first time.
    std::optional<QDateTime> lastCheck() const;
    // Whether this build can ask the release site at all.
    bool canCheck() const { return false; }

signals:
    void lastCheckChanged();

private:
    AppUpdateChecker() = default;
};
