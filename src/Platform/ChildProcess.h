#pragma once

#include "Platform/ProcessSpawn.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// An outside program that runs alongside the editor, talking through pipes on its three
// streams: started with posix_spawn in a process group of its own, every signal at its default.
// A reader thread of its own hands over each read of standard output and standard error as it
// comes, watches the child's end through a pidfd, and reports that end after the last bytes the
// child wrote: nothing here ever waits on the calling thread. Ending it, or its own end, sends
// its whole group SIGTERM, then SIGKILL to whatever is left after the grace, and reaps it, so
// that what it started (a bridge, a tool's shell) goes with it.
class ChildProcess {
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
    };

    // Called on the reader thread, one at a time and in the order things happened; `ended` is
    // the last call. They must not destroy the process.
    struct Handlers {
        std::function<void(QByteArray)> output;
        std::function<void(QByteArray)> errors;
        std::function<void(ProcessSpawn::Exit)> ended;
    };

    // How long the group has after SIGTERM before SIGKILL.
    static constexpr std::chrono::milliseconds grace{2000};

    // Nothing when the program could not be started (`error` then says why).
    static std::unique_ptr<ChildProcess> start(const Launch &launch, Handlers handlers, QString *error = nullptr);

    // Asks the child to end, lets go of the handlers (none is called after this returns) and
    // returns at once; the reader thread ends and reaps the child by itself.
    ~ChildProcess();

    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const;

    // The child's standard input, which a writer may hold on its own thread: it stays open while
    // anyone holds it.
    class Input {
    public:
        explicit Input(ProcessDescriptor fd) : m_fd(std::move(fd)) {}
        // Writes all of `bytes`, waiting while the pipe is full: never on the main thread. False
        // once the child no longer reads; the broken pipe raises no signal.
        bool write(QByteArrayView bytes);

    private:
        ProcessDescriptor m_fd;
    };

    std::shared_ptr<Input> input() const { return m_input; }
    bool write(QByteArrayView bytes) { return m_input->write(bytes); }

    // SIGTERM to the whole group at once, SIGKILL after the grace. The end is reported as usual.
    void terminate();

    class Running;

private:
    ChildProcess(std::shared_ptr<Running> running, std::shared_ptr<Input> input);

    std::shared_ptr<Running> m_running;
    std::shared_ptr<Input> m_input;
};
