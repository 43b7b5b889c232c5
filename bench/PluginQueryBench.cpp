// A plug-in's command query, each beside its floor measured in the same run:
// `runQuery({command: "true"})` from the call to the settled promise, beside a bare posix_spawn
// and waitpid of `true`; and collecting 1 MiB of a tool's output (`cat` of a 1 MiB file), beside
// the same `cat` into a pipe this program reads to its end. Both of those run on a thread started
// for each run, as the runner may never block the main thread. Times are wall time.

#include "Core/Plugins/PluginCommandQuery.h"
#include "Core/Plugins/PluginRuntime.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr qsizetype oneMiB = 1024 * 1024;

// A tool started without a shell, its output read to the end; the exit status.
int spawnAndRead(const char *program, std::vector<const char *> arguments, QByteArray *output)
{
    int ends[2] = {-1, -1};
    if (output && ::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    arguments.insert(arguments.begin(), program);
    arguments.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program, &actions, nullptr, const_cast<char *const *>(arguments.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        ::close(ends[1]);
        char chunk[64 * 1024];
        for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;)
            output->append(chunk, got);
        ::close(ends[0]);
    }
    int status = 0;
    if (error == 0)
        ::waitpid(pid, &status, 0);
    return error == 0 ? WEXITSTATUS(status) : -1;
}

void BM_BareSpawnOfTrue(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(spawnAndRead("/bin/true", {}, nullptr));
}
BENCHMARK(BM_BareSpawnOfTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

// A loaded plug-in whose command runs `true` as a query and logs each settlement.
class TrueQueryPlugin {
public:
    TrueQueryPlugin()
    {
        QFile script(m_folder.path() + QStringLiteral("/main.js"));
        script.open(QIODevice::WriteOnly);
        // Each settlement logs its own number: the log keeps only its newest entries, so its
        // length stops growing long before the run ends.
        script.write("var settled = 0;\n"
                     "halvenor.addCommand(\"q\", \"Q\", function () {\n"
                     "  halvenor.runQuery({ command: \"true\", folder: \"/\" }).then(function (r) { halvenor.log(++settled + \" \" + r.status); }, function (e) { halvenor.log(++settled + \" \" + e); });\n"
                     "});\n");
        script.close();
        PluginBundle bundle;
        bundle.path = m_folder.path();
        bundle.manifest.id = QStringLiteral("com.example.query");
        bundle.manifest.name = QStringLiteral("Query");
        bundle.manifest.commands = PluginCommandAccess::query;
        PluginHostHandlers handlers;
        handlers.commandQueryAllowed = [] { return true; };
        m_runtime.emplace(bundle, std::move(handlers));
        m_loaded = m_runtime->load().has_value();
        // The login shell's search path, asked once per run of the program, is not what is timed.
        std::async(std::launch::async, [] { return PluginCommandQuery::searchPath(); }).wait();
        m_tick.start(1000);
    }

    bool isLoaded() const { return m_loaded; }
    bool lastSucceeded() const { return m_runtime->log().last().endsWith(u" 0"); }

    // Runs the command and waits for its query to settle; what went wrong, if anything.
    std::optional<QString> query()
    {
        const int before = settlements();
        if (std::optional<QString> refused = m_runtime->run(QStringLiteral("q")))
            return refused;
        // The main thread sleeps until an event comes, as the window's does: spinning here would
        // take a core from the worker and the tool, and would hide a settlement whose wakeup was lost.
        const QDeadlineTimer patience(10'000);
        while (settlements() == before && !patience.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (settlements() != before)
            return std::nullopt;
        const QString said = m_runtime->log().isEmpty() ? QString() : m_runtime->log().last();
        return u"a query never settled; the plug-in last said: "_qs + said;
    }

private:
    int settlements() const { return m_runtime->log().isEmpty() ? 0 : m_runtime->log().last().section(u' ', 0, 0).toInt(); }

    QTemporaryDir m_folder;
    std::optional<PluginRuntime> m_runtime;
    bool m_loaded = false;
    // Wakes the wait now and then, so a settlement that never comes is noticed.
    QTimer m_tick;
};

void BM_RunQueryOfTrue(benchmark::State &state)
{
    TrueQueryPlugin plugin;
    if (!plugin.isLoaded()) {
        state.SkipWithError("the plug-in did not load");
        return;
    }
    for (auto _ : state) {
        if (const std::optional<QString> failed = plugin.query()) {
            state.SkipWithError(qPrintable(*failed));
            return;
        }
    }
    if (!plugin.lastSucceeded())
        state.SkipWithError("the query did not succeed");
}
BENCHMARK(BM_RunQueryOfTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in turn, each iteration one bare spawn and one query: on a shared machine whose load
// drifts, the ratio of the two counters is steadier than that of two runs one after the other.
void BM_RunQueryOfTrueBesideBareSpawn(benchmark::State &state)
{
    TrueQueryPlugin plugin;
    if (!plugin.isLoaded()) {
        state.SkipWithError("the plug-in did not load");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration bare{};
    Clock::duration queried{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        spawnAndRead("/bin/true", {}, nullptr);
        const Clock::time_point spawned = Clock::now();
        if (const std::optional<QString> failed = plugin.query()) {
            state.SkipWithError(qPrintable(*failed));
            return;
        }
        bare += spawned - start;
        queried += Clock::now() - spawned;
    }
    const auto milliseconds = [](Clock::duration total) { return std::chrono::duration<double, std::milli>(total).count(); };
    state.counters["bare_ms"] = benchmark::Counter(milliseconds(bare), benchmark::Counter::kAvgIterations);
    state.counters["query_ms"] = benchmark::Counter(milliseconds(queried), benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = bare.count() > 0 ? double(queried.count()) / double(bare.count()) : 0.0;
}
BENCHMARK(BM_RunQueryOfTrueBesideBareSpawn)->Unit(benchmark::kMillisecond)->UseRealTime();

QString oneMiBFile(const QTemporaryDir &folder)
{
    const QString path = folder.path() + QStringLiteral("/one-mib");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(oneMiB, 'x'));
    return path;
}

void BM_CatOfOneMiBIntoAPipe(benchmark::State &state)
{
    QTemporaryDir folder;
    const QByteArray path = oneMiBFile(folder).toLocal8Bit();
    for (auto _ : state) {
        const QByteArray output = std::async(std::launch::async, [&] {
            QByteArray read;
            spawnAndRead("/bin/cat", {path.constData()}, &read);
            return read;
        }).get();
        if (output.size() != oneMiB)
            state.SkipWithError("cat gave another size");
    }
}
BENCHMARK(BM_CatOfOneMiBIntoAPipe)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueryCollectsOneMiB(benchmark::State &state)
{
    QTemporaryDir folder;
    PluginCommandQuery::Request request;
    request.executable = QStringLiteral("/bin/cat");
    request.arguments = {oneMiBFile(folder)};
    request.directory = folder.path();
    std::async(std::launch::async, [] { return PluginCommandQuery::searchPath(); }).wait();
    for (auto _ : state) {
        const PluginCommandQuery::Outcome outcome
            = std::async(std::launch::async, [&] { return PluginCommandQuery::run(request); }).get();
        if (outcome.standardOutput.size() != oneMiB || outcome.truncated)
            state.SkipWithError("the query gave another size");
    }
}
BENCHMARK(BM_QueryCollectsOneMiB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
