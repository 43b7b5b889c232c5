#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

// The child a terminal runs: the executable by its path (no search of PATH), the arguments
// after argv[0], argv[0] itself ("-bash" makes a login shell), the whole environment as
// "KEY=value" byte strings (nothing is inherited beyond it) and the folder it starts in. The
// environment and the folder are bytes as the child gets them: a file name that is not UTF-8
// reaches it unchanged.
struct TerminalEmulatorLaunch {
    QString executable;
    QStringList arguments;
    QString argv0;
    QByteArrayList environment;
    QByteArray workingDirectory;

    bool operator==(const TerminalEmulatorLaunch &) const = default;
};
