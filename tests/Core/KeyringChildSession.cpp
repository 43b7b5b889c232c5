/*
 * Starts a test program in a separate process with a prepared environment and judges the run by
 * its exit code and printed results. The keyring variant writes a shell script that unlocks a
 * keyring and then becomes the test program, and hands it to the general runner. The script and
 * the runner share the marker "session-started" and the environment variables named here, so both
 * sides must change together.
 */
#include "Core/KeyringChildSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/prctl.h>

namespace KeyringChildSession {

bool inChild()
{
    return qEnvironmentVariableIsSet("HALVENOR_TEST_CHILD_SESSION");
}

void expectChildPasses(const QString &program, const QStringList &arguments, const QString &filter,
                       const QHash<QString, QString> &variables, const Folders &folders)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these the child can't find the desktop or bus of the surrounding session by its
    // environment.
    environment.remove(u"DISPLAY"_qs);
    environment.remove(u"WAYLAND_DISPLAY"_qs);
    environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_qs);
    environment.insert(u"HOME"_qs, folders.home);
    QDir().mkpath(folders.runtime);
    QFile::setPermissions(folders.runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(u"XDG_RUNTIME_DIR"_qs, folders.runtime);
    environment.insert(u"HALVENOR_TEST_CHILD_SESSION"_qs, u"1"_qs);
    environment.insert(u"HALVENOR_TEST_PROGRAM"_qs, QCoreApplication::applicationFilePath());
    environment.insert(u"HALVENOR_TEST_FILTER"_qs, filter);
    // Added last, so a caller's variable replaces one of the same name set above.
    for (auto variable = variables.cbegin(); variable != variables.cend(); ++variable)
        environment.insert(variable.key(), variable.value());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child just before the program is loaded, so that the child is killed if its
    // parent dies.
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    child.start(program, arguments);
    // On a timeout the test returns here, and the destructor of `child` kills the process.
    ASSERT_TRUE(child.waitForFinished(120'000)) << "the child session did not end";
    const QString output = QString::fromUtf8(child.readAll());
    if (!output.contains(u"session-started"_qs) && program != QCoreApplication::applicationFilePath())
        GTEST_SKIP() << "no D-Bus session could be started here: " << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Skipped tests also end with exit code 0, so the printed results are checked as well.
    EXPECT_TRUE(output.contains(u"[  PASSED  ]"_qs)) << output.toStdString();
    EXPECT_FALSE(output.contains(u"[  SKIPPED ]"_qs)) << output.toStdString();
}

void expectPassesInKeyring(const QString &filter, const Folders &folders)
{
    for (const char *tool : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (packages dbus-daemon, gnome-keyring, libsecret-tools)";
    QDir().mkpath(folders.work);
    QFile script(folders.work + u"/keyring-session.sh"_qs);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The marker comes before the keyring is started: a missing bus skips the test, but a keyring
    // that fails ends with 90 and fails it. `exec` makes the test program's exit code the script's
    // own.
    script.write("echo session-started\n"
                 "printf '%s' \"$HALVENOR_TEST_KEYRING_PASSWORD\" | gnome-keyring-daemon --unlock --components=secrets"
                 " >/dev/null || { echo 'gnome-keyring-daemon did not start'; exit 90; }\n"
                 "exec \"$HALVENOR_TEST_PROGRAM\" --gtest_filter=\"$HALVENOR_TEST_FILTER\"\n");
    // Flushes the script to disk before the shell reads it.
    script.close();
    expectChildPasses(u"dbus-run-session"_qs, {u"--"_qs, u"/bin/sh"_qs, script.fileName()}, filter,
                      {{u"HALVENOR_TEST_KEYRING_PASSWORD"_qs, u"halvenor-test"_qs}}, folders);
}

} // namespace KeyringChildSession
