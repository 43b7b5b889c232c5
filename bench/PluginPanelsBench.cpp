// A plug-in panel's render of many rows, from the refresh to the rows painted, beside its floor
// measured in the same run: the same script building its array inside the engine, plus a
// QListView over a QStringListModel of the same titles painted at the same size. And the
// memory of a hundred thousand rows beside that list view's over the same titles.

#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginPreferences.h"
#include "Core/Plugins/PluginRuntime.h"
#include "Core/Plugins/PluginWatchdog.h"
#include "Platform/JavaScript/ScriptContext.h"
#include "Views/Plugins/PanelTreeRows.h"
#include "Views/Plugins/PluginPanelView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPixmap>
#include <QStringListModel>
#include <QTemporaryDir>

#include <JavaScriptCore/JavaScript.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace {

constexpr QSize panelSize(320, 800);

QByteArray rowsScript(int count)
{
    return "function build() { const rows = []; for (let i = 0; i < " + QByteArray::number(count)
        + "; ++i) rows.push({title: 'src/file' + i + '.c'}); return rows; }\n"
          "halvenor.addPanel({id: 'rows', title: 'Rows', side: 'right', render: () => [{type: 'rows', rows: build()}]});\n";
}

QStringList titles(int count)
{
    QStringList made;
    made.reserve(count);
    for (int i = 0; i < count; ++i)
        made << QStringLiteral("src/file%1.c").arg(i);
    return made;
}

// One plug-in with a panel of `count` rows, loaded by a window's manager from a folder of its own.
class PanelPlugin {
public:
    explicit PanelPlugin(int count)
    {
        const QString folder = m_root.path() + QStringLiteral("/Plugins/rows.halvenorplugin");
        QDir().mkpath(folder);
        write(folder + QStringLiteral("/manifest.json"), R"({"id": "rows", "name": "Rows"})");
        write(folder + QStringLiteral("/main.js"), rowsScript(count));
        PluginManager::Setup setup;
        setup.directory = m_root.path() + QStringLiteral("/Plugins");
        setup.defaults = &PluginPreferences::defaultsForWindow(false);
        setup.secrets = std::make_shared<MemorySecretStore>();
        setup.storeDirectory = m_root.path() + QStringLiteral("/PluginData");
        m_manager = std::make_unique<PluginManager>(setup);
        m_manager->reload();
    }
    PluginManager &manager() { return *m_manager; }
    PluginRuntime &runtime() { return *m_manager->runtimes().first(); }

private:
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    QTemporaryDir m_root;
    std::unique_ptr<PluginManager> m_manager;
};

std::unique_ptr<PluginPanelView> shownPanel(PanelPlugin &plugin)
{
    auto view = std::make_unique<PluginPanelView>(plugin.manager(), QStringLiteral("rows/rows"), PluginPanelView::Host{});
    view->resize(panelSize);
    view->show();
    return view;
}

void BM_PanelRenderOfTenThousandRows(benchmark::State &state)
{
    PanelPlugin plugin(10'000);
    auto view = shownPanel(plugin);
    for (auto _ : state) {
        view->refresh();
        benchmark::DoNotOptimize(view->grab());
    }
}
BENCHMARK(BM_PanelRenderOfTenThousandRows)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The part of the render the runtime does: the call, reading its answer and decoding the nodes.
void BM_RuntimeRenderOfTenThousandRows(benchmark::State &state)
{
    PanelPlugin plugin(10'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(plugin.runtime().render(QStringLiteral("rows")));
}
BENCHMARK(BM_RuntimeRenderOfTenThousandRows)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The floor: the script's own work, timed around the one engine call, and a plain list view
// of the titles painted at the panel's size.
void BM_PanelRenderFloor(benchmark::State &state)
{
    PanelPlugin plugin(10'000);
    ScriptContext &script = plugin.runtime().scriptContext();
    const QStringList shown = titles(10'000);
    QStringListModel model;
    QListView list;
    list.setUniformItemSizes(true);
    list.setModel(&model);
    list.resize(panelSize);
    list.show();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(script.evaluate(u"build().length"));
        model.setStringList(shown);
        benchmark::DoNotOptimize(list.grab());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_PanelRenderFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5);

// A path tree of files in a thousand folders put in order, as a render of a changed-files
// panel of that size does: a few thousand, and a hundred thousand.
void BM_TreeOrder(benchmark::State &state)
{
    QList<PanelTreeItem> items;
    for (int i = 0; i < int(state.range(0)); ++i)
        items.append({QStringLiteral("src/part%1/module%2/file%3.c").arg(i % 10).arg(i % 1000).arg(i), std::nullopt, std::nullopt});
    for (auto _ : state)
        benchmark::DoNotOptimize(PanelTreeRows::ordered(items));
}
BENCHMARK(BM_TreeOrder)->Arg(3'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The heap a panel holding a hundred thousand rows keeps once drawn, beside the heap of the
// floor's list view over the same titles. Counted in malloc's bytes in use, which leaves out
// the script engine's own heap: the engine's objects are the plug-in's, not the panel's.
qint64 heapInUse()
{
    return qint64(mallinfo2().uordblks);
}

void BM_HundredThousandRowsMemory(benchmark::State &state)
{
    for (auto _ : state) {
        PanelPlugin plugin(100'000);
        const qint64 floorBefore = heapInUse();
        auto model = std::make_unique<QStringListModel>(titles(100'000));
        auto list = std::make_unique<QListView>();
        list->setUniformItemSizes(true);
        list->setModel(model.get());
        list->resize(panelSize);
        list->show();
        benchmark::DoNotOptimize(list->grab());
        const qint64 floor = heapInUse() - floorBefore;
        list.reset();
        model.reset();

        const qint64 before = heapInUse();
        auto view = shownPanel(plugin);
        benchmark::DoNotOptimize(view->grab());
        const qint64 panel = heapInUse() - before;
        state.counters["panel_kb"] = double(panel) / 1024.0;
        state.counters["list_view_kb"] = double(floor) / 1024.0;
        state.counters["ratio"] = floor > 0 ? double(panel) / double(floor) : 0.0;
    }
}
BENCHMARK(BM_HundredThousandRowsMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace
