#pragma once

#include "Core/Agent/AgentEvent.h"
#include "Core/Agent/AgentLoginEnvironment.h"
#include "Core/Agent/AgentModelChoice.h"
#include "Core/Agent/AgentTrust.h"
#include "Core/Terminals/TerminalSession.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <sys/types.h>

class ChildProcess;
class SerialQueue;

// One run after another of the outside `claude` agent for a window's conversation: found through
// the user's login shell, started as a child in the conversation's folder with its stream-json
// command line, and read off the main thread. Its output is cut into lines and parsed on the
// session's queue; the events of one read reach the main thread as one batch, and the child's
// end comes after every event read before it. Lives on the main thread.
class AgentSession : public QObject {
    Q_OBJECT

public:
    struct Configuration {
        QString directory;
        // The window's editor-tools socket, when it has one.
        std::optional<QString> socketPath;
        std::optional<QString> resumeSessionID;
        AgentModelChoice choice;
        AgentTrust trust = AgentTrust::readOnly;
        // A program to run instead of the `claude` of the login shell.
        std::optional<QString> executable;
    };

    using LoginEnvironment = AgentLoginEnvironment;

    struct Failure {
        enum class Kind { storeEdition, notInstalled, alreadyRunning, launchFailed };
        Kind kind = Kind::launchFailed;
        // What the person is told.
        QString message;

        static Failure of(Kind kind);
        friend bool operator==(const Failure &, const Failure &) = default;
    };

    explicit AgentSession(QObject *parent = nullptr);
    // Asks a running child to end; returns at once.
    ~AgentSession() override;

    // Starts the agent. A failure known at once is returned. Otherwise the agent runs when this
    // returns and `launched` has been emitted, or, while the login environment has yet to be
    // found (the first start of a program run, on a worker), the session is starting and
    // `launched` or `startFailed` follows.
    std::optional<Failure> start(const Configuration &configuration);
    // Between a start and the child's end, or a start's failure.
    bool isStarting() const { return m_starting; }
    bool isRunning() const { return m_child != nullptr; }
    // The running child's process id, which also names its process group; −1 without one.
    pid_t pid() const;

    // One user message line. Nothing happens without a running child; a write the child no
    // longer reads is ignored.
    void send(const QString &text);
    // Asks the agent to stop its turn; it answers with an `Interrupted` event.
    void interrupt();
    // Ends the child's process group; `ended` reports it (15). A start still finding the login
    // environment is given up instead, and nothing is reported.
    void stop();

    // The login shell's search path and `claude`, found once per program run (under a lock, so
    // a second caller waits for the first) and kept, also when `claude` was not found. Blocks
    // while the login shell runs: call it on a worker unless `cachedLoginEnvironment` has it.
    static LoginEnvironment loginEnvironment();
    static std::optional<LoginEnvironment> cachedLoginEnvironment();
    // Starts finding it on the thread pool unless it is known already.
    static void prepareLoginEnvironment();
    // The editor's own PATH, or "/usr/bin:/bin" without one.
    static QString inheritedPath();
    // `base` with PATH set to `path`, TERM_PROGRAM to "Halvenor", HALVENOR_MCP_SOCKET to the
    // socket or removed without one, and the variables that belong to the editor's own file and
    // terminal removed.
    static TerminalSession::Environment childEnvironment(const TerminalSession::Environment &base, const QString &path,
                                                         const std::optional<QString> &socketPath);
    // Whether the agent's standard error says it wants the person to sign in.
    static bool looksLikeSignIn(const QString &text);

signals:
    void launched();
    void startFailed(const AgentSession::Failure &failure);
    // The events of one read of the agent's output, in order.
    void eventsArrived(const QList<AgentEvent> &events);
    // The child ended: its exit status, or the signal's number when a signal ended it, and the
    // start of what it wrote to standard error.
    void ended(int status, const QString &errors);

private:
    struct Reading;

    std::optional<Failure> launch(const Configuration &configuration, const QString &program, const QString &path);
    void resolveThenLaunch(const Configuration &configuration);
    void write(QByteArray line);
    void childEnded(int status, const QString &errors);

    std::shared_ptr<SerialQueue> m_queue;
    std::unique_ptr<ChildProcess> m_child;
    bool m_starting = false;
    // Tells a start that finished finding the login environment whether it is still wanted.
    quint64 m_startNumber = 0;
};
