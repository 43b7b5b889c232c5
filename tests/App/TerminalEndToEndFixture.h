/*
 * Starts the program under test with bash as its shell and finds login shells among its child
 * processes. A test that needs settings writes them before launchWithShell; the lookups then go by
 * the process id of first, so they follow the launch.
 */
#pragma once

#include "ChildProcesses.h"
#include "EndToEndFixture.h"

#include <QDir>
#include <QFile>

// The real program with bash as its shell, and the login shells its terminals run.
class TerminalEndToEndFixture : public EndToEndFixture {
protected:
    // The program's settings before it starts: the theme to draw in, no welcome tab.
    static void writeSettings(const QString &appearance)
    {
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/halvenor");
        QDir().mkpath(folder);
        QFile settings(folder + QStringLiteral("/com.halvenor.editor.json"));
        // Truncating lets one test write "light" for a first run and "dark" for the next.
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(QStringLiteral(R"({"showWelcomeOnLaunch": false, "appearance": "%1"})").arg(appearance).toUtf8());
    }
    QList<ChildProcesses::ProcessInfo> loginShells() const
    {
        QList<ChildProcesses::ProcessInfo> shells;
        // By convention a login shell has a dash before its name in argv[0], so a child run as
        // plain "bash" is not counted.
        for (const ChildProcesses::ProcessInfo &child : ChildProcesses::childrenOf(first.processId()))
            if (child.argv0 == "-bash")
                shells << child;
        return shells;
    }
    void launchWithShell(const QStringList &arguments)
    {
        first.setProcessEnvironment([this] {
            QProcessEnvironment environment = display.environment();
            environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
            return environment;
        }());
        // Like the environment, this takes effect only at the next start, so both are set before
        // it.
        first.setWorkingDirectory(work());
        first.start(QString::fromLocal8Bit(HALVENOR_BINARY), arguments);
        ASSERT_TRUE(first.waitForStarted(10000));
    }
    // Empty while no login shell runs, which lets a test poll it.
    std::optional<ChildProcesses::ProcessInfo> loginShell() const
    {
        for (const ChildProcesses::ProcessInfo &child : ChildProcesses::childrenOf(first.processId()))
            if (child.argv0 == "-bash")
                return child;
        return std::nullopt;
    }
};
