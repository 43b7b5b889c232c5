// A window with 50 open terminals (real login bashes in real pseudo-terminals, split into groups
// of two and three): what each of the controller's operations, and opening the Terminal menu,
// cost the main thread. Then, in the same program, New Terminal (the window's command, as the
// key runs it) to the new bash's first prompt, beside `script -qc 'bash -l -i'` started the same
// way: the least a pty and a login bash take on this machine at this moment.

#include "App/EditorWindowView.h"
#include "App/HalvenorApp.h"
#include "Core/Folders/WindowFolders.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Editor/EditorSession.h"
#include "Platform/UserDefaults.h"
#include "Terminal/TerminalViewEmulator.h"
#include "Views/Terminal/TerminalDrag.h"
#include "Views/Terminal/TerminalListRow.h"
#include "Views/Terminal/TerminalListView.h"

#include "BenchShells.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int terminalCount = 50;
const QByteArray controllerPromptMarker = "halvenor-controller-bench-prompt";

// HOME and the settings in a folder of the run's own, with a bash profile whose prompt sets the
// terminal's title to a marker; prepared before anything reads a setting.
struct ControllerBenchHome {
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/halvenor-controller-bench-XXXXXX")};

    ControllerBenchHome()
    {
        const QByteArray home = QFile::encodeName(folder.path());
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(variable, home);
        qputenv("SHELL", "/bin/bash");
        QFile profile(folder.path() + QStringLiteral("/.bash_profile"));
        if (profile.open(QIODevice::WriteOnly))
            profile.write("PS1='\\[\\e]0;" + controllerPromptMarker + "\\a\\]$ '\n");
        QDir(folder.path()).mkpath(QStringLiteral("project"));
    }
    QUrl project() const { return QUrl::fromLocalFile(folder.path() + QStringLiteral("/project")); }
};

// One editor window of the real program, its menus built, with one workspace folder.
struct ControllerBenchWindow {
    ControllerBenchHome home;
    std::unique_ptr<WorkspaceRegistry> registry;
    std::unique_ptr<HalvenorApp> app;
    EditorWindowView *window = nullptr;

    ControllerBenchWindow()
    {
        TerminalViewEmulator::installAsTerminalEmulators();
        EditorSession::installAsDocumentSessions();
        AppSettings::shared().setShowWelcomeOnLaunch(false);
        registry = std::make_unique<WorkspaceRegistry>(UserDefaults::standard());
        app = std::make_unique<HalvenorApp>(*registry);
        window = app->openEditorWindow();
        QElapsedTimer settling;
        settling.start();
        while (!workspace().hasSettledSession && settling.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // No document: New Terminal then starts one on the only folder.
        workspace().closeAll();
        workspace().folders().setWorkspaceFolders({{home.project(), std::nullopt}});
    }
    Workspace &workspace() const { return window->workspace(); }
    TerminalController &terminals() const { return workspace().terminals(); }

    QMenu *terminalMenu() const
    {
        for (QAction *top : window->menuBar()->actions())
            if (top->text().remove(u'&') == QStringLiteral("Terminal"))
                return top->menu();
        return nullptr;
    }

    // Fifty terminals on the folder, in groups of three, two and one.
    void fill()
    {
        const WorkspaceFolder folder{home.project(), std::nullopt};
        while (terminals().openSessions().size() < terminalCount) {
            const qsizetype count = terminals().openSessions().size();
            if (count % 6 == 1 || count % 6 == 2 || count % 6 == 4)
                terminals().splitTerminal(folder);
            else
                terminals().startFolderTerminal(folder, true);
        }
    }
};

ControllerBenchWindow &benchWindow()
{
    static ControllerBenchWindow *window = [] {
        auto *made = new ControllerBenchWindow;
        made->fill();
        return made;
    }();
    return *window;
}

// Runs `operation` on the window's main thread, the time it took per iteration; the events it
// posted are handled outside the timing, as the next turns of the loop would.
void timeOperation(benchmark::State &state, const std::function<void(ControllerBenchWindow &, int)> &operation)
{
    ControllerBenchWindow &window = benchWindow();
    int round = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        operation(window, round++);
        const auto done = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(done - started).count());
        QCoreApplication::processEvents();
    }
    state.counters["terminals"] = double(window.terminals().openSessions().size());
}

TerminalSession *sessionAt(ControllerBenchWindow &window, int round)
{
    const QList<TerminalSession *> &open = window.terminals().openSessions();
    return open.at(round % open.size());
}

void BM_ControllerResolveSelection(benchmark::State &state)
{
    timeOperation(state, [](ControllerBenchWindow &window, int) { window.terminals().resolveSelection(); });
}
BENCHMARK(BM_ControllerResolveSelection)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_ControllerSelect(benchmark::State &state)
{
    timeOperation(state, [](ControllerBenchWindow &window, int round) {
        window.terminals().select(*sessionAt(window, round * 7));
    });
}
BENCHMARK(BM_ControllerSelect)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_ControllerQueries(benchmark::State &state)
{
    timeOperation(state, [](ControllerBenchWindow &window, int) {
        TerminalController &terminals = window.terminals();
        benchmark::DoNotOptimize(terminals.orderedSessions());
        benchmark::DoNotOptimize(terminals.visibleSessions());
        benchmark::DoNotOptimize(terminals.availableFolders());
        benchmark::DoNotOptimize(terminals.selectedSession());
    });
}
BENCHMARK(BM_ControllerQueries)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_ControllerSeparateAndJoin(benchmark::State &state)
{
    timeOperation(state, [](ControllerBenchWindow &window, int round) {
        TerminalController &terminals = window.terminals();
        TerminalSession *session = sessionAt(window, round * 3 + 1);
        TerminalSession *neighbour = sessionAt(window, round * 3);
        terminals.separate(*session);
        terminals.join(*session, *neighbour);
    });
}
BENCHMARK(BM_ControllerSeparateAndJoin)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_ControllerPlace(benchmark::State &state)
{
    timeOperation(state, [](ControllerBenchWindow &window, int round) {
        window.terminals().place(*sessionAt(window, round * 11), sessionAt(window, round * 5));
    });
}
BENCHMARK(BM_ControllerPlace)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// A new folder terminal, its shell started but not waited for; the oldest closes outside the
// timing, so that 50 stay open.
void BM_ControllerStart(benchmark::State &state)
{
    ControllerBenchWindow &window = benchWindow();
    TerminalController &terminals = window.terminals();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        terminals.startFolderTerminal({window.home.project(), std::nullopt}, true);
        const auto done = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(done - started).count());
        terminals.close(*terminals.openSessions().first(), false);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ControllerStart)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);

