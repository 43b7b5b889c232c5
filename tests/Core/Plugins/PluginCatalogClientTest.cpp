/*
 * Runs PluginCatalogClient against a local TLS server and checks which answers it takes as a
 * catalogue or a release. A test sets handler to decide the server's replies, then calls loaded()
 * or downloaded(), which start the request and run the event loop until the callback has stored an
 * outcome. The one server plays two hosts, told apart by the name in the URL, so a redirect
 * between them looks to the client like a change of host. The last test uses a folder in place of
 * the server. Downloads are also checked for the temporary folder they leave or remove.
 */
#include "Core/Plugins/PluginCatalogClient.h"

#include "Core/Plugins/Sha256Stream.h"
#include "Platform/AppPaths.h"

#include "LocalTlsServer.h"
#include "TestCertificates.h"

#include "support/EventWaits.h"
#include "support/IsolatedTest.h"
#include "support/ValuePrinting.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = PluginCatalogError::Kind;
using Response = std::optional<QByteArray>;

// Made on first use and shared from then on. The server's certificate and the client's extra
// authority have to come from the same one, or the TLS handshake would fail before a test reaches
// its subject.
const TestCertificates::Authority &catalogAuthority()
{
    static const TestCertificates::Authority authority = TestCertificates::makeAuthority();
    return authority;
}

QString catalogDigestOf(const QByteArray &bytes)
{
    Sha256Stream digest;
    digest.add(bytes);
    // A digest that could not be computed becomes an empty string.
    return digest.finish().value_or(QString());
}

// Takes the body before the headers, because most answers here have a body and no headers; a
// redirect passes an empty body to reach the headers.
QByteArray catalogAnswer(int status, const QByteArray &body = {}, const QList<std::pair<QByteArray, QByteArray>> &headers = {})
{
    return LocalTlsServer::response(status, headers, body);
}

// The catalogue on "localhost" and its downloads on "127.0.0.1", both this test's server.
class PluginCatalogClientTest : public IsolatedTest {
protected:
    PluginCatalogSite site() const
    {
        // Different host names on one port, so the client's rules about hosts can be tested with a
        // single server.
        PluginCatalogSite made;
        made.catalogHost = u"localhost"_qs;
        made.downloadHost = u"127.0.0.1"_qs;
        made.port = server.port();
        made.extraAuthorities = {catalogAuthority().certificate};
        return made;
    }

    QByteArray address(const QString &host, const QString &path) const
    {
        // Names the port explicitly, since the server does not listen on the default one of https.
        // The result is bytes because it goes into Location headers.
        return (u"https://"_qs + host + u':' + QString::number(server.port()) + path).toUtf8();
    }

    PluginCatalogRelease releaseOf(const QByteArray &package) const
    {
        // Describes the package truthfully, so a test that wants a mismatch serves other bytes or
        // changes a field afterwards.
        PluginCatalogRelease release;
        release.version = u"1.0.0"_qs;
        release.apiVersion = 12;
        release.sizeBytes = package.size();
        release.sha256 = catalogDigestOf(package);
        // A release is asked for at the catalogue's host; the server then has to redirect to the
        // download host.
        release.downloadURL = QUrl(QString::fromUtf8(address(u"localhost"_qs, u"/download/plugins/tool/1.0.0"_qs)));
        // QUrl turns a scheme into lower case when it parses, so the spelling is held in a field
        // of its own and has to be filled in here by hand.
        release.writtenScheme = u"https"_qs;
        return release;
    }

    std::expected<PluginCatalog, PluginCatalogError> loaded()
    {
        std::optional<std::expected<PluginCatalog, PluginCatalogError>> outcome;
        // The client is a temporary that is gone after this statement, so the request has to carry
        // on without it.
        PluginCatalogClient(site()).load([&outcome](const auto &catalog) { outcome = catalog; });
        // The callback must come later from the event loop and not from inside load(), so that a
        // caller can finish its own setup first.
        EXPECT_FALSE(outcome) << "told after the call returned";
        // Waiting runs the event loop, without which no answer could arrive. A timeout becomes an
        // ordinary error with a text of its own, so the calling test fails instead of hanging.
        if (!QTest::qWaitFor([&outcome] { return outcome.has_value(); }, EventWaits::deadlineMs))
            return std::unexpected(PluginCatalogError::of(Kind::transport, u"(no answer)"_qs));
        return *outcome;
    }

