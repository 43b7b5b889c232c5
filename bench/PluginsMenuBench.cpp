// The Plugins menu of a window whose user has 50 plug-ins of 20 commands each: what opening it
// costs the main thread (made from the window's plug-ins the first time, laid out and shown),
// and opening one plug-in's submenu. Then a plug-in that registered 10,000 commands, the most a
// careless plug-in might: its submenu made and shown.

#include "App/EditorWindowView.h"
#include "App/HalvenorApp.h"
#include "Core/Plugins/PluginDirectory.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Editor/EditorSession.h"
#include "Platform/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int menuPluginCount = 50;
constexpr int menuCommandCount = 20;
constexpr int floodCommandCount = 10'000;

void writePluginsMenuFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void addPluginsMenuPlugin(const QString &folder, const QString &id, const QString &name, int commands)
{
    const QString path = PluginDirectory::defaultDirectory() + u'/' + folder + QStringLiteral(".halvenorplugin");
    QDir().mkpath(path);
    writePluginsMenuFile(path + QStringLiteral("/manifest.json"),
                         QStringLiteral(R"({"id": "%1", "name": "%2"})").arg(id, name).toUtf8());
    writePluginsMenuFile(path + QStringLiteral("/main.js"),
                         QStringLiteral("for (let i = 0; i < %1; i++) halvenor.addCommand('c' + i, 'Command & ' + i, () => {});")
                             .arg(commands)
                             .toUtf8());
}

// HOME and the settings in a folder of the run's own, holding the plug-ins, before anything
// reads a setting; then one editor window of the real program with its plug-ins loaded.
struct PluginsMenuBenchWindow {
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/halvenor-pluginsmenu-bench-XXXXXX")};
    std::unique_ptr<WorkspaceRegistry> registry;
    std::unique_ptr<HalvenorApp> app;
    EditorWindowView *window = nullptr;

    PluginsMenuBenchWindow()
    {
        const QByteArray home = QFile::encodeName(folder.path());
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(variable, home);
        for (int plugin = 0; plugin < menuPluginCount; ++plugin)
            addPluginsMenuPlugin(QStringLiteral("p%1").arg(plugin, 2, 10, QLatin1Char('0')),
                                 QStringLiteral("org.example.p%1").arg(plugin), QStringLiteral("Plugin %1").arg(plugin),
                                 menuCommandCount);
        addPluginsMenuPlugin(QStringLiteral("zz-flood"), QStringLiteral("org.example.flood"), QStringLiteral("Flood"),
                             floodCommandCount);
        EditorSession::installAsDocumentSessions();
        AppSettings::shared().setShowWelcomeOnLaunch(false);
        registry = std::make_unique<WorkspaceRegistry>(UserDefaults::standard());
        app = std::make_unique<HalvenorApp>(*registry);
        window = app->openEditorWindow();
        QElapsedTimer settling;
        settling.start();
        while (!window->hasLoadedPlugins() && settling.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    QMenu *pluginsMenu() const
    {
        for (QAction *top : window->menuBar()->actions())
            if (top->text().remove(u'&') == QStringLiteral("Plugins"))
                return top->menu();
        return nullptr;
    }
};

PluginsMenuBenchWindow &pluginsMenuWindow()
{
    static auto *window = new PluginsMenuBenchWindow;
    return *window;
}

// Shown as a person opens it: made, laid out and shown; then closed again, untimed.
void openAndTime(benchmark::State &state, QMenu &menu, const QPoint &at)
{
    QElapsedTimer clock;
    clock.start();
    menu.popup(at);
    QCoreApplication::processEvents();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    menu.hide();
    QCoreApplication::processEvents();
}

// The first opening makes the menu's entries for the 51 plug-ins; later ones find them made.
// Run it alone in a fresh program for the first-opening figure.
// The Plugins menu of the loaded window, or none after telling the benchmark why.
QMenu *loadedPluginsMenu(benchmark::State &state)
{
    PluginsMenuBenchWindow &bench = pluginsMenuWindow();
    QMenu *menu = bench.pluginsMenu();
    if (!menu || bench.window->workspace().plugins().runtimes().size() != menuPluginCount + 1) {
        state.SkipWithError("the plug-ins did not load");
        return nullptr;
    }
    return menu;
}

void BM_PluginsMenuFirstOpen(benchmark::State &state)
{
    QMenu *menu = loadedPluginsMenu(state);
    if (!menu)
        return;
    for (auto _ : state)
        openAndTime(state, *menu, QPoint(100, 100));
}
BENCHMARK(BM_PluginsMenuFirstOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PluginsMenuOpen(benchmark::State &state)
{
    QMenu *menu = loadedPluginsMenu(state);
    if (!menu)
        return;
    for (auto _ : state)
        openAndTime(state, *menu, QPoint(100, 100));
    state.counters["entries"] = double(menu->actions().size());
}
BENCHMARK(BM_PluginsMenuOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// One plug-in's submenu of 20 commands, or of 10,000.
void BM_PluginSubmenuOpen(benchmark::State &state)
{
    PluginsMenuBenchWindow &bench = pluginsMenuWindow();
    QMenu *menu = bench.pluginsMenu();
    if (!menu) {
        state.SkipWithError("no Plugins menu");
        return;
    }
    emit menu->aboutToShow();
    const QString pluginID = state.range(0) ? QStringLiteral("org.example.flood") : QStringLiteral("org.example.p25");
    QMenu *submenu = menu->findChild<QMenu *>(pluginID);
    if (!submenu) {
        state.SkipWithError("no submenu");
        return;
    }
    for (auto _ : state)
        openAndTime(state, *submenu, QPoint(300, 100));
    state.counters["commands"] = double(submenu->actions().size());
}
BENCHMARK(BM_PluginSubmenuOpen)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
