/*
 * Runs the real swap script on small fake release folders and checks what it leaves behind. Each
 * case makes the installed folder, perhaps a staged one, and a long-running process that plays the
 * program being replaced. It then starts the script through AppInstaller::launchSwap(), ends that
 * process or leaves it running, and waits for the script. The exit code, the folder's program and
 * the marker file show which way the script went.
 */
#include "Core/Updates/AppInstaller.h"

#include "support/IsolatedTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

namespace {

struct SwapCase {
    const char *name;
    bool staged;
    // The process waited for never ends, and `sleep` returns at once.
    bool neverQuits;
    // The script's exit code: 0 also when nothing was staged and the old program starts again, 1
    // when the wait runs out.
    int status;
    // What the folder's program is afterwards, and what started ("" for nothing).
    const char *folder;
    const char *started;
};

// The swap script as the installer starts it, on a fake release folder whose program writes a
// marker, waiting for a `sleep` that the test ends.
class SwapScriptTest : public IsolatedTest, public ::testing::WithParamInterface<SwapCase> {
protected:
    void makeRelease(const QString &folder, const QByteArray &word)
    {
        QDir().mkpath(folder + u"/bin"_qs);
        const QString program = folder + u"/bin/halvenor"_qs;
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho " + word + " > \"$HALVENOR_TEST_MARKER\"\n");
        file.close();
        ::chmod(QFile::encodeName(program).constData(), 0755);
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // A missing file reads as empty, so "nothing started" can be compared with "".
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }
};

TEST_P(SwapScriptTest, theScriptSwapsTheFoldersOrPutsTheOldOneBackAndStartsTheProgram)
{
    const QString current = pathFor(u"Applications/Halvenor"_qs);
    const AppInstaller::Staged staged {AppInstaller::stagedPath(current), current};
    makeRelease(current, "old");
    if (GetParam().staged)
        makeRelease(staged.app, "new");
    const QString marker = pathFor(u"marker"_qs);
    // Set in the test's own environment so that the script, and the program it starts, can inherit
    // it.
    qputenv("HALVENOR_TEST_MARKER", QFile::encodeName(marker));
    const QByteArray path = qgetenv("PATH");
    if (GetParam().neverQuits) {
        // A `sleep` that returns at once runs the script's whole wait without waiting.
        const QString tools = pathFor(u"tools"_qs);
        QDir().mkpath(tools);
        QFile fake(tools + u"/sleep"_qs);
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/sh\nexit 0\n");
        fake.close();
        ::chmod(QFile::encodeName(fake.fileName()).constData(), 0755);
        // The fake comes first in the search path, so the script finds it before the system's own.
        qputenv("PATH", QFile::encodeName(tools) + ':' + path);
    }
    QProcess quitting;
    // Called by its full path, so the fake `sleep` is not picked up here and the process really
    // stays alive.
    quitting.start(u"/bin/sleep"_qs, {u"100000"_qs});
    ASSERT_TRUE(quitting.waitForStarted());
    const std::expected<qint64, QString> script = AppInstaller::launchSwap(staged, quitting.processId());
    // The script has its own copy of the environment by now, so the test's can be put back.
    qputenv("PATH", path);
    ASSERT_TRUE(script) << script.error().toStdString();
    if (!GetParam().neverQuits) {
        quitting.kill();
        // Reaps the process: a killed child keeps its process id until its parent has waited for
        // it, and could still look alive to the script.
        quitting.waitForFinished();
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid_t(*script), &status, 0), pid_t(*script));
    // In the neverQuits case the process is still running here and must be ended; in the others
    // this does nothing.
    quitting.kill();
    quitting.waitForFinished();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
    if (*GetParam().started) {
        // The program may write its marker after the script has exited, so the test polls for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !contents(marker).isEmpty(); }, 120'000));
    }
    EXPECT_EQ(contents(marker), QByteArray(GetParam().started));
    EXPECT_TRUE(contents(current + u"/bin/halvenor"_qs).contains(GetParam().folder));
    EXPECT_FALSE(QFileInfo::exists(staged.app));
    // Whichever way the script went, neither the staged folder nor the backup may be left.
    EXPECT_FALSE(QFileInfo::exists(AppInstaller::backupPath(current)));
    qunsetenv("HALVENOR_TEST_MARKER");
}

INSTANTIATE_TEST_SUITE_P(Swaps, SwapScriptTest,
                         ::testing::Values(SwapCase {"swap", true, false, 0, "echo new", "new"},
                                           SwapCase {"nothingStaged", false, false, 0, "echo old", "old"},
                                           SwapCase {"neverQuits", true, true, 1, "echo old", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
