// A plug-in command as the window runs it: a plug-in manager over a folder of its own holding
// the "Sort" plug-in of bench/plugin-fixtures, whose command sorts the lines of the document in
// front (`halvenor.setText(halvenor.text().split("\n").sort().join("\n"))`), run on a shown
// editor session of the 100,000-line, 4 MB file that bench/plugin-sort opens in the real
// program; each run starts from the shuffled text and ends once the pane has taken in the edit.
// Beside it, where that time goes: the script alone (the text read and sorted, nothing set),
// and the host's half alone (the sorted text set as one undoable edit, as `setText` does).
// Then what loading costs: `reload()` of 10 small plug-ins (bench/plugin-fixtures/small-main.js:
// a few commands each and a little work at their top level, as bench/startup gives a window
// with `--plugins 10`).
// Times are wall time; "cpu_ms" counters are the process CPU (all threads) of one run.

#include "Core/Documents/EditorDocument.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginRuntime.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorContainerView.h"
#include "Editor/EditorSession.h"
#include "Platform/TextRange.h"
#include "Text/TextStorage.h"
#include "Text/UndoManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int sortedLineCount = 100'000;

// The lines of bench/plugin-sort's file, in the same order: 39 characters and a line break each.
QByteArray shuffledLines()
{
    static const char *const words[] = {"alpha",   "bravo",  "charlie", "delta",  "echo",    "foxtrot", "golf",
                                        "hotel",   "india",  "juliet",  "kilo",   "lima",    "mike",    "november",
                                        "oscar",   "papa",   "quebec",  "romeo",  "sierra",  "tango",   "uniform",
                                        "victor",  "whiskey", "xray",   "yankee", "zulu"};
    const QByteArray filler("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz");
    QByteArray text;
    text.reserve(sortedLineCount * 40);
    for (int i = 0; i < sortedLineCount; ++i) {
        const int n = int((qint64(i) * 7919 + 4242) % sortedLineCount);
        QByteArray line = QByteArray(words[n % 26]) + ' ' + words[(n / 26) % 26] + ' '
                          + QByteArray::number(n).rightJustified(5, '0') + ' ' + words[(n / 676) % 26];
        line += '.' + filler.mid(n % 26, 38 - line.size());
        text += line + '\n';
    }
    return text;
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// A plug-in folder "<name>.halvenorplugin" in `directory`.
void addPlugin(const QString &directory, const QString &name, const QByteArray &script)
{
    const QString folder = directory + u'/' + name + u".halvenorplugin"_qs;
    writeFile(folder + u"/manifest.json"_qs,
              QStringLiteral(R"({"id": "com.example.%1", "name": "%2"})").arg(name.toLower(), name).toUtf8());
    writeFile(folder + u"/main.js"_qs, script);
}

QByteArray fixture(const QString &relative)
{
    QFile file(QStringLiteral(HALVENOR_PLUGIN_FIXTURES "/") + relative);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The script's half of the Sort plug-in's command, without the `setText`.
const QByteArray sortOnlyScript = R"(halvenor.addCommand("sortOnly", "Sort Without Setting", function () {
    globalThis.sortedLength = halvenor.text().split("\n").sort().join("\n").length;
});
)";

// The Sort plug-in's manager and the shown session of the file it sorts.
class SortWindow {
public:
    SortWindow()
    {
        EditorSession::installAsDocumentSessions();
        const QString path = m_folder.filePath(QStringLiteral("lines.txt"));
        writeFile(path, shuffledLines());
        auto opened = EditorDocument::open(QUrl::fromLocalFile(path), QUuid::createUuid());
        if (!opened)
            return;
        document = std::move(*opened);
        original = document->textStorage().string();
        session = EditorSession::in(*document, QUuid::createUuid());
        session->containerView()->resize(1200, 800);
        session->containerView()->show();
        QCoreApplication::processEvents();

        const QString plugins = m_folder.filePath(QStringLiteral("Plugins"));
        writeFile(plugins + u"/Sort.halvenorplugin/manifest.json"_qs, fixture(u"Sort.halvenorplugin/manifest.json"_qs));
        writeFile(plugins + u"/Sort.halvenorplugin/main.js"_qs, fixture(u"Sort.halvenorplugin/main.js"_qs));
        addPlugin(plugins, QStringLiteral("SortScript"), sortOnlyScript);
        PluginManager::Setup setup;
        setup.directory = m_folder.filePath(QStringLiteral("Plugins"));
        setup.storeDirectory = m_folder.filePath(QStringLiteral("PluginData"));
        setup.resolveTarget = [this]() -> PluginEditorTarget * { return session; };
        manager = std::make_unique<PluginManager>(setup);
        manager->reload();
    }

