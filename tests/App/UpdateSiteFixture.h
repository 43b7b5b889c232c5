#pragma once

// A release site on 127.0.0.1 that the test serves, named to the real program with the
// variables meant for tests, signed by a maker's key made for the run.

#include "EndToEndFixture.h"

#include "../Core/Plugins/LocalTlsServer.h"
#include "../Core/Plugins/TestCertificates.h"
#include "../Core/Updates/ReleaseSigner.h"

#include <QCoreApplication>
#include <QHash>
#include <QSslCertificate>

#include <memory>

class UpdateSiteFixture : public EndToEndFixture {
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

    // The site offers `archive` at `path` as release `version`, signed by the maker.
    void publish(const QByteArray &archive, const QByteArray &signed_, const QString &version = u"2.2"_qs,
                 const QByteArray &path = archivePath)
    {
        const QString url = u"https://localhost:"_qs + QString::number(server->port()) + QString::fromLatin1(path);
        manifest = ReleaseSigner::manifest(version, signed_, url);
        served[manifestPath] = LocalTlsServer::response(200, {}, manifest);
        served[path] = LocalTlsServer::response(200, {}, archive);
        served[path + ".minisig"] = LocalTlsServer::response(200, {}, maker().sign(signed_));
    }

    // Starts the program (this build's, or `program`) asking the test's site, trusting its
    // authority, with the maker's key or none.
    void launchAskingTheSite(bool withKey, const QString &program = QString::fromLocal8Bit(HALVENOR_BINARY))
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
        first.start(program, {});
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
    // The update item is in the Help menu once the program has read the check's answer, which
    // may come a moment after the manifest was served: the menu is opened again until choosing
    // the item asks for the archive.
    void chooseUpdateFromTheHelpMenu(const QString &window)
    {
        for (int attempt = 0; attempt < 30 && requestsFor(archivePath) == 0; ++attempt) {
            typeInto(window, {u"alt+h"_qs});
            press({u"u"_qs});
            QElapsedTimer clock;
            clock.start();
            while (requestsFor(archivePath) == 0 && clock.elapsed() < 2'000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (requestsFor(archivePath) == 0)
                press({u"Escape"_qs});
        }
    }

    QString authorityFile;
    std::unique_ptr<LocalTlsServer> server;
    QHash<QByteArray, QByteArray> served;
    QByteArray manifest;
    QByteArray log;
};

