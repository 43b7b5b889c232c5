/*
 * Tests when AppUpdateChecker asks the release site, what it accepts as an answer and what it
 * keeps. The fixture's local server replies from `routes`, its log of requests is counted, and
 * `clock` stands in for the time of day. make() puts a new updater in `checker`, while the cached
 * manifest and the time of the last check outlive it, so a second make() acts as the program's
 * next start. A check is asynchronous: awaitCheck() must come before its result is read. Unforced
 * checks fail silently, forced ones show the failure.
 */
#include "UpdateCheckerFixture.h"

#include "Platform/UserDefaults.h"

#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class AppUpdateCheckerTest : public UpdateCheckerFixture {
protected:
    // Published and expected manifests are both made from these bytes, which is what lets them
    // compare equal.
    const QByteArray archive = ReleaseSigner::archive(4096);
    const QString fromElsewhere = u"the release manifest did not come from localhost"_qs;

    void SetUp() override
    {
        UpdateCheckerFixture::SetUp();
        publish(u"2.2"_qs, archive);
    }

    // A negative number puts the last check in the future: -1 stores a time one second after the
    // clock. No value removes the entry, as on a first start.
    void setLastCheck(std::optional<qint64> secondsAgo)
    {
        if (secondsAgo)
            UserDefaults::standard().set(QVariant(clock.addSecs(-*secondsAgo)), AppUpdateChecker::lastCheckKey);
        else
            UserDefaults::standard().removeObject(AppUpdateChecker::lastCheckKey);
    }

    // The manifest requests that an unforced or forced refresh of a new updater makes.
    int refreshRequests(bool force)
    {
        // The server's log covers the whole test, so requests are counted as a difference.
        const int before = requestsFor(manifestPath);
        make().refreshIfStale(force);
        // A refresh that isn't due starts nothing, and then there is no check to wait for.
        if (checker->isChecking())
            awaitCheck();
        return requestsFor(manifestPath) - before;
    }

    // Empty when there is no cache file.
    QByteArray cached() const
    {
        QFile file(checker->cachePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(AppUpdateCheckerTest, anUnforcedCheckWaitsADayAfterTheLastAndTheChecksAllowed)
{
    // A day is 86,400 seconds: at 86,399 the check must wait, at 86,400 it is due. A last check in
    // the future (-1) counts as due, so a clock that was set back can't hold up checks.
    const QList<std::pair<std::optional<qint64>, int>> cases = {
        {std::nullopt, 1}, {86'399, 0}, {86'400, 1}, {-1, 1}, {0, 0},
    };
    for (const auto &[secondsAgo, requests] : cases) {
        setLastCheck(secondsAgo);
        EXPECT_EQ(refreshRequests(false), requests) << secondsAgo.value_or(-999);
    }
    setLastCheck(std::nullopt);
    allowed = false;
    // With checks not allowed an unforced refresh stays quiet, yet a forced one still asks.
    EXPECT_EQ(refreshRequests(false), 0);
    EXPECT_EQ(refreshRequests(true), 1);
    // A stored value that isn't a date is treated like no last check and doesn't block the next
    // one.
    UserDefaults::standard().set(QVariant(u"not a date"_qs), AppUpdateChecker::lastCheckKey);
    allowed = true;
    EXPECT_EQ(refreshRequests(false), 1);
}

TEST_F(AppUpdateCheckerTest, twoRefreshesMakeOneRequestAndTheTimerIsMadeOnce)
{
    AppUpdateChecker &updates = make();
    updates.refreshIfStale(true);
    // Comes while the first request is still under way and must join it instead of sending
    // another.
    updates.refreshIfStale(true);
    awaitCheck();
    EXPECT_EQ(requestsFor(manifestPath), 1);

    updates.checkPeriodically();
    const QTimer *timer = updates.timer();
    updates.checkPeriodically();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(updates.timer(), timer);
    // In milliseconds, so one hour.
    EXPECT_EQ(timer->interval(), 3'600'000);
    EXPECT_TRUE(timer->isActive());
    // A tick asks whether a check is due: a day later one is.
    clock = clock.addDays(1);
    // Restarted with no interval, the timer ticks on the next pass of the event loop instead of an
    // hour later.
    const_cast<QTimer *>(timer)->start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsFor(manifestPath) == 2; }, 120'000));
    awaitCheck();
}

TEST_F(AppUpdateCheckerTest, aCheckKeepsTheManifestsBytesWhichTheNextStartOffersBeforeAnyRequest)
{
    // The closing brace is cut off below so that one more key can be added before it.
    const QByteArray manifest = ReleaseSigner::manifest(u"2.2"_qs, archive, url(archivePath));
    // Spacing and an unknown key are kept as they came.
    const QByteArray served = "  " + manifest.chopped(1) + ",\"notes\":\"é\"}\n";
    routes[manifestPath] = [served](const LocalTlsServer::Request &) { return ok(served); };
    make().refreshIfStale(false);
    awaitCheck();
    // Compares raw bytes, so a cache written from the parsed manifest would fail here.
    EXPECT_EQ(cached(), served);
    EXPECT_EQ(checker->lastCheck(), clock);
    EXPECT_EQ(checker->state(), UpdateState::availableState(manifestOf(u"2.2"_qs, archive)));

    const int requests = int(server->requests().size());
    // A new updater with the same cache, as after a restart.
    make().restoreCachedRelease();
    EXPECT_EQ(checker->state(), UpdateState::availableState(manifestOf(u"2.2"_qs, archive)));
    // The count hasn't moved, so the offer came from the cache alone.
    EXPECT_EQ(server->requests().size(), requests);
    EXPECT_EQ(checker->answer(), (UpdateAnswer {UpdateAnswer::available, {}, manifestOf(u"2.2"_qs, archive)}));

    // Once this program is that release, the cached one is nothing new.
    QCoreApplication::setApplicationVersion(u"2.2"_qs);
    make().restoreCachedRelease();
    EXPECT_EQ(checker->state(), UpdateState());
    EXPECT_EQ(checker->answer(), (UpdateAnswer {UpdateAnswer::upToDate, u"2.2"_qs, std::nullopt}));
}

TEST_F(AppUpdateCheckerTest, theReleasesVersionDecidesWhetherItIsOffered)
{
    const QList<std::pair<QString, UpdateState::Kind>> cases = {
        {u"2.1"_qs, UpdateState::idle},
        {u"2.0.9"_qs, UpdateState::idle},
        {u"2.1.0"_qs, UpdateState::idle},
        {u"2.1.0.1"_qs, UpdateState::available},
        {u"10"_qs, UpdateState::available},
    };
    // One updater serves for all cases, so that each check starts from the state the one before it
    // left behind.
    AppUpdateChecker &updates = make();
    for (const auto &[version, kind] : cases) {
        // From an offered release and from a failure alike.
        for (const QByteArray &before : {QByteArray("2.9"), QByteArray()}) {
            // An empty version stands for a failed check, made with a reply of 500.
            if (before.isEmpty())
                routes[manifestPath] = [](const LocalTlsServer::Request &) { return LocalTlsServer::response(500, {}, ""); };
            else
                publish(QString::fromLatin1(before), archive);
            // Forced, because after a check that succeeded an unforced one wouldn't be due.
            updates.refreshIfStale(true);
            awaitCheck();
            ASSERT_EQ(updates.state().kind, before.isEmpty() ? UpdateState::failed : UpdateState::available);
            publish(version, archive);
            updates.refreshIfStale(true);
            awaitCheck();
            EXPECT_EQ(updates.state().kind, kind) << version.toStdString();
        }
    }
}

TEST_F(AppUpdateCheckerTest, answersFromElsewhereOrUnvettedFailOnlyAForcedCheck)
{
    const QByteArray good = ReleaseSigner::manifest(u"2.2"_qs, archive, url(archivePath));
    QByteArray tampered = good;
    // Still well-formed JSON; just the host of the download differs.
    tampered.replace("https://localhost", "https://127.0.0.1");
    const QByteArray other = url(manifestPath, u"127.0.0.1"_qs).toLatin1();
    const QByteArray insecure = url(manifestPath).replace(u"https:"_qs, u"http:"_qs).toLatin1();
    routes["/other" + manifestPath] = [good](const LocalTlsServer::Request &) { return ok(good); };
    struct Case {
        const char *name;
        QByteArray response;
        QString failure;
    };
    // The 404 and 500 replies carry a good manifest, so the status alone must refuse them. The
    // padding is spaces, which JSON allows at the end, so length is the sole fault: 65,536 spaces
    // plus the manifest exceed the limit. The chunked reply announces no length, so the excess
    // shows only as the body arrives.
    const QList<Case> cases = {
        {"404", LocalTlsServer::response(404, {}, good), fromElsewhere},
        {"304", LocalTlsServer::response(304, {}, {}), fromElsewhere},
        {"500", LocalTlsServer::response(500, {}, good), fromElsewhere},
        {"another host", LocalTlsServer::response(302, {{"Location", other}}, {}), fromElsewhere},
        {"plain http", LocalTlsServer::response(301, {{"Location", insecure}}, {}), fromElsewhere},
        {"a tampered manifest", ok(tampered), u"the manifest points somewhere other than localhost"_qs},
        {"longer than 64 KiB", ok(good + QByteArray(65536, ' ')), u"the release manifest is longer than 65536 bytes"_qs},
        {"longer, unannounced", LocalTlsServer::chunkedResponse(200, {}, good + QByteArray(200'000, ' ')),
         u"the release manifest is longer than 65536 bytes"_qs},
    };
    for (const Case &test : cases) {
        routes[manifestPath] = [response = test.response](const LocalTlsServer::Request &) { return response; };
        AppUpdateChecker &updates = make();
        updates.refreshIfStale(false);
        awaitCheck();
        EXPECT_EQ(updates.state(), UpdateState()) << test.name;
        // A failed check leaves no time behind, so the next unforced one isn't put off by a day.
        EXPECT_EQ(updates.lastCheck(), std::nullopt) << test.name;
        EXPECT_FALSE(QFile::exists(updates.cachePath())) << test.name;
        updates.refreshIfStale(true);
        awaitCheck();
        EXPECT_EQ(updates.state(), UpdateState::failedState(test.failure)) << test.name;
    }
}

TEST_F(AppUpdateCheckerTest, aRequestTheSiteHoldsEndsAtTheTimeOut)
{
    // Without a response the server keeps the connection open and says nothing.
    routes[manifestPath] = [](const LocalTlsServer::Request &) { return std::nullopt; };
    AppUpdateChecker::Options held = options();
    held.transferTimeout = 300;
    AppUpdateChecker &updates = make(held);
    updates.refreshIfStale(true);
    EXPECT_TRUE(updates.isChecking());
    awaitCheck();
    EXPECT_EQ(updates.state(), UpdateState::failedState(u"the release site did not answer in time"_qs));
    // Shows that the request did reach the server, so the failure is the time-out and not a lost
    // connection.
    EXPECT_EQ(server->held(), 1);
}

TEST_F(AppUpdateCheckerTest, withoutTheMakersKeyNothingIsAskedOrOffered)
{
    // A check with a good key fills the cache first, so that the updaters below have a release
    // they could wrongly offer.
    make().refreshIfStale(false);
    awaitCheck();
    ASSERT_TRUE(QFile::exists(checker->cachePath()));
    const int requests = int(server->requests().size());
    for (const QString &key : {QString(), u"RWQ-not-a-key"_qs}) {
        AppUpdateChecker::Options keyless = options();
        keyless.settings.publicKey = key;
        AppUpdateChecker &updates = make(keyless);
        EXPECT_FALSE(updates.canCheck());
        // Restoring, a forced refresh and a download are tried in turn; without a usable key each
        // must do nothing.
        updates.restoreCachedRelease();
        updates.refreshIfStale(true);
        updates.fetch(manifestOf(u"2.2"_qs, archive));
        EXPECT_FALSE(updates.isChecking());
        EXPECT_EQ(updates.state(), UpdateState());
    }
    AppUpdateChecker::Options store = options();
    // Here the key is good, and the option alone turns checking off.
    store.updatesItself = false;
    EXPECT_FALSE(make(store).canCheck());
    EXPECT_EQ(server->requests().size(), requests);
}
