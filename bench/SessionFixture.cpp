// Writes the saved session of three busy windows (see SavedSession.h) for bench/session-restore,
// which then starts the real program on it:
//
//   session_fixture FILES_FOLDER
//
// The files go into FILES_FOLDER; the settings and backups into the HOME and XDG folders of the
// environment, which the caller points at a folder of its own.

#include "SavedSession.h"

#include "Core/Workspace/WorkspaceRegistry.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2 || !QDir(arguments.at(1)).exists()) {
        std::fputs("usage: session_fixture FILES_FOLDER (an existing folder)\n", stderr);
        return 2;
    }
    SavedSession::write(WorkspaceRegistry::shared(), QDir(arguments.at(1)).absolutePath());
    return 0;
}
