// The folder tree: expanding a folder of 10,000 and of 100,000 files until its rows are drawn,
// another program adding 10,000 files to the large one, renaming one file in it and moving one
// to the Trash, and opening the whole of /usr/include level by level (about 1,000 folders),
// reporting the longest time the main thread was held by any one turn of the event loop.

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Folders/FileTreeEntry.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/ThreadClock.h"
#include "Platform/UserDefaults.h"
#include "Views/Sidebar/FolderTreeModel.h"
#include "Views/Sidebar/FolderTreeView.h"

#include "BenchCorpus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The main thread's own processor time, in ms: on a busy machine the wall clock also counts the
// time other programs held the processor.
double threadMs()
{
    return std::chrono::duration<double, std::milli>(ThreadClock::now().time_since_epoch()).count();
}

// `count` files of mixed kinds in `name`, a tenth without an extension (settled in the
// background).
QString folderOfFiles(const QString &name, int count)
{
    const QString folder = BenchCorpus::privateHome().path() + u'/' + name;
    QDir().mkpath(folder);
    for (int index = 0; index < count; ++index) {
        const QString file = index % 10 == 0 ? QStringLiteral("file%1").arg(index) : QStringLiteral("file%1.txt").arg(index);
        QFile item(folder + u'/' + file);
        if (item.open(QIODevice::WriteOnly))
            item.write("x\n");
    }
    return folder;
}

const QString &wideFolder()
{
    static const QString path = folderOfFiles(QStringLiteral("wide"), 10000);
    return path;
}

const QString &hugeFolder()
{
    static const QString path = folderOfFiles(QStringLiteral("huge"), 100000);
    return path;
}

struct Window {
    explicit Window(const QString &root)
        : bookmarks(UserDefaults::standard(), QStringLiteral("securityScopedBookmarks")),
          workspace(UserDefaults::standard(), std::nullopt,
                    std::make_unique<SessionSnapshotStore>(BenchCorpus::privateHome().path() + QStringLiteral("/backups")), bookmarks, library,
                    WindowScope::main())
    {
        workspace.folders().setFolderRoot(QUrl::fromLocalFile(root));
        tree = std::make_unique<FolderTreeView>(workspace);
        tree->resize(300, 800);
        tree->show();
        QCoreApplication::processEvents();
    }

    // Runs the event loop until the tree has taken in every listing and a few turns more;
    // the longest single turn in processor time of the main thread, in ms.
    double settle()
    {
        double longest = 0;
        for (int quiet = 0; quiet < 20;) {
            const double start = threadMs();
            QCoreApplication::processEvents();
            longest = std::max(longest, threadMs() - start);
            if (tree->folderModel().isListing()) {
                quiet = 0;
                QThread::usleep(200);
            } else {
                ++quiet;
            }
        }
        return longest;
    }

    // The same, with the longest turn by the wall clock too; and how long the first rows of
    // `folder` took to show, and all of them.
    struct Turns {
        double longestCpuMs = 0;
        double longestWallMs = 0;
        double firstRowsMs = -1;
        double allRowsMs = 0;
    };
    Turns settleTimed(const QModelIndex &folder = {})
    {
        Turns turns;
        QElapsedTimer clock;
        clock.start();
        for (int quiet = 0; quiet < 20;) {
            const double cpu = threadMs();
            const qint64 wall = clock.nsecsElapsed();
            QCoreApplication::processEvents();
            turns.longestCpuMs = std::max(turns.longestCpuMs, threadMs() - cpu);
            turns.longestWallMs = std::max(turns.longestWallMs, (clock.nsecsElapsed() - wall) / 1e6);
            if (folder.isValid() && turns.firstRowsMs < 0 && tree->model()->rowCount(folder) > 0)
                turns.firstRowsMs = clock.nsecsElapsed() / 1e6;
            if (tree->folderModel().isListing()) {
                quiet = 0;
                turns.allRowsMs = clock.nsecsElapsed() / 1e6;
                QThread::usleep(200);
            } else {
                ++quiet;
            }
        }
        return turns;
    }

    BookmarkLibrary library;
    BookmarkStore bookmarks;
    Workspace workspace;
    std::unique_ptr<FolderTreeView> tree;
};

