// A plug-in's script context: the shared workload beside node on the same file (watchdog on
// and off), the cost of a context with a 20-command script ready, and host calls beside the
// engine's floor (a bare native function).

#include "Core/Plugins/PluginRuntime.h"
#include "Core/Plugins/PluginWatchdog.h"
#include "Platform/JavaScript/ScriptContext.h"
#include "Platform/JavaScript/ScriptConversion.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <JavaScriptCore/JavaScript.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

QByteArray workloadSource()
{
    QFile file(QStringLiteral(HALVENOR_PLUGIN_WORKLOAD "/workload.js"));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A plug-in folder of its own for each script.
class BenchPlugin {
public:
    explicit BenchPlugin(const QByteArray &script)
    {
        QFile file(m_folder.path() + QStringLiteral("/main.js"));
        file.open(QIODevice::WriteOnly);
        file.write(script);
        file.close();
        m_bundle.path = m_folder.path();
        m_bundle.manifest.id = QStringLiteral("com.example.bench");
        m_bundle.manifest.name = QStringLiteral("Bench");
    }
    const PluginBundle &bundle() const { return m_bundle; }

private:
    QTemporaryDir m_folder;
    PluginBundle m_bundle;
};

void workloadInPlugin(benchmark::State &state, bool watchdog)
{
    BenchPlugin plugin(workloadSource() + "\nhalvenor.addCommand(\"w\", \"W\", function () { globalThis.result = workload(); });\n");
    PluginRuntime runtime(plugin.bundle());
    if (!runtime.load())
        state.SkipWithError("the workload did not load");
    runtime.watchdog().setEnabled(watchdog);
    runtime.run(QStringLiteral("w")); // warm-up, as node gets one
    for (auto _ : state) {
        if (runtime.run(QStringLiteral("w")))
            state.SkipWithError("the workload threw");
    }
    // The answer node gives too: the work was done, not skipped.
    const QVariant result = ScriptConversion::toVariant(runtime.scriptContext().context(),
                                                        runtime.scriptContext().evaluate(u"result"));
    state.counters["result"] = result.toDouble();
}

void BM_WorkloadInPlugin(benchmark::State &state)
{
    workloadInPlugin(state, true);
}
BENCHMARK(BM_WorkloadInPlugin)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(15);

void BM_WorkloadInPluginWithoutWatchdog(benchmark::State &state)
{
    workloadInPlugin(state, false);
}
BENCHMARK(BM_WorkloadInPluginWithoutWatchdog)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(15);

// node on the same file; the time is node's own, without its start.
void BM_WorkloadInNode(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess node;
        node.start(QStringLiteral("node"), {QStringLiteral(HALVENOR_PLUGIN_WORKLOAD "/time-node.js")});
        if (!node.waitForFinished(120'000) || node.exitCode() != 0) {
            state.SkipWithError("node did not run");
            break;
        }
        state.SetIterationTime(node.readAllStandardOutput().split(' ').first().toDouble() / 1000.0);
    }
}
BENCHMARK(BM_WorkloadInNode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(5);

// The cost of one call into a plug-in that does next to nothing: the watchdog, the user-action
// flags and the run of the call's promise jobs, which a plug-in answering every caret move or
// key pays each time.
void BM_SmallCommandCall(benchmark::State &state)
{
    BenchPlugin plugin("var calls = 0;\nhalvenor.addCommand(\"s\", \"S\", function () { calls++; });\n"
                       "halvenor.addCommand(\"p\", \"P\", async function () { await null; calls++; });\n");
    PluginRuntime runtime(plugin.bundle());
    if (!runtime.load())
        state.SkipWithError("the commands did not load");
    const QString command = state.range(0) ? QStringLiteral("p") : QStringLiteral("s");
    for (auto _ : state) {
        if (runtime.run(command))
            state.SkipWithError("the command threw");
    }
    state.SetLabel(state.range(0) ? "one await" : "plain");
}
BENCHMARK(BM_SmallCommandCall)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5);

QByteArray twentyCommands()
{
    QByteArray script;
    for (int i = 0; i < 20; ++i)
        script += "halvenor.addCommand(\"c" + QByteArray::number(i) + "\", \"Command " + QByteArray::number(i)
                  + "\", function () { halvenor.log(\"ran " + QByteArray::number(i) + "\"); });\n";
    return script;
}

// A context made, its script run and ready; the resident growth per context over 50 kept.
void BM_PluginContextReady(benchmark::State &state)
{
    BenchPlugin plugin(twentyCommands());
    { PluginRuntime first(plugin.bundle()); (void)first.load(); }
    std::vector<std::unique_ptr<PluginRuntime>> kept;
    const qint64 before = PluginWatchdog::residentBytes();
    for (auto _ : state) {
        auto runtime = std::make_unique<PluginRuntime>(plugin.bundle());
        if (!runtime->load())
            state.SkipWithError("the commands did not load");
        kept.push_back(std::move(runtime));
    }
    state.counters["resident_kb_per_context"] = double(PluginWatchdog::residentBytes() - before) / 1024.0 / double(kept.size());
}
BENCHMARK(BM_PluginContextReady)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3);

JSValueRef bareNumber(JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef *)
{
    return JSValueMakeNumber(context, 12);
}

void callLoop(benchmark::State &state, const char *call)
{
    BenchPlugin plugin("");
    PluginRuntime runtime(plugin.bundle());
    (void)runtime.load();
    JSStringRef name = JSStringCreateWithUTF8CString("bare");
    runtime.scriptContext().defineGlobal("bare", JSObjectMakeFunctionWithCallback(runtime.scriptContext().context(), name, bareNumber));
    JSStringRelease(name);
    runtime.scriptContext().evaluate(u"var held = halvenor.apiVersion;");
    const QString loop = QStringLiteral("(function () { var s = 0; for (var i = 0; i < 1000000; i++) s += %1; return s; })()")
                             .arg(QString::fromLatin1(call));
    for (auto _ : state)
        benchmark::DoNotOptimize(runtime.scriptContext().evaluate(loop));
}

void BM_MillionApiVersionCalls(benchmark::State &state)
{
    callLoop(state, "halvenor.apiVersion()");
}
BENCHMARK(BM_MillionApiVersionCalls)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The same calls with the method read once: what the lookup on the host object costs.
void BM_MillionHeldApiVersionCalls(benchmark::State &state)
{
    callLoop(state, "held()");
}
BENCHMARK(BM_MillionHeldApiVersionCalls)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_MillionBareFunctionCalls(benchmark::State &state)
{
    callLoop(state, "bare()");
}
BENCHMARK(BM_MillionBareFunctionCalls)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace
