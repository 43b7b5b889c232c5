/*
 * Fetches a signed release from a local TLS site and checks the states the updater passes through,
 * the file it places and what it leaves behind when something goes wrong. Each test starts with a
 * published 2.2 release, and one that needs another answer replaces the route of the archive or
 * its signature before the fetch. The manifest is handed straight to the updater, so no check for
 * updates has to run first. A fetch ends in ready or failed unless it is stopped, and the expected
 * failure text tells which test the download did not pass.
 */
#include "UpdateCheckerFixture.h"

#include "Core/Updates/ReleaseDownload.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class UpdateDownloadTest : public UpdateCheckerFixture {
protected:
    // Built with the test object, so it exists when SetUp publishes it. It must stay longer than
    // 200,000 bytes, because the stalling test sends that much of it and holds back the rest.
    const QByteArray archive = ReleaseSigner::archive(3 * 1024 * 1024 + 5);

    void SetUp() override
    {
        UpdateCheckerFixture::SetUp();
        publish(u"2.2"_qs, archive);
    }

    // The saved name is not the last part of the served path, which is Halvenor-2.2.tar.xz.
    QString destination() const { return downloadsFolder() + u"/Halvenor-2.2-linux-x86_64.tar.xz"_qs; }

    // A missing or unreadable file gives "(none)", so two missing files compare equal. A
    // comparison of two paths therefore needs a second look at the text itself.
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    // The states a fetch of the 2.2 release went through, to its end.
    QList<UpdateState> fetched(const ReleaseManifest &manifest)
    {
        QList<UpdateState> states;
        // Connected before the fetch, since the first downloading state is set inside that call.
        // The lambda appends to a local list, so the connection must be gone before this method
        // returns; the updater lives on.
        QObject::connect(checker.get(), &AppUpdateChecker::stateChanged, checker.get(),
                         [&] { states.append(checker->state()); });
        checker->fetch(manifest);
        awaitDownload();
        QObject::disconnect(checker.get(), &AppUpdateChecker::stateChanged, checker.get(), nullptr);
        return states;
    }
};

} // namespace

