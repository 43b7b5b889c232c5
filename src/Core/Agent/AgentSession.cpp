/*
 * Runs the agent as a child process and turns its output into signals. `start` launches at once
 * when the program is known, else it finds the login environment on a worker and launches
 * afterwards. Output, standard error and the end of the child pass through one serial queue, which
 * parses them and posts the results to the main thread; messages to the child are written on the
 * same queue. The child pointer and the starting state belong to the main thread, while the login
 * environment is shared by all sessions under two locks.
 */
#include "Core/Agent/AgentSession.h"

#include "Core/Agent/AgentOutput.h"
#include "Core/Agent/AgentStream.h"
#include "Core/Edition/Edition.h"
#include "Platform/ChildProcess.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"

#include <QPointer>
#include <QUuid>
#include <QtConcurrent>

#include <mutex>
#include <thread>

namespace {

std::mutex &loginEnvironmentLock()
{
    static std::mutex lock;
    return lock;
}

// One login shell at a time; the cache has a lock of its own, so looking at it never waits for
// a shell that takes seconds.
std::mutex &loginProbeLock()
{
    static std::mutex lock;
    return lock;
}

// Empty means not looked for yet. A value whose `claude` is empty means looked for and not found.
std::optional<AgentLoginEnvironment> &cachedEnvironment()
{
    static std::optional<AgentLoginEnvironment> cached;
    return cached;
}

} // namespace

// What one child has written so far; touched only on the session's queue.
struct AgentSession::Reading {
    AgentOutput output;
};

// `launchFailed` has no text here, because `launch` builds that failure itself with the error of
// the process start.
AgentSession::Failure AgentSession::Failure::of(Kind kind)
{
    switch (kind) {
    case Kind::storeEdition:
        return {kind, QStringLiteral("The Claude panel is not available in the store edition of Halvenor.")};
    case Kind::notInstalled:
        return {kind, QStringLiteral("Claude Code was not found. Install it, then open the terminal panel and check "
                                     "that `claude --version` works.")};
    case Kind::alreadyRunning:
        return {kind, QStringLiteral("That agent is already running.")};
    case Kind::launchFailed:
        break;
    }
    return {Kind::launchFailed, QString()};
}

AgentSession::AgentSession(QObject *parent)
    : QObject(parent)
    , m_queue(std::make_shared<SerialQueue>(QStringLiteral("com.halvenor.agent-session")))
{
}

AgentSession::~AgentSession()
{
    if (!m_child)
        return;
    m_child->terminate();
    m_child.reset();
    // A write may be waiting for a child that does not read, until the kill after the grace
    // ends it: the queue is let go off the main thread, which must not wait for that.
    std::thread([queue = std::move(m_queue)]() mutable { queue.reset(); }).detach();
}

// An empty result means either launched or still starting; `isStarting` tells them apart. A given
// executable skips the login shell altogether and runs with the editor's own PATH.
std::optional<AgentSession::Failure> AgentSession::start(const Configuration &configuration)
{
    if (Edition::isStore())
        return Failure::of(Failure::Kind::storeEdition);
    if (m_child || m_starting)
        return Failure::of(Failure::Kind::alreadyRunning);
    if (configuration.executable)
        return launch(configuration, *configuration.executable, inheritedPath());
    if (const std::optional<LoginEnvironment> environment = cachedLoginEnvironment()) {
        if (!environment->claude)
            return Failure::of(Failure::Kind::notInstalled);
        return launch(configuration, *environment->claude, environment->path);
    }
    resolveThenLaunch(configuration);
    return std::nullopt;
}

