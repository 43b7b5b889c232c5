// The updater of the real program, as a new user meets it: a release site on 127.0.0.1 that
// the test serves, named to the program with the variables meant for tests, offers a newer
// release; the Help menu's last item fetches it, and only a verified archive is kept.

#include "UpdateSiteFixture.h"

namespace {

class UpdateEndToEndTest : public UpdateSiteFixture {};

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
