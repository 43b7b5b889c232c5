// A window model whose editor-tools server listens, for bench/mcp to reach as agents do:
//
//   mcp_host [--terminal-until TEXT] [FILE…]
//
// Each FILE is opened in the window first, as the user would open it. With --terminal-until, the
// first FILE's terminal is started too (its shell the SHELL of the environment), and the window
// listens only once that terminal's last printed row is TEXT.
// Prints the socket's path on its own line once it listens, then serves until it is ended. The
// settings and backups go into the HOME and XDG folders of the environment, which the caller
// points at a folder of its own.

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalEmulator.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Window/WindowScope.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/UserDefaults.h"
#include "Terminal/TerminalViewEmulator.h"

#include <QApplication>
#include <QEventLoop>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

// Until the terminal's last printed row is `text`; false when its shell ended first.
bool awaitLastRow(const TerminalSession &terminal, const QString &text)
{
    QEventLoop loop;
    QTimer poll;
    bool shown = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        shown = terminal.emulator() && terminal.emulator()->bufferTail(1).text == text;
        if (shown || !terminal.isRunning())
            loop.quit();
    });
    poll.start(20);
    loop.exec();
    return shown;
}

} // namespace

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
    QStringList files = app.arguments().mid(1);
    std::optional<QString> awaited;
    if (files.size() >= 2 && files.first() == QStringLiteral("--terminal-until")) {
        awaited = files.at(1);
        files = files.mid(2);
    }
    QList<EditorDocument *> opened;
    for (const QString &file : std::as_const(files)) {
        opened.append(window.open(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())));
        if (!opened.last()) {
            std::fprintf(stderr, "could not open %s\n", qPrintable(file));
            return 1;
        }
    }
    if (awaited) {
        if (opened.isEmpty()) {
            std::fputs("--terminal-until needs a file for the terminal to belong to\n", stderr);
            return 1;
        }
        TerminalViewEmulator::installAsTerminalEmulators();
        const TerminalSession *terminal = window.terminals().startDocumentTerminal(*opened.first(), false, false);
        if (!terminal || !awaitLastRow(*terminal, *awaited)) {
            std::fprintf(stderr, "the terminal never showed %s\n", qPrintable(*awaited));
            return 1;
        }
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