void BM_ExpandFolderOf10000Files(benchmark::State &state)
{
    const QString folder = wideFolder();
    double longest = 0;
    double longestCpu = 0;
    double totalCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Window window(folder);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const double start = threadMs();
        window.workspace.folders().setFolderExpanded(QUrl::fromLocalFile(folder).path(), true);
        // The rows come from a worker a run at a time; drawing them is part of showing them.
        const Window::Turns turns = window.settleTimed();
        window.tree->viewport()->repaint();
        longest = std::max(longest, turns.longestWallMs);
        longestCpu = std::max(longestCpu, turns.longestCpuMs);
        totalCpu += threadMs() - start;
        if (window.tree->model()->rowCount(window.tree->model()->index(0, 0)) != 10000)
            state.SkipWithError("the rows did not show");
        state.PauseTiming();
        window.settle();
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = longest;
    state.counters["longest_turn_cpu_ms"] = longestCpu;
    state.counters["main_thread_cpu_ms_mean"] = totalCpu / double(state.iterations());
}
BENCHMARK(BM_ExpandFolderOf10000Files)->Unit(benchmark::kMillisecond)->Iterations(5);

// The listing alone, without the view: read, classify by name and sort.
void BM_ListFolderOf10000Files(benchmark::State &state)
{
    const QUrl folder = QUrl::fromLocalFile(wideFolder());
    for (auto _ : state)
        benchmark::DoNotOptimize(FileTreeEntry::rows(folder, {}));
}
BENCHMARK(BM_ListFolderOf10000Files)->Unit(benchmark::kMillisecond);

// The large folder open in a shown tree: its root, expanded, with every row taken in.
struct OpenHugeFolder : Window {
    OpenHugeFolder() : Window(hugeFolder())
    {
        workspace.folders().setFolderExpanded(QUrl::fromLocalFile(hugeFolder()).path(), true);
        settle();
    }
    QModelIndex root() const { return tree->model()->index(0, 0); }
};

void reportTurns(benchmark::State &state, const std::vector<Window::Turns> &runs)
{
    double cpu = 0;
    double wall = 0;
    double first = 0;
    double all = 0;
    for (const Window::Turns &turns : runs) {
        cpu = std::max(cpu, turns.longestCpuMs);
        wall = std::max(wall, turns.longestWallMs);
        first = std::max(first, turns.firstRowsMs);
        all = std::max(all, turns.allRowsMs);
    }
    state.counters["longest_turn_cpu_ms"] = cpu;
    state.counters["longest_turn_ms"] = wall;
    if (first > 0)
        state.counters["first_rows_ms"] = first;
    state.counters["all_in_ms"] = all;
}

