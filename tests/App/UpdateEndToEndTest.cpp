// The updater of the real program, as a new user meets it: a release site on 127.0.0.1 that
// the test serves, named to the program with the variables meant for tests, offers a newer
// release; the Help menu's last item fetches it, and only a verified archive is kept.

#include "EndToEndFixture.h"

#include "../Core/Plugins/LocalTlsServer.h"
#include "../Core/Plugins/TestCertificates.h"
#include "../Core/Updates/ReleaseSigner.h"

#include <QCoreApplication>
#include <QHash>
#include <QSslCertificate>

#include <memory>

namespace {

class UpdateEndToEndTest : public EndToEndFixture {
protected:
    static inline const QByteArray manifestPath = "/quenby/latest/release.json";
    static inline const QByteArray archivePath = "/r/Halvenor-2.2.tar.xz";

    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(maker().isValid()) << "minisign is needed to sign the release";
        static const TestCertificates::Authority authority = TestCertificates::makeAuthority();
        authorityFile = pathFor(u"authority.pem"_qs);
        writeTestFile(authorityFile, authority.certificate.toPem());
        server = std::make_unique<LocalTlsServer>(authority.issue({u"DNS:localhost"_qs, u"IP:127.0.0.1"_qs}),
                                                  [this](const LocalTlsServer::Request &request) {
                                                      return served.value(request.path, LocalTlsServer::response(404, {}, {}));
                                                  });
    }

    static const ReleaseSigner &maker()
    {
        static const ReleaseSigner signer;
        return signer;
    }

    // The site offers `archive` as release 2.2, signed by the maker.
    void publish(const QByteArray &archive, const QByteArray &signed_)
    {
        const QString url = u"https://localhost:"_qs + QString::number(server->port()) + QString::fromLatin1(archivePath);
        manifest = ReleaseSigner::manifest(u"2.2"_qs, signed_, url);
        served[manifestPath] = LocalTlsServer::response(200, {}, manifest);
        served[archivePath] = LocalTlsServer::response(200, {}, archive);
        served[archivePath + ".minisig"] = LocalTlsServer::response(200, {}, maker().sign(signed_));
    }

    // Starts the program asking the test's site, trusting its authority, with the maker's key
    // or none.
    void launchAskingTheSite(bool withKey)
    {
        QProcessEnvironment environment = display.environment();
        environment.insert(u"HALVENOR_RELEASE_MANIFEST"_qs,
                           u"https://localhost:"_qs + QString::number(server->port()) + QString::fromLatin1(manifestPath));
        environment.insert(u"HALVENOR_RELEASE_CA"_qs, authorityFile);
        // An empty key stands for a build configured without one, whatever this one has.
        environment.insert(u"HALVENOR_RELEASE_PUBLIC_KEY"_qs, withKey ? maker().publicKey() : QString());
        // The updater tells how a download ended in its log: what the test waits for.
        environment.insert(u"QT_LOGGING_RULES"_qs, u"halvenor.updates.info=true"_qs);
        first.setProcessEnvironment(environment);
        first.setWorkingDirectory(work());
        first.start(QString::fromLocal8Bit(HALVENOR_BINARY), {});
        ASSERT_TRUE(first.waitForStarted(10000));
    }

    // Until `condition` holds, answering the program's requests meanwhile.
    static bool serveUntil(const std::function<bool()> &condition)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > 60'000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return true;
    }

    // Until the program's log has told `line`; its errors so far.
    bool serveUntilLogged(const QByteArray &line)
    {
        return serveUntil([&] {
            log += first.readAllStandardError();
            return log.contains(line);
        });
    }

    int requestsFor(const QByteArray &path) const
    {
        return int(std::ranges::count(server->requests(), path, &LocalTlsServer::Request::path));
    }

    QStringList downloads() const
    {
        return QDir(home() + u"/Downloads"_qs).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QString painted()
    {
        std::optional<QString> window;
        EXPECT_TRUE(serveUntil([&] {
            window = display.waitForWindow(u"Halvenor$"_qs, 100);
            return window && waitUntilPainted(*window);
        })) << shownTitles();
        return window.value_or(QString());
    }

    // Alt+H, U, as a person reaches the offered update from the keyboard.
    void chooseUpdateFromTheHelpMenu(const QString &window)
    {
        typeInto(window, {u"alt+h"_qs});
        press({u"u"_qs});
    }

    QString authorityFile;
    std::unique_ptr<LocalTlsServer> server;
    QHash<QByteArray, QByteArray> served;
    QByteArray manifest;
    QByteArray log;
};

} // namespace

TEST_F(UpdateEndToEndTest, aNewUserGetsTheOfferedReleaseVerifiedInDownloads)
{
    const QByteArray archive = ReleaseSigner::archive(2 * 1024 * 1024 + 3);
    publish(archive, archive);
    launchAskingTheSite(true);
    const QString cache = QProcessEnvironment::systemEnvironment().value(u"XDG_DATA_HOME"_qs) + u"/Halvenor/last-release.json"_qs;
    ASSERT_TRUE(serveUntil([&] { return contents(cache) == manifest; })) << contents(cache).toStdString();
    const QString window = painted();
    ASSERT_FALSE(window.isEmpty());
    screenshot(window, u"update-offered"_qs);
    chooseUpdateFromTheHelpMenu(window);
    ASSERT_TRUE(serveUntilLogged("Verified release 2.2")) << log.toStdString();
    const QStringList kept = {u"Halvenor-2.2-linux-x86_64.tar.xz"_qs, u"Halvenor-2.2-linux-x86_64.tar.xz.minisig"_qs};
    EXPECT_EQ(downloads(), kept);
    EXPECT_TRUE(contents(home() + u"/Downloads/"_qs + kept[0]) == archive);
    EXPECT_EQ(requestsFor(manifestPath), 1);
    EXPECT_EQ(requestsFor(archivePath), 1);
    waitUntilStill(window);
    screenshot(window, u"update-ready"_qs);
}

TEST_F(UpdateEndToEndTest, aTamperedArchiveLeavesNothingInDownloads)
{
    const QByteArray archive = ReleaseSigner::archive(2 * 1024 * 1024 + 3);
    QByteArray tampered = archive;
    tampered[archive.size() / 2] = 'y';
    publish(tampered, archive);
    launchAskingTheSite(true);
    ASSERT_TRUE(serveUntil([&] { return requestsFor(manifestPath) == 1; }));
    const QString window = painted();
    ASSERT_FALSE(window.isEmpty());
    chooseUpdateFromTheHelpMenu(window);
    ASSERT_TRUE(serveUntilLogged("The download failed: the download does not match its checksum")) << log.toStdString();
    EXPECT_EQ(downloads(), QStringList());
    waitUntilStill(window);
    screenshot(window, u"update-refused"_qs);
}

TEST_F(UpdateEndToEndTest, aBuildWithoutTheMakersKeyAsksNothing)
{
    const QByteArray archive = ReleaseSigner::archive(4096);
    publish(archive, archive);
    launchAskingTheSite(false);
    const QString window = painted();
    ASSERT_FALSE(window.isEmpty());
    // By the time the Help menu opens the start-up is over, and a request it made would be in.
    const qsizetype before = visibleWindows().size();
    typeInto(window, {u"alt+h"_qs});
    ASSERT_TRUE(serveUntil([&] { return visibleWindows().size() > before; }));
    press({u"Escape"_qs});
    EXPECT_TRUE(server->requests().isEmpty());
}
