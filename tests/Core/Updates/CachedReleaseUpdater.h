/*
 * Builds an AppUpdateChecker for tests that need one without a server. The optional cached
 * manifest, the download host and the key have to fit together, or the release would not be
 * offered.
 */
#pragma once

#include "Core/Updates/AppUpdateChecker.h"
#include "Core/Updates/UpdateSettings.h"
#include "Platform/UserDefaults.h"
#include "support/TestFiles.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// An updater in its first state, its cache in `cacheFolder`; when `offering`, that cache holds
// release 2.2, which it offers at once without asking the network.
inline std::unique_ptr<AppUpdateChecker> cachedReleaseUpdater(const QString &cacheFolder, bool offering)
{
    if (offering) {
        const QJsonObject manifest{{u"version"_qs, u"2.2"_qs}, {u"build"_qs, u"1"_qs},
                                   {u"sha256"_qs, QString(64, u'a')}, {u"sizeBytes"_qs, 10},
                                   {u"size"_qs, u"10 bytes"_qs},
                                   {u"url"_qs, u"https://halvenor.app/r/2.2.tar.xz"_qs}};
        // Must be the name under which the updater looks for its cache.
        writeTestFile(cacheFolder + u"/last-release.json"_qs, QJsonDocument(manifest).toJson());
    }
    UpdateSettings settings = UpdateSettings::builtIn();
    // The same host as in the manifest's url; a manifest pointing elsewhere is refused.
    settings.downloadHost = u"halvenor.app"_qs;
    // Two letters and 40 bytes make 42, or 56 characters in base64.
    settings.publicKey = QString::fromLatin1(QByteArray(QByteArray("Ed") + QByteArray(40, 'k')).toBase64());
    AppUpdateChecker::Options options;
    options.defaults = &UserDefaults::standard();
    options.cacheDirectory = cacheFolder;
    options.settings = settings;
    auto updates = std::make_unique<AppUpdateChecker>(options);
    // The cache is read by this call, so it has to come before the updater is handed out.
    updates->restoreCachedRelease();
    return updates;
}
