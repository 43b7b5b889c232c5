#pragma once

#include <QList>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

// Where the updater asks and whom it believes: fixed when the program is built, except that a
// test or a benchmark may name another release site, key and certificate authority in the
// environment (read once, at first use). Whoever can set those can also set LD_PRELOAD, so
// they give nobody more than they have.
struct UpdateSettings {
    // The release manifest's address: https, on `downloadHost`.
    QUrl manifestUrl;
    // The lower-case host that the manifest, the archive and its signature must come from.
    QString downloadHost;
    // The maker's minisign public key: its Base64 line (a whole ".pub" file's text will do).
    QString publicKey;
    // Authorities trusted for the updater's requests besides the system's.
    QList<QSslCertificate> extraAuthorities;

    // The values the build was configured with.
    static UpdateSettings builtIn();
    // `base` with what HALVENOR_RELEASE_MANIFEST, HALVENOR_RELEASE_PUBLIC_KEY and
    // HALVENOR_RELEASE_CA in `environment` name; a manifest address that is not https with a
    // host is ignored, as is an authority file that cannot be read.
    static UpdateSettings withEnvironment(UpdateSettings base, const QProcessEnvironment &environment);
    // The built-in values with the process's environment, read on first use.
    static const UpdateSettings &current();

    // A GET of `url` that trusts the system's authorities and the extra ones, and gives up
    // after `transferTimeout` ms without a byte. Redirects are followed but never from https
    // to http.
    QNetworkRequest request(const QUrl &url, int transferTimeout) const;
};