    // Works like loaded(), and can also run a function at intervals while the download is under
    // way, which lets a test feed the server's answer piece by piece.
    std::expected<std::shared_ptr<DownloadedPluginArchive>, PluginCatalogError> downloaded(const PluginCatalogRelease &release,
                                                                                          const std::function<void()> &meanwhile = {})
    {
        std::optional<std::expected<std::shared_ptr<DownloadedPluginArchive>, PluginCatalogError>> outcome;
        int told = 0;
        PluginCatalogClient(site()).download(release, [&](const auto &archive) {
            ++told;
            outcome = archive;
        });
        QTimer feeding;
        if (meanwhile) {
            QObject::connect(&feeding, &QTimer::timeout, meanwhile);
            // Fires every 5 ms from within the waits below, on the same event loop as the
            // download.
            feeding.start(5);
        }
        if (!QTest::qWaitFor([&outcome] { return outcome.has_value(); }, EventWaits::deadlineMs))
            return std::unexpected(PluginCatalogError::of(Kind::transport, u"(no answer)"_qs));
        // Goes on for a moment after the first outcome, so that a second callback would be
        // counted. The client has to report a download exactly once.
        QTest::qWait(20);
        EXPECT_EQ(told, 1);
        return *outcome;
    }

    static QStringList downloadFolders()
    {
        // Lists names, not paths, so a test can compare them with the name of the archive's own
        // folder.
        return QDir(AppPaths::temporary()).entryList({u"HalvenorDownload-*"_qs}, QDir::Dirs);
    }

    // Declared before the server that reads it, so it is constructed first and destroyed last. The
    // server looks at it anew for each request, which lets a test change the replies between
    // requests.
    std::function<Response(const LocalTlsServer::Request &)> handler;
    // The certificate covers both the name and the address, as the client checks it against
    // whichever host it is connecting to.
    LocalTlsServer server{catalogAuthority().issue({u"DNS:localhost"_qs, u"IP:127.0.0.1"_qs}),
                          [this](const LocalTlsServer::Request &request) -> Response {
                              // A test that sets no handler gets a 404 for any request.
                              return handler ? handler(request) : Response(catalogAnswer(404));
                          }};
};

// Valid but without plugins, so a refusal of this body can only come from how it was delivered.
const QByteArray emptyCatalog = R"({"schemaVersion": 1, "generatedAt": "2026-12-01T00:00:00Z", "plugins": []})";

TEST_F(PluginCatalogClientTest, theCatalogueIsTakenOnlyAsA200FromTheCatalogueHost)
{
    handler = [](const LocalTlsServer::Request &) { return Response(catalogAnswer(200, emptyCatalog)); };
    const auto catalog = loaded();
    ASSERT_TRUE(catalog) << catalog.error().description().toStdString();
    EXPECT_TRUE(catalog->plugins.isEmpty());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().method, "GET");
    EXPECT_EQ(server.requests().first().path, "/plugins/catalog.json");

    // The body is the same valid catalogue, so the status alone must lead to the refusal.
    for (const int status : {404, 500}) {
        handler = [status](const LocalTlsServer::Request &) { return Response(catalogAnswer(status, emptyCatalog)); };
        const auto refused = loaded();
        ASSERT_FALSE(refused) << status;
        EXPECT_EQ(refused.error().kind, Kind::invalidResponse) << status;
    }

    // Followed to the download host, which is not where the catalogue lives.
    handler = [this](const LocalTlsServer::Request &request) {
        if (request.path == "/elsewhere.json")
            return Response(catalogAnswer(200, emptyCatalog));
        // The catalogue's host redirects to the download host, which would answer with a valid
        // catalogue.
        return Response(catalogAnswer(302, {}, {{"Location", address(u"127.0.0.1"_qs, u"/elsewhere.json"_qs)}}));
    };
    const auto elsewhere = loaded();
    ASSERT_FALSE(elsewhere);
    EXPECT_EQ(elsewhere.error().kind, Kind::invalidResponse);
    // The redirect was followed, so the refusal rests on where the answer came from and not on the
    // redirect as such.
    EXPECT_EQ(server.requests().last().path, "/elsewhere.json");
}

