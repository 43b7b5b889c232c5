#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <stop_token>

// Runs an outside program to its end on the calling thread, which it blocks: never the main
// thread. The program is started by its absolute path in a session and process group of its
// own, so it cannot reach the terminal the editor was started from, and whatever it starts is
// ended with it. One poll() loop drains both output pipes, feeds the input and watches the
// child's end through a pidfd: no reader threads, and the end is seen even while a grandchild
// still holds a pipe open.
class BlockingProcess {
public:
    struct Launch {
        // An absolute path; the search path is never consulted.
        QString program;
        // Without the program's own name.
        QStringList arguments;
        // Empty keeps the editor's own.
        QString workingDirectory;
        // "NAME=value" entries, the whole environment the program sees.
        QByteArrayList environment;
        // Fed to standard input, which is then closed; none gives /dev/null.
        std::optional<QByteArray> input;
        std::chrono::milliseconds limit{5000};
        // Asking it to stop ends the run as the limit does.
        std::stop_token stop;
        // How long its group has after SIGTERM, at the limit or a stop, before SIGKILL.
        std::chrono::milliseconds grace{2000};
    };

    struct Finished {
        // The exit status; 128 + the signal's number when a signal ended it; −1 when it could
        // not be started at all, or an argument held a NUL (both texts are empty then).
        int status = -1;
        QByteArray output;
        QByteArray errors;
    };

    // Nothing when the limit passed or a stop was asked for first: the program's whole group
    // was then sent SIGTERM, SIGKILL after the launch's grace, and the program reaped.
    static std::optional<Finished> run(const Launch &launch);

    // The editor's own environment as "NAME=value" entries.
    static QByteArrayList currentEnvironment();
};