void BM_ExpandFolderOf100000Files(benchmark::State &state)
{
    const QString folder = hugeFolder();
    std::vector<Window::Turns> runs;
    for (auto _ : state) {
        state.PauseTiming();
        Window window(folder);
        state.ResumeTiming();
        window.workspace.folders().setFolderExpanded(QUrl::fromLocalFile(folder).path(), true);
        runs.push_back(window.settleTimed(window.tree->model()->index(0, 0)));
        if (window.tree->model()->rowCount(window.tree->model()->index(0, 0)) != 100000)
            state.SkipWithError("the rows did not show");
    }
    reportTurns(state, runs);
}
BENCHMARK(BM_ExpandFolderOf100000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

// Another program adds 10,000 files; the watcher's delivery lists the open folders again.
void BM_OutsideAddsToFolderOf100000Files(benchmark::State &state)
{
    OpenHugeFolder window;
    std::vector<Window::Turns> runs;
    for (auto _ : state) {
        state.PauseTiming();
        for (int index = 0; index < 10000; ++index)
            QFile(hugeFolder() + QStringLiteral("/added%1.txt").arg(index)).open(QIODevice::WriteOnly);
        state.ResumeTiming();
        window.workspace.folders().refreshFolderTree();
        runs.push_back(window.settleTimed());
        if (window.tree->model()->rowCount(window.root()) != 110000)
            state.SkipWithError("the added rows did not show");
        state.PauseTiming();
        for (int index = 0; index < 10000; ++index)
            QFile::remove(hugeFolder() + QStringLiteral("/added%1.txt").arg(index));
        window.workspace.folders().refreshFolderTree();
        window.settle();
        state.ResumeTiming();
    }
    reportTurns(state, runs);
}
BENCHMARK(BM_OutsideAddsToFolderOf100000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

// The rename itself runs as one turn (the prompt's answer); the tree follows in later ones.
void BM_RenameOneFileInFolderOf100000Files(benchmark::State &state)
{
    OpenHugeFolder window;
    std::vector<Window::Turns> runs;
    const QUrl original = QUrl::fromLocalFile(hugeFolder() + QStringLiteral("/file5.txt"));
    const QUrl renamed = QUrl::fromLocalFile(hugeFolder() + QStringLiteral("/renamed.txt"));
    for (auto _ : state) {
        const double cpu = threadMs();
        if (!window.workspace.renameSidebarItem(original, QStringLiteral("renamed.txt")))
            state.SkipWithError("the rename failed");
        const double call = threadMs() - cpu;
        Window::Turns turns = window.settleTimed();
        turns.longestCpuMs = std::max(turns.longestCpuMs, call);
        runs.push_back(turns);
        state.PauseTiming();
        if (!window.workspace.renameSidebarItem(renamed, QStringLiteral("file5.txt")))
            state.SkipWithError("the rename back failed");
        window.settle();
        state.ResumeTiming();
    }
    reportTurns(state, runs);
}
BENCHMARK(BM_RenameOneFileInFolderOf100000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TrashOneFileInFolderOf100000Files(benchmark::State &state)
{
    OpenHugeFolder window;
    std::vector<Window::Turns> runs;
    int round = 0;
    for (auto _ : state) {
        const QString path = hugeFolder() + QStringLiteral("/file%1.txt").arg(11 + round++);
        const double cpu = threadMs();
        if (!window.workspace.moveSidebarItemToTrash(QUrl::fromLocalFile(path)))
            state.SkipWithError("the trash failed");
        const double call = threadMs() - cpu;
        Window::Turns turns = window.settleTimed();
        turns.longestCpuMs = std::max(turns.longestCpuMs, call);
        runs.push_back(turns);
        state.PauseTiming();
        QFile(path).open(QIODevice::WriteOnly);
        window.workspace.folders().refreshFolderTree();
        window.settle();
        state.ResumeTiming();
    }
    reportTurns(state, runs);
}
BENCHMARK(BM_TrashOneFileInFolderOf100000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the view itself spends laying out the open large folder again, which it does after any
// insertion or removal of rows in it: the floor of a turn that takes in a change there.
void BM_ViewLayoutOfFolderOf100000Files(benchmark::State &state)
{
    OpenHugeFolder window;
    for (auto _ : state)
        window.tree->doItemsLayout();
}
BENCHMARK(BM_ViewLayoutOfFolderOf100000Files)->Unit(benchmark::kMillisecond);

void BM_ExpandUsrIncludeLevelByLevel(benchmark::State &state)
{
    const QString root = QStringLiteral("/usr/include");
    if (!QFileInfo(root).isDir()) {
        state.SkipWithError("no /usr/include");
        return;
    }
    double longestTurn = 0;
    double longestWall = 0;
    int folders = 0;
    for (auto _ : state) {
        Window window(root);
        FolderTreeModel &model = window.tree->folderModel();
        QList<QModelIndex> level{model.index(0, 0)};
        folders = 0;
        while (!level.isEmpty()) {
            QList<QModelIndex> next;
            for (const QModelIndex &index : std::as_const(level)) {
                QElapsedTimer timer;
                timer.start();
                const double start = threadMs();
                window.workspace.folders().setFolderExpanded(index.data(FolderTreeModel::PathRole).toString(), true);
                QCoreApplication::processEvents();
                longestTurn = std::max(longestTurn, threadMs() - start);
                longestWall = std::max(longestWall, timer.nsecsElapsed() / 1e6);
                ++folders;
            }
            longestTurn = std::max(longestTurn, window.settle());
            for (const QModelIndex &index : std::as_const(level))
                for (int row = 0; row < model.rowCount(index); ++row)
                    if (const QModelIndex child = model.index(row, 0, index); child.data(FolderTreeModel::IsDirectoryRole).toBool())
                        next << child;
            level = next;
        }
    }
    state.counters["folders"] = folders;
    state.counters["longest_turn_cpu_ms"] = longestTurn;
    state.counters["longest_turn_wall_ms"] = longestWall;
}
BENCHMARK(BM_ExpandUsrIncludeLevelByLevel)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
