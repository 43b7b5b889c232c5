// The folder tree: expanding a folder of 10,000 files until its rows are drawn, and opening
// the whole of /usr/include level by level (about 1,000 folders), reporting the longest time
// the main thread was held by any one turn of the event loop.

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Folders/FileTreeEntry.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Workspace/Workspace.h"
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

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

// The main thread's own processor time, in ms: on a busy machine the wall clock also counts the
// time other programs held the processor.
double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// 10,000 files of mixed kinds, a tenth without an extension (settled in the background).
const QString &wideFolder()
{
    static const QString path = [] {
        const QString folder = BenchCorpus::privateHome().path() + QStringLiteral("/wide");
        QDir().mkpath(folder);
        for (int index = 0; index < 10000; ++index) {
            const QString name = index % 10 == 0 ? QStringLiteral("file%1").arg(index) : QStringLiteral("file%1.txt").arg(index);
            QFile file(folder + u'/' + name);
            if (file.open(QIODevice::WriteOnly))
                file.write("x\n");
        }
        return folder;
    }();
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

    // Runs the event loop until nothing is left to do; the longest single turn, in ms.
    // Runs the event loop until nothing is left to do; the longest single turn in processor
    // time of the main thread, in ms.
    double settle()
    {
        double longest = 0;
        for (int turn = 0; turn < 20; ++turn) {
            const double start = threadMs();
            QCoreApplication::processEvents();
            longest = std::max(longest, threadMs() - start);
        }
        return longest;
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
        // The rows appear with the next turn; drawing them is part of showing them.
        QCoreApplication::processEvents();
        window.tree->viewport()->repaint();
        longest = std::max(longest, timer.nsecsElapsed() / 1e6);
        longestCpu = std::max(longestCpu, threadMs() - start);
        totalCpu += threadMs() - start;
        if (window.tree->model()->rowCount(window.tree->model()->index(0, 0)) != 10000)
            state.SkipWithError("the rows did not show");
        state.PauseTiming();
        window.settle();
        state.ResumeTiming();
    }
    state.counters["shown_ms_max"] = longest;
    state.counters["shown_cpu_ms_max"] = longestCpu;
    state.counters["shown_cpu_ms_mean"] = totalCpu / double(state.iterations());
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
