// A terminal session on a login bash: what making one costs the main thread, and how long from
// making it to bash's first prompt, beside `script -qc 'bash -l -i'` (util-linux) run the same
// way in the same process, which is the least a pty and a login bash take on this machine.
//
// Both bashes read a private HOME whose .bash_profile sets a prompt that sets the terminal's
// title to a marker: the session sees it as its title, the `script` run as bytes on its output.
// Times are wall times per start (manual time).

#include "Core/Settings/AppSettings.h"
#include "Core/Terminals/TerminalSession.h"
#include "Platform/ThreadClock.h"
#include "Terminal/TerminalViewEmulator.h"

#include "BenchShells.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const QByteArray promptMarker = "halvenor-bench-prompt";

// A HOME of its own before anything reads settings, so that nothing of the user's is read or
// written, and a bash profile whose prompt announces itself.
struct SessionBenchHome {
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/halvenor-session-bench-XXXXXX")};

    SessionBenchHome()
    {
        const QByteArray home = QFile::encodeName(folder.path());
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_DATA_HOME", home + "/.local/share");
        qputenv("XDG_CACHE_HOME", home + "/.cache");
        qputenv("XDG_STATE_HOME", home + "/.local/state");
        qputenv("SHELL", "/bin/bash");
        QFile profile(folder.path() + QStringLiteral("/.bash_profile"));
        if (profile.open(QIODevice::WriteOnly))
            profile.write("PS1='\\[\\e]0;" + promptMarker + "\\a\\]$ '\n");
    }
};

SessionBenchHome &sessionBenchHome()
{
    static SessionBenchHome home;
    return home;
}

void prepareSessions()
{
    sessionBenchHome();
    if (!TerminalEmulator::hasFactory())
        TerminalViewEmulator::installAsTerminalEmulators();
    AppSettings::shared();
}

std::unique_ptr<TerminalSession> makeBenchSession()
{
    return std::make_unique<TerminalSession>(TerminalBinding::document(QUuid::createUuid()), 1,
                                             QStringLiteral("bench"), QUrl::fromLocalFile(sessionBenchHome().folder.path()),
                                             std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

bool waitForPrompt(TerminalSession &session)
{
    if (session.title() == QString::fromLatin1(promptMarker))
        return true;
    QEventLoop loop;
    QObject::connect(&session, &TerminalSession::titleChanged, &loop, [&loop](const QString &title) {
        if (title == QString::fromLatin1(promptMarker))
            loop.quit();
    });
    QTimer::singleShot(30'000, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 0;
}

// Lets the ended shells of earlier iterations be reaped, so that they do not pile up.
void settleEndedShells()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

double threadCpuSeconds()
{
    return std::chrono::duration<double>(ThreadClock::now().time_since_epoch()).count();
}

// The main thread's wall time in the constructor, and ("cpu_us") the part of it the thread ran
// rather than waited for the child's exec.
void BM_SessionCreation(benchmark::State &state)
{
    prepareSessions();
    double cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = threadCpuSeconds();
        const auto started = std::chrono::steady_clock::now();
        std::unique_ptr<TerminalSession> session = makeBenchSession();
        const auto made = std::chrono::steady_clock::now();
        cpu += threadCpuSeconds() - cpuBefore;
        state.SetIterationTime(std::chrono::duration<double>(made - started).count());
        if (!waitForPrompt(*session)) {
            state.SkipWithError("bash showed no prompt");
            break;
        }
        session.reset();
        settleEndedShells();
    }
    state.counters["cpu_us"] = benchmark::Counter(cpu * 1e6 / double(state.iterations()));
}
BENCHMARK(BM_SessionCreation)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);

void BM_SessionToFirstPrompt(benchmark::State &state)
{
    prepareSessions();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        std::unique_ptr<TerminalSession> session = makeBenchSession();
        if (!waitForPrompt(*session)) {
            state.SkipWithError("bash showed no prompt");
            break;
        }
        const auto prompted = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(prompted - started).count());
        session.reset();
        settleEndedShells();
    }
}
BENCHMARK(BM_SessionToFirstPrompt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_ScriptToFirstPrompt(benchmark::State &state)
{
    prepareSessions();
    // The environment the session's shell gets, so that both bashes start alike.
    const QByteArrayList variables = TerminalSession::childEnvironment(TerminalSession::processEnvironment(), std::nullopt,
                                                                       std::nullopt, QUuid::createUuid());
    const std::vector<QByteArray> environment(variables.begin(), variables.end());
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        if (!BenchShells::scriptToPrompt(environment, QFile::encodeName(sessionBenchHome().folder.path()), promptMarker)) {
            state.SkipWithError("script showed no prompt");
            break;
        }
        const auto prompted = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(prompted - started).count());
    }
}
BENCHMARK(BM_ScriptToFirstPrompt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The floor of the creation on this machine at this moment: posix_spawn returns only once the
// child has exec'd, so a loaded machine's scheduling delay counts in any spawn, ours included.
void BM_SpawnFloor(benchmark::State &state)
{
    const char *arguments[] = {"bash", "-c", "exit 0", nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        const auto started = std::chrono::steady_clock::now();
        const int spawned = ::posix_spawn(&pid, "/bin/bash", nullptr, nullptr, const_cast<char *const *>(arguments), environ);
        const auto made = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(made - started).count());
        if (spawned != 0) {
            state.SkipWithError("bash could not be started");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_SpawnFloor)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);

} // namespace