    ~SortWindow() { manager.reset(); }

    std::optional<PluginRuntime::Command> command(const QString &id) const
    {
        for (PluginRuntime *runtime : manager->runtimes())
            for (const PluginRuntime::Command &command : runtime->commands())
                if (command.id == id)
                    return command;
        return std::nullopt;
    }

    void restore()
    {
        session->pluginReplace(TextRange{0, session->pluginText().size()}, original, QStringLiteral("Restore"));
        // Every run's edits would otherwise stay on the undo stack, 16 MB each.
        document->documentUndoManager().removeAllActions();
        settle();
    }

    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    bool isSorted() const
    {
        QStringList lines = session->pluginText().split(u'\n');
        return std::is_sorted(lines.begin(), lines.end()) && lines.size() == sortedLineCount + 1;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<EditorDocument> document;
    EditorSession *session = nullptr;
    QString original;
    std::unique_ptr<PluginManager> manager;
};

SortWindow &sortWindow()
{
    static SortWindow window;
    return window;
}

// Runs `work` once per iteration on the shuffled text (set back between runs, untimed).
template<typename Work>
void timeOnShuffledText(benchmark::State &state, Work work)
{
    SortWindow &window = sortWindow();
    if (!window.session) {
        state.SkipWithError("the file did not open");
        return;
    }
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.restore();
        const double cpuBefore = processCpuMs();
        state.ResumeTiming();
        work(window);
        SortWindow::settle();
        state.PauseTiming();
        cpuMs += processCpuMs() - cpuBefore;
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpuMs / double(state.iterations());
}

void BM_SortCommandOn100kLines(benchmark::State &state)
{
    const std::optional<PluginRuntime::Command> sort = sortWindow().command(QStringLiteral("sort"));
    if (!sort) {
        state.SkipWithError("the Sort plug-in did not load");
        return;
    }
    bool sorted = true;
    timeOnShuffledText(state, [&](SortWindow &window) {
        if (const std::optional<QString> failure = window.manager->run(*sort))
            state.SkipWithError(failure->toUtf8().constData());
        sorted = sorted && window.isSorted();
    });
    if (!sorted)
        state.SkipWithError("the text was not sorted");
}
BENCHMARK(BM_SortCommandOn100kLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);

// The script's half: the text read, split, sorted and joined, nothing set.
void BM_SortScriptOnly(benchmark::State &state)
{
    const std::optional<PluginRuntime::Command> sortOnly = sortWindow().command(QStringLiteral("sortOnly"));
    if (!sortOnly) {
        state.SkipWithError("the Sort plug-in did not load");
        return;
    }
    timeOnShuffledText(state, [&](SortWindow &window) { (void)window.manager->run(*sortOnly); });
}
BENCHMARK(BM_SortScriptOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);

// The host's half: the sorted text set as one undoable edit of the whole text and taken in by
// the pane, as `setText` does once the script has sorted.
void BM_SetSortedTextOnly(benchmark::State &state)
{
    QStringList lines = sortWindow().original.split(u'\n');
    std::sort(lines.begin(), lines.end());
    const QString sorted = lines.join(u'\n');
    timeOnShuffledText(state, [&](SortWindow &window) {
        window.session->pluginReplace(TextRange{0, window.session->pluginText().size()}, sorted, QStringLiteral("Plugin"));
    });
}
BENCHMARK(BM_SetSortedTextOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);

void BM_ReloadTenSmallPlugins(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString directory = folder.filePath(QStringLiteral("Plugins"));
    for (int i = 0; i < 10; ++i)
        addPlugin(directory, QStringLiteral("Small%1").arg(i, 2, 10, QLatin1Char('0')), fixture(u"small-main.js"_qs));
    PluginManager::Setup setup;
    setup.directory = directory;
    setup.storeDirectory = folder.filePath(QStringLiteral("PluginData"));
    PluginManager manager(setup);
    manager.reload();
    if (manager.runtimes().size() != 10 || !manager.failures().isEmpty()) {
        state.SkipWithError("the ten plug-ins did not all load");
        return;
    }
    double cpuMs = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuMs();
        manager.reload();
        // The runtimes a reload lets go of are freed on the next turn.
        QCoreApplication::processEvents();
        cpuMs += processCpuMs() - cpuBefore;
    }
    state.counters["cpu_ms"] = cpuMs / double(state.iterations());
    state.counters["plugins"] = double(manager.runtimes().size());
}
BENCHMARK(BM_ReloadTenSmallPlugins)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(5);

} // namespace
