#pragma once

#include <QString>
#include <QStringList>

// The child a terminal runs: the executable by its path (no search of PATH), the arguments
// after argv[0], argv[0] itself ("-bash" makes a login shell), the whole environment as
// "KEY=value" strings (nothing is inherited beyond it) and the folder it starts in.
struct TerminalEmulatorLaunch {
    QString executable;
    QStringList arguments;
    QString argv0;
    QStringList environment;
    QString workingDirectory;

    bool operator==(const TerminalEmulatorLaunch &) const = default;
};
