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

    // A run that keeps what was written even when it is stopped, with a cap on the output.
    struct Collected {
        // False when it could not be started; `failure` then says why.
        bool started = false;
        QString failure;
        // Stopped at the limit or on request: the whole group was ended, there is no status.
        bool stopped = false;
        // The program's own exit code, −1 when it did not exit by itself.
        int exitCode = -1;
        // The signal's number when a signal ended it, else 0.
        int signal = 0;
        // The output passed the cap: the first `outputCap` bytes of both streams together are
        // kept in the order they were read, and the group was asked to end.
        bool truncated = false;
        QByteArray output;
        QByteArray errors;
    };

    // Nothing when the limit passed or a stop was asked for first: the program's whole group
    // was then sent SIGTERM, SIGKILL after the launch's grace, and the program reaped.
    static std::optional<Finished> run(const Launch &launch);

    // How long a program that ended by itself leaves for what it started to let go of its
    // output; its group gets SIGTERM at its end and SIGKILL after the launch's grace.
    static constexpr std::chrono::milliseconds drainAfterEnd{5000};

    // Runs the program as run() does, but keeps what it wrote however the run ended, and
    // ends the program's whole group when the program ends, so nothing it started outlives
    // the run. `outputCap` bytes of both streams together at most, 0 for no cap.
    static Collected collect(const Launch &launch, qsizetype outputCap = 0);

    // The editor's own environment as "NAME=value" entries.
    static QByteArrayList currentEnvironment();
};