TEST_F(UpdateDownloadTest, placesTheVerifiedArchiveInDownloadsWithItsSignatureBeside)
{
    // A file already stands under the destination's name, so the test also shows that a new
    // download replaces it.
    QDir().mkpath(downloadsFolder());
    QFile earlier(destination());
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier download");
    earlier.close();
    const ReleaseManifest manifest = manifestOf(u"2.2"_qs, archive);
    make();
    const QList<UpdateState> states = fetched(manifest);

    ASSERT_GE(states.size(), 3);
    EXPECT_EQ(states.first(), UpdateState::downloadingState(0, manifest));
    EXPECT_EQ(states[states.size() - 2], UpdateState::checkingState(manifest));
    EXPECT_EQ(states.last(), UpdateState::readyState(destination(), manifest));
    // The states between the first and the last two: of five states, mid(1, 2) gives the second
    // and third, and of three it gives none. All must be downloading and know the full size.
    for (const UpdateState &state : states.mid(1, states.size() - 3)) {
        EXPECT_EQ(state.kind, UpdateState::downloading);
        EXPECT_EQ(state.expected, archive.size());
    }
    EXPECT_TRUE(contents(destination()) == archive);
    EXPECT_EQ(contents(ReleaseDownload::signaturePath(destination())), contents(destination() + u".minisig"_qs));
    EXPECT_TRUE(contents(destination() + u".minisig"_qs).startsWith("untrusted comment: "));
    EXPECT_EQ(QFile::permissions(destination()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // The listing includes hidden files, so this also shows that no partial file stays behind.
    EXPECT_EQ(downloads(), (QStringList {QFileInfo(destination()).fileName(), QFileInfo(destination()).fileName() + u".minisig"_qs}));
}

TEST_F(UpdateDownloadTest, refusesWhatIsNotTheDescribedSignedReleaseAndLeavesNothing)
{
    // The certificate names this host too, so the connection itself succeeds and the refusal comes
    // from the change of host.
    const QByteArray other = url(archivePath, u"127.0.0.1"_qs).toLatin1();
    QByteArray changed = archive;
    // The length stays as announced, so this body gets as far as the checksum.
    changed[1000] = 'y';
    const ReleaseSigner stranger;
    // Two bytes replace two, and the row describes and signs this very content, which leaves its
    // format as the one thing to refuse.
    const QByteArray notXz = "PK" + archive.mid(2);
    const QString cancelled = u"Operation canceled"_qs;
    struct Case {
        const char *name;
        QByteArray described;
        QByteArray served;
        QByteArray signature;
        QString failure;
    };
    // An empty signature keeps the one that publish serves. The two bodies that are too long end
    // with Qt's text for an aborted reply, as the transfer is cut off and not read to its end.
    const QList<Case> cases = {
        {"a length announced one byte over", archive, LocalTlsServer::response(200, {}, archive + "z"), {}, cancelled},
        {"more sent unannounced", archive, LocalTlsServer::chunkedResponse(200, {}, archive + QByteArray(70'000, 'z')), {}, cancelled},
        {"a short body", archive, ok(archive.chopped(10)), {}, u"the download is incomplete"_qs},
        {"a changed byte", archive, ok(changed), {}, u"the download does not match its checksum"_qs},
        {"a mirror elsewhere", archive, LocalTlsServer::response(302, {{"Location", other}}, {}), {},
         u"the download did not come from localhost"_qs},
        {"404", archive, LocalTlsServer::response(404, {}, archive), {}, u"the download did not come from localhost"_qs},
        {"another key's signature", archive, ok(archive), ok(stranger.sign(archive)),
         u"the download is not signed by Halvenor"_qs},
        {"another file's signature", archive, ok(archive), ok(maker().sign(changed)),
         u"the download is not signed by Halvenor"_qs},
        {"a 5 MB signature", archive, ok(archive), ok(QByteArray(5'000'000, 'A')), u"the download is not signed"_qs},
        {"no signature", archive, ok(archive), LocalTlsServer::response(404, {}, {}),
         u"the download did not come from localhost"_qs},
        {"not an xz archive", notXz, ok(notXz), ok(maker().sign(notXz)), u"the download is not a release archive"_qs},
    };
    for (const Case &test : cases) {
        // Publishing again restores the archive and signature routes, so an answer set for one row
        // does not carry over to the next. The row's own answers must be set after it.
        publish(u"2.2"_qs, test.described);
        routes[archivePath] = [served = test.served](const LocalTlsServer::Request &) { return served; };
        if (!test.signature.isEmpty())
            routes[archivePath + ".minisig"] = [signature = test.signature](const LocalTlsServer::Request &) { return signature; };
        make();
        const QList<UpdateState> states = fetched(manifestOf(u"2.2"_qs, test.described));
        ASSERT_FALSE(states.isEmpty()) << test.name;
        EXPECT_EQ(states.last(), UpdateState::failedState(test.failure)) << test.name;
        EXPECT_EQ(downloads(), QStringList()) << test.name;
    }
}

TEST_F(UpdateDownloadTest, aSecondFetchWhileOneRunsIsIgnored)
{
    AppUpdateChecker &updates = make();
    updates.fetch(manifestOf(u"2.2"_qs, archive));
    // Called before the event loop runs again, and for another version, so the manifest in the
    // state shows which of the two fetches was kept.
    updates.fetch(manifestOf(u"2.3"_qs, archive));
    EXPECT_EQ(updates.state(), UpdateState::downloadingState(0, manifestOf(u"2.2"_qs, archive)));
    awaitDownload();
    EXPECT_EQ(updates.state().kind, UpdateState::ready) << updates.state().message.toStdString();
    EXPECT_EQ(requestsFor(archivePath), 1);
}

TEST_F(UpdateDownloadTest, aStallingTransferShowsItsProgressAndCanBeStoppedOrTimesOut)
{
    routes[archivePath] = [](const LocalTlsServer::Request &) { return std::nullopt; };
    // Chopping all but 200,000 bytes of the body's length leaves the headers and the first 200,000
    // bytes of the body, so the transfer starts and then stalls.
    const QByteArray start = LocalTlsServer::response(200, {}, archive).chopped(archive.size() - 200'000);
    const ReleaseManifest manifest = manifestOf(u"2.2"_qs, archive);
    // The first pass has a minute before it times out, so stopping comes first. The second has
    // half a second and is left to fail.
    for (const bool stop : {true, false}) {
        AppUpdateChecker::Options options = this->options();
        options.transferTimeout = stop ? 60'000 : 500;
        AppUpdateChecker &updates = make(options);
        updates.fetch(manifest);
        // The server lives through both passes and its count goes on, so the second pass waits for
        // request number two.
        ASSERT_TRUE(QTest::qWaitFor([&] { return requestsFor(archivePath) == (stop ? 1 : 2); }, 120'000));
        server->writeHeld(start);
        // Leaving the downloading state also ends the wait, so an early failure or timeout does
        // not hold the test for two minutes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return updates.state().received > 0 || updates.state().kind != UpdateState::downloading; }, 120'000));
        if (stop) {
            EXPECT_EQ(updates.state().kind, UpdateState::downloading) << updates.state().message.toStdString();
            // A check meanwhile, even of a newer release, leaves the download alone.
            publish(u"2.3"_qs, archive);
            // Publishing 2.3 gave this path a full answer; the second pass needs it held again.
            routes[archivePath] = [](const LocalTlsServer::Request &) { return std::nullopt; };
            updates.refreshIfStale(true);
            awaitCheck();
            EXPECT_EQ(updates.state().kind, UpdateState::downloading);
            updates.stopDownload();
            // The offer goes back to the 2.2 that was being fetched, not to the 2.3 published
            // meanwhile.
            EXPECT_EQ(updates.state(), UpdateState::availableState(manifest));
            EXPECT_FALSE(updates.isDownloading());
        } else {
            awaitDownload();
            EXPECT_EQ(updates.state(), UpdateState::failedState(u"the release site did not answer in time"_qs));
        }
        EXPECT_EQ(downloads(), QStringList());
    }
}
