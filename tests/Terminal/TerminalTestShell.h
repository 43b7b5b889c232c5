#pragma once

#include "Core/Terminals/TerminalEmulatorLaunch.h"
#include "Terminal/TerminalView.h"

#include "support/EventWaits.h"

#include <QFontDatabase>
#include <QSignalSpy>
#include <QTest>

// What the terminal tests that run a real shell share: a view on /bin/sh -c SCRIPT and waits for
// what it shows.
namespace TerminalTestShell {

inline TerminalEmulatorOptions options()
{
    TerminalEmulatorOptions options;
    options.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    options.size = QSize(640, 200);
    return options;
}

inline TerminalEmulatorLaunch shLaunch(const QString &script)
{
    TerminalEmulatorLaunch launch;
    launch.executable = QStringLiteral("/bin/sh");
    launch.argv0 = QStringLiteral("sh");
    launch.arguments = {QStringLiteral("-c"), script};
    launch.environment = {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8"};
    launch.workingDirectory = "/";
    return launch;
}

inline bool waitForText(const TerminalView &view, const QString &text)
{
    return QTest::qWaitFor([&] { return view.screenText().contains(text); }, EventWaits::deadlineMs);
}

} // namespace TerminalTestShell