// The login shell may take as long as the user's start-up files like: the window stays live
// meanwhile, its conversation showing that the agent is starting.
void AgentSession::resolveThenLaunch(const Configuration &configuration)
{
    m_starting = true;
    // Marks this start so that a late answer can be recognised. Say this one takes 1: `stop`
    // raises the number to 2, a new start takes 3, and the first answer, still carrying 1, is
    // dropped although a start is again under way.
    const quint64 number = ++m_startNumber;
    // The continuation has this object as its context, so it runs on the main thread, where
    // `m_child` and the signals belong.
    QtConcurrent::run(&AgentSession::loginEnvironment).then(this, [this, configuration, number](LoginEnvironment found) {
        if (number != m_startNumber || !m_starting)
            return;
        m_starting = false;
        const std::optional<Failure> failure = found.claude ? launch(configuration, *found.claude, found.path)
                                                            : Failure::of(Failure::Kind::notInstalled);
        // `start` returned long ago, so a failure can only be told by signal.
        if (failure)
            emit startFailed(*failure);
    });
}

std::optional<AgentSession::Failure> AgentSession::launch(const Configuration &configuration, const QString &program,
                                                          const QString &path)
{
    ChildProcess::Launch launch;
    launch.program = program;
    launch.arguments = AgentStream::arguments(configuration.socketPath, configuration.resumeSessionID,
                                              configuration.choice, configuration.trust);
    launch.workingDirectory = configuration.directory;
    launch.environment = AgentLoginEnvironment::entries(
        childEnvironment(TerminalSession::processEnvironment(), path, configuration.socketPath));

    // A new one for each child, shared by its handlers, so that nothing left over from one run can
    // mix with the output of the next.
    const auto reading = std::make_shared<Reading>();
    const QPointer<AgentSession> self(this);
    ChildProcess::Handlers handlers;
    // The handlers hold the queue and the reading, not the session. `self` is only carried through
    // the queue; it is tested and used on the main thread, where the session is destroyed, so it
    // cannot vanish between the test and the signal.
    handlers.output = [queue = m_queue, reading, self](QByteArray bytes) {
        queue->async([reading, self, bytes = std::move(bytes)] {
            QList<AgentEvent> events = reading->output.consume(bytes);
            if (!events.isEmpty())
                MainThread::post([self, events = std::move(events)] {
                    if (self)
                        emit self->eventsArrived(events);
                });
        });
    };
    handlers.errors = [queue = m_queue, reading](QByteArray bytes) {
        queue->async([reading, bytes = std::move(bytes)] { reading->output.collectError(bytes); });
    };
    // Behind every read on the queue, so every event is on its way before the end.
    handlers.ended = [queue = m_queue, reading, self](ProcessSpawn::Exit exit) {
        // The collected errors are taken on the queue, after every earlier read has been added,
        // and travel to the main thread as a copy.
        queue->async([reading, self, exit] {
            MainThread::post([self, status = exit.status, errors = reading->output.errors()] {
                if (self)
                    self->childEnded(status, errors);
            });
        });
    };

    QString error;
    std::unique_ptr<ChildProcess> child = ChildProcess::start(launch, std::move(handlers), &error);
    if (!child)
        return Failure{Failure::Kind::launchFailed, error};
    // Stored before the signal, so that a receiver of `launched` finds the session running and can
    // already send.
    m_child = std::move(child);
    emit launched();
    return std::nullopt;
}

void AgentSession::childEnded(int status, const QString &errors)
{
    // Let go before the signal, so that a receiver of `ended` can start the next run without
    // getting `alreadyRunning`.
    m_child.reset();
    emit ended(status, errors);
}

pid_t AgentSession::pid() const
{
    return m_child ? m_child->pid() : -1;
}

void AgentSession::send(const QString &text)
{
    if (m_child)
        write(AgentStream::userMessage(text));
}

void AgentSession::interrupt()
{
    // Each request carries a fresh UUID.
    if (m_child)
        write(AgentStream::interruptRequest(QUuid::createUuid().toString(QUuid::WithoutBraces)));
}