// The close of the oldest terminal, its shell ended; a new one starts outside the timing.
void BM_ControllerClose(benchmark::State &state)
{
    ControllerBenchWindow &window = benchWindow();
    TerminalController &terminals = window.terminals();
    for (auto _ : state) {
        terminals.startFolderTerminal({window.home.project(), std::nullopt}, true);
        QCoreApplication::processEvents();
        const auto started = std::chrono::steady_clock::now();
        terminals.close(*terminals.openSessions().first(), false);
        const auto done = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(done - started).count());
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ControllerClose)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);

// What opening the menu costs: every title, checkmark and enabled rule asked afresh.
void BM_TerminalMenuRebuild(benchmark::State &state)
{
    QMenu *menu = benchWindow().terminalMenu();
    if (!menu) {
        state.SkipWithError("no Terminal menu");
        return;
    }
    timeOperation(state, [menu](ControllerBenchWindow &, int) {
        emit menu->aboutToShow();
        emit menu->aboutToHide();
    });
}
BENCHMARK(BM_TerminalMenuRebuild)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The terminal list with 50 rows: a terminal dragged onto another group's row, to the list
// following the new groups (the drop's main-thread time; the whole list's repaint after it is
// "paint_us"), and a renamed terminal's row with the list drawn again.
struct ListBench {
    TerminalListView list{benchWindow().workspace()};
    ListBench()
    {
        list.resize(240, 1200);
        list.show();
        QCoreApplication::processEvents();
    }
};

void BM_TerminalListRegroup(benchmark::State &state)
{
    ControllerBenchWindow &window = benchWindow();
    ListBench bench;
    int round = 0;
    double paint = 0;
    for (auto _ : state) {
        const QList<TerminalListRow *> rows = bench.list.rows();
        TerminalListRow *target = rows.at((round * 7 + 3) % rows.size());
        TerminalSession *dragged = sessionAt(window, round * 13);
        ++round;
        const auto started = std::chrono::steady_clock::now();
        target->dropStrings({TerminalDrag::payload(*dragged)});
        // The list follows on the next turn; its layout is placed before it paints.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const auto regrouped = std::chrono::steady_clock::now();
        bench.list.repaint();
        const auto painted = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(regrouped - started).count());
        paint += std::chrono::duration<double>(painted - regrouped).count();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = double(bench.list.rows().size());
    state.counters["paint_us"] = paint * 1e6 / double(state.iterations());
}
BENCHMARK(BM_TerminalListRegroup)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_TerminalListTitleChange(benchmark::State &state)
{
    ControllerBenchWindow &window = benchWindow();
    ListBench bench;
    int round = 0;
    for (auto _ : state) {
        TerminalSession *renamed = sessionAt(window, round * 11);
        const QString name = QStringLiteral("renamed %1").arg(round++);
        const auto started = std::chrono::steady_clock::now();
        renamed->setName(name);
        bench.list.repaint();
        const auto done = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(done - started).count());
    }
}
BENCHMARK(BM_TerminalListTitleChange)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

bool waitForMarkerTitle(TerminalSession &session)
{
    if (session.title() == QString::fromLatin1(controllerPromptMarker))
        return true;
    QEventLoop loop;
    QObject::connect(&session, &TerminalSession::titleChanged, &loop, [&loop](const QString &title) {
        if (title == QString::fromLatin1(controllerPromptMarker))
            loop.quit();
    });
    QTimer::singleShot(30'000, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 0;
}

// The window's New Terminal with one folder and no document: a folder terminal, to its prompt.
void BM_NewTerminalToFirstPrompt(benchmark::State &state)
{
    ControllerBenchWindow &window = benchWindow();
    Workspace &workspace = window.workspace();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        workspace.newTerminal();
        TerminalSession *session = window.terminals().selectedSession();
        if (!session || !waitForMarkerTitle(*session)) {
            state.SkipWithError("no prompt in the new terminal");
            break;
        }
        const auto prompted = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(prompted - started).count());
        window.terminals().close(*session, false);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}
BENCHMARK(BM_NewTerminalToFirstPrompt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ScriptBashToFirstPrompt(benchmark::State &state)
{
    ControllerBenchWindow &window = benchWindow();
    const QByteArrayList variables = TerminalSession::childEnvironment(TerminalSession::processEnvironment(), std::nullopt,
                                                                       std::nullopt, QUuid::createUuid());
    const std::vector<QByteArray> environment(variables.begin(), variables.end());
    const QByteArray folder = QFile::encodeName(window.home.project().toLocalFile());
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        if (!BenchShells::scriptToPrompt(environment, folder, controllerPromptMarker)) {
            state.SkipWithError("script showed no prompt");
            break;
        }
        const auto prompted = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(prompted - started).count());
    }
}
BENCHMARK(BM_ScriptBashToFirstPrompt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
