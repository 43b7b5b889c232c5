// The folder tree: expanding a folder of 10,000 files until its rows are drawn, and opening
// the whole of /usr/include level by level (about 1,000 folders), reporting the longest time
// the main thread was held by any one turn of the event loop.

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/UserDefaults.h"
#include "Views/Sidebar/FolderTreeModel.h"
#include "Views/Sidebar/FolderTreeView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

// A home of the program's own, made before anything reads a setting.
QTemporaryDir &home()
{
    static QTemporaryDir folder;
    static const bool redirected = [] {
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(variable, QFile::encodeName(folder.path() + QLatin1Char('/') + QString::fromLatin1(variable)));
        UserDefaults::resetForTesting();
        return true;
    }();
    Q_UNUSED(redirected);
    return folder;
}

// 10,000 files of mixed kinds, a tenth without an extension (settled in the background).
const QString &wideFolder()
{
    static const QString path = [] {
        const QString folder = home().path() + QStringLiteral("/wide");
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
                    std::make_unique<SessionSnapshotStore>(home().path() + QStringLiteral("/backups")), bookmarks, library,
                    WindowScope::main())
    {
        workspace.setFolderRoot(QUrl::fromLocalFile(root));
        tree = std::make_unique<FolderTreeView>(workspace);
        tree->resize(300, 800);
        tree->show();
        QCoreApplication::processEvents();
    }

    // Runs the event loop until nothing is left to do; the longest single turn, in ms.
    double settle()
    {
        double longest = 0;
        for (int turn = 0; turn < 20; ++turn) {
            QElapsedTimer timer;
            timer.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, timer.nsecsElapsed() / 1e6);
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
    for (auto _ : state) {
        state.PauseTiming();
        Window window(folder);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        window.workspace.setFolderExpanded(QUrl::fromLocalFile(folder).path(), true);
        // The rows appear with the next turn; drawing them is part of showing them.
        QCoreApplication::processEvents();
        window.tree->viewport()->repaint();
        longest = std::max(longest, timer.nsecsElapsed() / 1e6);
        if (window.tree->model()->rowCount(window.tree->model()->index(0, 0)) != 10000)
            state.SkipWithError("the rows did not show");
        state.PauseTiming();
        window.settle();
        state.ResumeTiming();
    }
    state.counters["shown_ms_max"] = longest;
}
BENCHMARK(BM_ExpandFolderOf10000Files)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExpandUsrIncludeLevelByLevel(benchmark::State &state)
{
    const QString root = QStringLiteral("/usr/include");
    if (!QFileInfo(root).isDir()) {
        state.SkipWithError("no /usr/include");
        return;
    }
    double longestTurn = 0;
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
                window.workspace.setFolderExpanded(index.data(FolderTreeModel::PathRole).toString(), true);
                QCoreApplication::processEvents();
                longestTurn = std::max(longestTurn, timer.nsecsElapsed() / 1e6);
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
    state.counters["longest_turn_ms"] = longestTurn;
}
BENCHMARK(BM_ExpandUsrIncludeLevelByLevel)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