TEST_F(PluginCatalogClientTest, aReleaseArrivesThroughTheDownloadHostVerifiedAndGoesWithItsArchive)
{
    // 300,003 bytes, too long for one small read, with an ending that would show a lost tail.
    const QByteArray package = QByteArray(300'000, 'z') + "end";
    handler = [this, package](const LocalTlsServer::Request &request) {
        if (request.path == "/files/tool.zip")
            return Response(LocalTlsServer::chunkedResponse(200, {}, package));
        return Response(catalogAnswer(302, {}, {{"Location", address(u"127.0.0.1"_qs, u"/files/tool.zip"_qs)}}));
    };

    auto archive = downloaded(releaseOf(package));

    ASSERT_TRUE(archive) << archive.error().description().toStdString();
    QFile file((*archive)->path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), package);
    // The fixed name ends in .halvenorplugin.zip, the ending PluginArchive::prepare() insists on.
    EXPECT_EQ(QFileInfo((*archive)->path()).fileName(), u"release.halvenorplugin.zip"_qs);
    // One folder exists while the archive is held. Dropping the last reference below must remove
    // it with the file.
    EXPECT_EQ(downloadFolders(), QStringList{QFileInfo((*archive)->temporaryRoot()).fileName()});
    archive->reset();
    EXPECT_TRUE(downloadFolders().isEmpty());
}

TEST_F(PluginCatalogClientTest, aReleaseFromAnywhereElseOrNotAsReviewedIsRefused)
{
    const QByteArray package(4096, 'p');
    QByteArray flipped = package;
    // Changes one bit and leaves the length as it was, so only the checksum can tell the
    // difference.
    flipped[100] = char(flipped[100] ^ 0x01);
    const auto redirectTo = [this](const QString &url) {
        return catalogAnswer(302, {}, {{"Location", url.toUtf8()}});
    };
    // What the server replies and the refusal it must cause. The first four cases fail on the
    // route, the others on the bytes, which there arrive by the right route.
    const struct {
        const char *name;
        std::function<Response(const LocalTlsServer::Request &)> serve;
        Kind refusal;
    } cases[] = {
        {"straight from the catalogue host", [&](const auto &) { return Response(catalogAnswer(200, package)); }, Kind::invalidResponse},
        {"to a third host", [&](const auto &) { return Response(redirectTo(QString::fromUtf8(address(u"third.invalid"_qs, u"/x"_qs)))); },
         Kind::invalidResponse},
        {"to http", [&](const auto &) { return Response(redirectTo(u"http://127.0.0.1:%1/x"_qs.arg(server.port()))); },
         Kind::invalidResponse},
        {"in a loop", [&](const auto &) { return Response(redirectTo(QString::fromUtf8(address(u"127.0.0.1"_qs, u"/loop"_qs)))); },
         Kind::invalidResponse},
        {"one byte short",
         [&](const LocalTlsServer::Request &request) {
             // 4,095 bytes where the release says 4,096. Too few bytes are refused with the same
             // kind as too many: the size has to match exactly.
             return Response(request.path == "/f" ? catalogAnswer(200, package.chopped(1))
                                                  : redirectTo(QString::fromUtf8(address(u"127.0.0.1"_qs, u"/f"_qs))));
         },
         Kind::downloadTooLarge},
        {"announced longer",
         [&](const LocalTlsServer::Request &request) {
             // 4,097 bytes, one more than the release states.
             return Response(request.path == "/f" ? catalogAnswer(200, package + "x")
                                                  : redirectTo(QString::fromUtf8(address(u"127.0.0.1"_qs, u"/f"_qs))));
         },
         Kind::downloadTooLarge},
        {"one bit flipped",
         [&](const LocalTlsServer::Request &request) {
             return Response(request.path == "/f" ? catalogAnswer(200, flipped)
                                                  : redirectTo(QString::fromUtf8(address(u"127.0.0.1"_qs, u"/f"_qs))));
         },
         Kind::checksumMismatch},
    };
    for (const auto &[name, serve, refusal] : cases) {
        handler = serve;
        const qsizetype before = server.requests().size();
        const auto archive = downloaded(releaseOf(package));
        ASSERT_FALSE(archive) << name;
        EXPECT_EQ(archive.error().kind, refusal) << name << ": " << archive.error().description().toStdString();
        EXPECT_TRUE(downloadFolders().isEmpty()) << name;
        if (std::string_view(name) == "to a third host" || std::string_view(name) == "to http") {
            // The one new request is the first, to the catalogue's host. The client has to judge
            // the target by the Location header, before it connects there.
            EXPECT_EQ(server.requests().size(), before + 1) << name << ": the refused place is never asked";
        }
    }
}

