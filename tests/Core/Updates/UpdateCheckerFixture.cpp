/*
 * Gives the update tests a checker that talks to a local TLS server. SetUp() starts the server
 * with a certificate from a test authority, and options() makes the checker trust that authority
 * and the signer's public key. A test fills the routes, usually through publish(), creates the
 * checker with make(), and waits with awaitCheck() or awaitDownload(). Requests to the server can
 * then be counted, and the downloaded files listed.
 */
#include "UpdateCheckerFixture.h"

#include "../Plugins/TestCertificates.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

namespace {

const TestCertificates::Authority &authority()
{
    // Shared by the whole process, so the server's certificate and the authority the checker
    // trusts belong together.
    static const TestCertificates::Authority made = TestCertificates::makeAuthority();
    return made;
}

// Long enough for any loaded machine; a test that gets there has failed.
constexpr int patience = 120'000;

} // namespace

void UpdateCheckerFixture::SetUp()
{
    IsolatedTest::SetUp();
    ASSERT_TRUE(maker().isValid()) << "minisign is needed to sign the fixtures";
    // The application version is global to the process, so the old one is kept for TearDown() to
    // restore.
    m_runningVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(u"2.1"_qs);
    // The certificate names both localhost and 127.0.0.1. The handler looks the path up at each
    // request, so a route changed during a test counts from the next request on, and a path
    // without a route gives 404.
    server = std::make_unique<LocalTlsServer>(authority().issue({u"DNS:localhost"_qs, u"IP:127.0.0.1"_qs}),
                                              [this](const LocalTlsServer::Request &request) -> std::optional<QByteArray> {
                                                  const auto route = routes.constFind(request.path);
                                                  if (route == routes.cend())
                                                      return LocalTlsServer::response(404, {}, "missing");
                                                  return (*route)(request);
                                              });
}

void UpdateCheckerFixture::TearDown()
{
    // The checker goes first, while the server it talks to still exists.
    checker.reset();
    server.reset();
    QCoreApplication::setApplicationVersion(m_runningVersion);
    IsolatedTest::TearDown();
}

const ReleaseSigner &UpdateCheckerFixture::maker()
{
    static const ReleaseSigner signer;
    return signer;
}

QString UpdateCheckerFixture::url(const QByteArray &path, const QString &host) const
{
    // The path must start with a slash, as none is added after the port.
    return u"https://"_qs + host + u':' + QString::number(server->port()) + QString::fromLatin1(path);
}

AppUpdateChecker::Options UpdateCheckerFixture::options() const
{
    UpdateSettings settings;
    settings.manifestUrl = QUrl(url(manifestPath));
    settings.downloadHost = u"localhost"_qs;
    settings.publicKey = maker().publicKey();
    settings.extraAuthorities = {authority().certificate};
    // The clock and the permission are read through the fixture whenever the checker asks, so a
    // test can change them after make(). The options must not outlive the fixture.
    return {
        .defaults = &UserDefaults::standard(),
        .cacheDirectory = pathFor(u"cache"_qs),
        .downloadDirectory = std::nullopt,
        .settings = settings,
        .transferTimeout = 60'000,
        .now = [this] { return clock; },
        .checksAllowed = [this] { return allowed; },
        .updatesItself = true,
        .releaseFolder = std::nullopt,
    };
}

AppUpdateChecker &UpdateCheckerFixture::make()
{
    return make(options());
}

AppUpdateChecker &UpdateCheckerFixture::make(const AppUpdateChecker::Options &options)
{
    // Without this the new checker would be built while the old one still existed, both on the
    // same cache folder and defaults.
    checker.reset();
    checker = std::make_unique<AppUpdateChecker>(options);
    return *checker;
}

ReleaseManifest UpdateCheckerFixture::manifestOf(const QString &version, const QByteArray &archive) const
{
    // The version and archive must be ones decode() accepts, as the result is dereferenced
    // directly; an empty archive, for example, is refused for its size of 0.
    return *ReleaseManifest::decode(ReleaseSigner::manifest(version, archive, url(archivePath)), u"localhost"_qs);
}

void UpdateCheckerFixture::publish(const QString &version, const QByteArray &archive)
{
    const QByteArray manifest = ReleaseSigner::manifest(version, archive, url(archivePath));
    const QByteArray signature = maker().sign(archive);
    // The routes hold their own copies of the bytes, so they stay valid after this method returns.
    // Publishing again replaces all three together, which keeps manifest, archive and signature in
    // step.
    routes[manifestPath] = [manifest](const LocalTlsServer::Request &) { return ok(manifest); };
    routes[archivePath] = [archive](const LocalTlsServer::Request &) { return ok(archive); };
    routes[archivePath + ".minisig"] = [signature](const LocalTlsServer::Request &) { return ok(signature); };
}

void UpdateCheckerFixture::awaitCheck()
{
    ASSERT_TRUE(QTest::qWaitFor([this] { return !checker->isChecking(); }, patience));
}

void UpdateCheckerFixture::awaitDownload()
{
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            const UpdateState::Kind kind = checker->state().kind;
            // Both parts are needed: before the download has begun, the first alone would already
            // be true.
            return !checker->isDownloading() && (kind == UpdateState::ready || kind == UpdateState::failed);
        },
        patience));
}

int UpdateCheckerFixture::requestsFor(const QByteArray &path) const
{
    return int(std::ranges::count_if(server->requests(), [&](const LocalTlsServer::Request &request) {
        // The whole path must match, so a request for the signature does not count as one for the
        // archive.
        return request.path == path;
    }));
}

QStringList UpdateCheckerFixture::downloads() const
{
    // Hidden and system entries are listed too, so leftovers under such names show up. Sorting by
    // name gives the tests a fixed order to compare.
    return QDir(downloadsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
