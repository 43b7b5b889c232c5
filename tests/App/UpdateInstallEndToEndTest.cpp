// Updating as a new user does it: a release folder made by scripts/make-release from this
// build, a newer release of it offered by the test's site; Help ▸ Check for Updates… answers
// in an alert, Return downloads it, and Help ▸ Install … and restart quits the program, puts the
// new folder in place and starts it again.

#include "UpdateSiteFixture.h"

#include <QFileInfo>

#include <csignal>

namespace {

class UpdateInstallEndToEndTest : public UpdateSiteFixture {
protected:
    void TearDown() override
    {
        // The restarted program is the swap script's child, not the test's.
        if (restarted > 0)
            ::kill(pid_t(restarted), SIGKILL);
        UpdateSiteFixture::TearDown();
    }

    // Runs scripts/make-release on this build; the JSON line it prints last.
    QByteArray makeRelease(const QString &version, const QString &folder)
    {
        QProcess maker;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HALVENOR_BUILD_DIR"_qs, QFileInfo(QString::fromLocal8Bit(HALVENOR_BINARY)).absolutePath() + u"/.."_qs);
        environment.insert(u"HALVENOR_BUILD_JOBS"_qs, u"2"_qs);
        maker.setProcessEnvironment(environment);
        maker.start(QString::fromLocal8Bit(HALVENOR_SOURCE_DIR) + u"/scripts/make-release"_qs, {version, folder});
        EXPECT_TRUE(maker.waitForFinished(-1));
        EXPECT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().right(2000).toStdString();
        const QList<QByteArray> lines = maker.readAllStandardOutput().trimmed().split('\n');
        return lines.last();
    }

    qint64 restarted = 0;
};

} // namespace

TEST_F(UpdateInstallEndToEndTest, theNewReleaseReplacesTheFolderAndOpensAfterTheQuit)
{
    const QString applications = home() + u"/Applications"_qs;
    const QString site = pathFor(u"site"_qs);
    makeRelease(u"1.0"_qs, applications);
    QFile::remove(applications + u"/Halvenor-1.0-linux-x86_64.tar.xz"_qs);
    const QByteArray facts = makeRelease(u"99.0"_qs, site);
    ASSERT_TRUE(facts.startsWith("{\"sha256\": ")) << facts.toStdString();
    const QByteArray archive = contents(site + u"/Halvenor-99.0-linux-x86_64.tar.xz"_qs);
    publish(archive, archive, u"99.0"_qs, "/r/Halvenor-99.0-linux-x86_64.tar.xz");

    launchAskingTheSite(true, applications + u"/Halvenor/bin/halvenor"_qs);
    const QString window = painted();
    ASSERT_FALSE(window.isEmpty());
    const qsizetype before = visibleWindows().size();
    typeInto(window, {u"alt+h"_qs});
    press({u"c"_qs});
    ASSERT_TRUE(serveUntil([&] { return visibleWindows().size() > before; })) << shownTitles();
    screenshot(u"update-check-available"_qs);
    press({u"Return"_qs});
    ASSERT_TRUE(serveUntilLogged("Verified release 99.0")) << log.toStdString();
    waitUntilStill(window);
    typeInto(window, {u"alt+h"_qs});
    press({u"i"_qs});
    ASSERT_TRUE(serveUntil([&] { return first.state() == QProcess::NotRunning; })) << log.toStdString();

    std::optional<QString> again;
    ASSERT_TRUE(serveUntil([&] {
        again = display.waitForWindow(u"Halvenor$"_qs, 100);
        return again.has_value();
    }));
    restarted = display.xdotool({u"getwindowpid"_qs, *again}).value_or(QString()).toLongLong();
    EXPECT_TRUE(contents(applications + u"/Halvenor/halvenor-release.json"_qs).contains("\"version\": \"99.0\""));
    EXPECT_EQ(QDir(applications).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {u"Halvenor"_qs});
    EXPECT_EQ(QFileInfo(QFile::symLinkTarget(u"/proc/"_qs + QString::number(restarted) + u"/exe"_qs)).absolutePath(),
              applications + u"/Halvenor/bin"_qs);
    screenshot(u"update-restarted"_qs);
}
