/*
 * Builds the settings that say where updates come from, and the requests made with them. `current`
 * passes `builtIn` through `withEnvironment` once and keeps the result. Each override is judged on
 * its own, so a refused address or authority file leaves what `base` held.
 */
#include "Core/Updates/UpdateSettings.h"

#include "Platform/LogCategories.h"

#include <QFile>
#include <QSslConfiguration>

UpdateSettings UpdateSettings::builtIn()
{
    UpdateSettings settings;
    settings.downloadHost = QStringLiteral(HALVENOR_RELEASE_HOST).toLower();
    settings.manifestUrl.setScheme(QStringLiteral("https"));
    settings.manifestUrl.setHost(settings.downloadHost);
    settings.manifestUrl.setPath(QStringLiteral(HALVENOR_RELEASE_MANIFEST_PATH));
    settings.publicKey = QStringLiteral(HALVENOR_RELEASE_PUBLIC_KEY);
    return settings;
}

UpdateSettings UpdateSettings::withEnvironment(UpdateSettings base, const QProcessEnvironment &environment)
{
    if (environment.contains(QStringLiteral("HALVENOR_RELEASE_MANIFEST"))) {
        // StrictMode makes a malformed address invalid; QUrl's default mode would try to repair it
        // and might end up with another address.
        const QUrl manifest(environment.value(QStringLiteral("HALVENOR_RELEASE_MANIFEST")), QUrl::StrictMode);
        if (manifest.isValid() && manifest.scheme() == u"https" && !manifest.host().isEmpty()) {
            base.manifestUrl = manifest;
            // The host moves together with the address; otherwise downloads from the named site
            // would be held against the built-in host.
            base.downloadHost = manifest.host().toLower();
        } else {
            qCWarning(lcUpdates, "HALVENOR_RELEASE_MANIFEST is not an https address with a host; it is ignored");
        }
    }
    if (environment.contains(QStringLiteral("HALVENOR_RELEASE_PUBLIC_KEY")))
        base.publicKey = environment.value(QStringLiteral("HALVENOR_RELEASE_PUBLIC_KEY"));
    if (environment.contains(QStringLiteral("HALVENOR_RELEASE_CA"))) {
        QFile file(environment.value(QStringLiteral("HALVENOR_RELEASE_CA")));
        // A file that does not open and one without a PEM certificate both give an empty list, so
        // one warning covers both and the append below adds nothing.
        const QList<QSslCertificate> authorities =
            file.open(QIODevice::ReadOnly) ? QSslCertificate::fromDevice(&file, QSsl::Pem) : QList<QSslCertificate>();
        if (authorities.isEmpty())
            qCWarning(lcUpdates, "HALVENOR_RELEASE_CA names no readable certificate; it is ignored");
        base.extraAuthorities += authorities;
    }
    return base;
}

const UpdateSettings &UpdateSettings::current()
{
    // Initialised once, even with several threads calling; later changes to the environment are
    // not seen.
    static const UpdateSettings settings = withEnvironment(builtIn(), QProcessEnvironment::systemEnvironment());
    return settings;
}

QNetworkRequest UpdateSettings::request(const QUrl &url, int transferTimeout) const
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Qt waits for ever by default: a server that stops answering would hold the check.
    request.setTransferTimeout(transferTimeout);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (!extraAuthorities.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // `setCaCertificates` replaces the whole list, so the default authorities are joined in;
        // passing the extra ones alone would drop them.
        tls.setCaCertificates(tls.caCertificates() + extraAuthorities);
        request.setSslConfiguration(tls);
    }
    return request;
}