void AgentSession::write(QByteArray line)
{
    // An empty line is dropped here and never reaches the child.
    if (line.isEmpty())
        return;
    // The task holds the child's input alone: the child itself, whose handlers hold this queue,
    // is only ever let go on the main thread, never on the queue's own worker.
    m_queue->async([input = m_child->input(), line = std::move(line)] { static_cast<void>(input->write(line)); });
}

void AgentSession::stop()
{
    if (m_child) {
        // The child is kept until `childEnded` runs. Till then the session counts as running and
        // `start` refuses.
        m_child->terminate();
        return;
    }
    m_starting = false;
    // Makes the answer of a login shell still running out of date; without a start under way this
    // changes nothing a caller can see.
    ++m_startNumber;
}

AgentSession::LoginEnvironment AgentSession::loginEnvironment()
{
    std::scoped_lock probing(loginProbeLock());
    // Looked up again once the probe lock is held: a caller that waited for another's shell finds
    // the result here and runs none of its own.
    if (std::optional<LoginEnvironment> known = cachedLoginEnvironment())
        return *known;
    const LoginEnvironment found = AgentLoginEnvironment::resolve(TerminalSession::processEnvironment());
    // Taken only now, so the cache stays readable while the shell runs. The lookup above has
    // released this lock already, which it must, since a `std::mutex` cannot be taken twice by one
    // thread.
    std::scoped_lock lock(loginEnvironmentLock());
    cachedEnvironment() = found;
    return found;
}

std::optional<AgentSession::LoginEnvironment> AgentSession::cachedLoginEnvironment()
{
    std::scoped_lock lock(loginEnvironmentLock());
    return cachedEnvironment();
}

void AgentSession::prepareLoginEnvironment()
{
    // Only spares a pool task. Two calls in quick succession may both start one, and the second
    // then waits and returns the first one's result.
    if (!cachedLoginEnvironment())
        QThreadPool::globalInstance()->start([] { loginEnvironment(); });
}

QString AgentSession::inheritedPath()
{
    return AgentLoginEnvironment::inheritedPath(TerminalSession::processEnvironment());
}

TerminalSession::Environment AgentSession::childEnvironment(const TerminalSession::Environment &base,
                                                           const QString &path,
                                                           const std::optional<QString> &socketPath)
{
    // Works on a copy, and inserting replaces a value `base` already has. The socket variable is
    // removed when there is no socket, or the child would inherit whichever one the editor itself
    // was started with.
    TerminalSession::Environment environment = base;
    environment.insert(QByteArrayLiteral("PATH"), QFile::encodeName(path));
    environment.insert(QByteArrayLiteral("TERM_PROGRAM"), QByteArrayLiteral("Halvenor"));
    if (socketPath)
        environment.insert(QByteArrayLiteral("HALVENOR_MCP_SOCKET"), QFile::encodeName(*socketPath));
    else
        environment.remove(QByteArrayLiteral("HALVENOR_MCP_SOCKET"));
    for (const char *name : {"HALVENOR_FILE", "OS_ACTIVITY_DT_MODE", "__XPC_DYLD_LIBRARY_PATH", "TERM_SESSION_ID"})
        environment.remove(QByteArray(name));
    return environment;
}

bool AgentSession::looksLikeSignIn(const QString &text)
{
    // Compared with lowered text, so each phrase must be lower case: "Invalid API key" is found as
    // "invalid api key". A phrase counts anywhere in the text, even inside a longer word.
    static const QStringList phrases = {
        QStringLiteral("/login"),           QStringLiteral("claude login"),
        QStringLiteral("not logged in"),    QStringLiteral("log in to claude"),
        QStringLiteral("invalid api key"),  QStringLiteral("authentication_error"),
        QStringLiteral("oauth token has expired"), QStringLiteral("please run `claude`"),
        QStringLiteral("unauthorized"),
    };
    const QString lowered = text.toLower();
    return std::ranges::any_of(phrases, [&](const QString &phrase) { return lowered.contains(phrase); });
}
