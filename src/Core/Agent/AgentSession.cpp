#include "Core/Agent/AgentSession.h"

#include "Core/Terminals/TerminalSession.h"
#include "Platform/BlockingProcess.h"

#include <QThreadPool>

#include <mutex>

namespace {

constexpr std::chrono::milliseconds loginProbeLimit{5000};
// A marker line before the value: whatever the profile prints on its own comes before it.
constexpr char loginPathMarker[] = "HALVENOR-LOGIN-PATH";

std::mutex &environmentLock()
{
    static std::mutex lock;
    return lock;
}

std::optional<AgentSession::Environment> &cachedEnvironment()
{
    static std::optional<AgentSession::Environment> cached;
    return cached;
}

AgentSession::Environment probeLoginEnvironment()
{
    const TerminalSession::Environment own = TerminalSession::processEnvironment();
    BlockingProcess::Launch launch;
    launch.program = TerminalSession::loginShell(own, TerminalSession::accountShell());
    launch.arguments = {QStringLiteral("-l"), QStringLiteral("-i"), QStringLiteral("-c"),
                        QStringLiteral("printf '%s\\n' '%1'; printf '%s\\n' \"$PATH\"").arg(QLatin1String(loginPathMarker))};
    launch.environment = BlockingProcess::currentEnvironment();
    launch.limit = loginProbeLimit;
    const BlockingProcess::Collected probed = BlockingProcess::collect(launch);
    const QList<QByteArray> lines = probed.output.split('\n');
    const qsizetype marker = lines.lastIndexOf(QByteArray(loginPathMarker));
    AgentSession::Environment environment;
    if (marker >= 0 && marker + 1 < lines.size() && !lines[marker + 1].isEmpty())
        environment.insert("PATH", lines[marker + 1]);
    return environment;
}

} // namespace

AgentSession::Environment AgentSession::loginEnvironment()
{
    const std::lock_guard hold(environmentLock());
    std::optional<Environment> &cached = cachedEnvironment();
    if (!cached)
        cached = probeLoginEnvironment();
    return *cached;
}

std::optional<AgentSession::Environment> AgentSession::cachedLoginEnvironment()
{
    std::unique_lock hold(environmentLock(), std::try_to_lock);
    if (!hold.owns_lock())
        return std::nullopt;
    return cachedEnvironment();
}

void AgentSession::prepareLoginEnvironment()
{
    static std::once_flag started;
    std::call_once(started, [] { QThreadPool::globalInstance()->start([] {
        // The profile may take its time: the pool's other work goes on meanwhile.
        QThreadPool::globalInstance()->releaseThread();
        loginEnvironment();
        QThreadPool::globalInstance()->reserveThread();
    }); });
}

std::optional<QByteArray> AgentSession::inheritedPath()
{
    if (!qEnvironmentVariableIsSet("PATH"))
        return std::nullopt;
    return qgetenv("PATH");
}
