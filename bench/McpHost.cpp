// A window model whose editor-tools server listens, for bench/mcp to reach as agents do:
//
//   mcp_host [FILE…]
//
// Each FILE is opened in the window first, as the user would open it.
// Prints the socket's path on its own line once it listens, then serves until it is ended. The
// settings and backups go into the HOME and XDG folders of the environment, which the caller
// points at a folder of its own.

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Window/WindowScope.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BookmarkStore bookmarks(UserDefaults::standard(), QStringLiteral("securityScopedBookmarks"));
    BookmarkLibrary library;
    Workspace window(UserDefaults::standard(), std::nullopt,
                     std::make_unique<SessionSnapshotStore>(QDir::tempPath() + QStringLiteral("/mcp-host-backups")),
                     bookmarks, library, WindowScope::main());
    for (const QString &file : app.arguments().mid(1))
        if (!window.open(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()))) {
            std::fprintf(stderr, "could not open %s\n", qPrintable(file));
            return 1;
        }
    const std::optional<QString> socket = window.editorContextSocketPath();
    if (!socket) {
        std::fputs("the window's editor tools could not listen\n", stderr);
        return 1;
    }
    std::printf("%s\n", qPrintable(*socket));
    std::fflush(stdout);
    return app.exec();
}