TEST_F(PluginCatalogClientTest, aBodyThatNeverEndsIsStoppedAtTheReleasesSize)
{
    const QByteArray package(65'536, 'p');
    handler = [this](const LocalTlsServer::Request &request) -> Response {
        // Returning nothing leaves the request open, and the test then writes the answer itself
        // through writeHeld().
        if (request.path == "/endless")
            return std::nullopt;
        return catalogAnswer(302, {}, {{"Location", address(u"127.0.0.1"_qs, u"/endless"_qs)}});
    };
    // Both live outside the function below, because it runs many times in the course of one
    // download.
    bool headSent = false;
    qint64 sent = 0;
    const QByteArray chunk(16'384, 'e');

    const auto archive = downloaded(releaseOf(package), [&] {
        // The early ticks come before the redirect has led to /endless, when there is nothing to
        // write to yet.
        if (server.held() == 0)
            return;
        // A chunk is its length in hexadecimal, a line end, the data and another line end: 16,384
        // bytes are announced as 4000. The closing chunk of length 0 is never sent, so this body
        // has no end.
        const QByteArray part = QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        // The head goes out once, together with the first chunk.
        if (server.writeHeld(headSent ? part : "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + part))
            sent += chunk.size();
        headSent = true;
    });

    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error().kind, Kind::downloadTooLarge);
    // The release has 65,536 bytes, so the fifth chunk already goes past it. The bound of
    // 4,194,304 bytes, 256 chunks, is generous because the server may write ahead of what the
    // client has read.
    EXPECT_LT(sent, 64 * package.size()) << "stopped, not read to the end";
    EXPECT_TRUE(downloadFolders().isEmpty());
}

TEST_F(PluginCatalogClientTest, aBuildWithoutACatalogueHostReadsTheShippedCatalogueCheckedAlike)
{
    const QString folder = pathFor(u"Catalog"_qs);
    const QByteArray package(10'000, 'q');
    PluginCatalogRelease release = releaseOf(package);
    // The host is one that cannot be reached. The path is what counts: it is looked up below the
    // local folder.
    release.downloadURL = QUrl(u"https://catalog.invalid/download/plugins/tool/1.0.0"_qs);
    QDir().mkpath(folder + u"/download/plugins/tool"_qs);
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(folder + u"/catalog.json"_qs, emptyCatalog);
    write(folder + u"/download/plugins/tool/1.0.0"_qs, package);
    // Both hosts are set to the local marker, and no port or authority is needed.
    PluginCatalogSite shipped;
    shipped.catalogHost = PluginCatalogSite::localHost;
    shipped.downloadHost = PluginCatalogSite::localHost;
    shipped.localFolder = folder;
    const auto fromShipped = [&](const PluginCatalogRelease &wanted) {
        // Like downloaded(), but for the folder; a missing answer fails the check and comes back
        // as a transport error.
        std::optional<std::expected<std::shared_ptr<DownloadedPluginArchive>, PluginCatalogError>> outcome;
        PluginCatalogClient(shipped).download(wanted, [&outcome](const auto &archive) { outcome = archive; });
        EXPECT_TRUE(QTest::qWaitFor([&outcome] { return outcome.has_value(); }, EventWaits::deadlineMs));
        return outcome.value_or(std::unexpected(PluginCatalogError::of(Kind::transport)));
    };

    std::optional<std::expected<PluginCatalog, PluginCatalogError>> catalog;
    PluginCatalogClient(shipped).load([&catalog](const auto &loaded) { catalog = loaded; });
    ASSERT_TRUE(QTest::qWaitFor([&catalog] { return catalog.has_value(); }, EventWaits::deadlineMs));
    ASSERT_TRUE(*catalog) << catalog->error().description().toStdString();
    auto archive = fromShipped(release);
    ASSERT_TRUE(archive) << archive.error().description().toStdString();
    QFile copied((*archive)->path());
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), package);
    // Lets go of the first copy, so that the folder check at the end speaks for all the downloads.
    archive->reset();

    PluginCatalogRelease other = release;
    other.sha256 = catalogDigestOf("another");
    EXPECT_EQ(fromShipped(other).error().kind, Kind::checksumMismatch);
    // Starts again from the good release, so the size is now the only thing wrong. The file is one
    // byte shorter than stated.
    other = release;
    other.sizeBytes += 1;
    EXPECT_EQ(fromShipped(other).error().kind, Kind::downloadTooLarge);
    // Keeps the wrong size from above, yet the missing file must be reported as a file error, as
    // there is nothing to measure.
    other.downloadURL = QUrl(u"https://catalog.invalid/download/plugins/absent/1.0.0"_qs);
    EXPECT_EQ(fromShipped(other).error().kind, Kind::fileSystem);
    // The server was running all along and must not have been asked.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(downloadFolders().isEmpty());
}

} // namespace
