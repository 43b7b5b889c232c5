// Folder watching: setting up the watches of a tree of 10,000 files in 1,000 folders (the time
// from `watch` until every folder is watched), and how long after a file is made the change
// reaches the main thread with a window's coalescer times (0.5 s quiet). Reading workspace
// files: a 1 MB ".code-workspace" file read whole (bytes, JSON5, folders), and its JSON5 alone.

#include "Core/Folders/FolderWatcher.h"
#include "Core/Folders/WorkspaceFileFormat.h"
#include "Platform/Json5.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

constexpr int topFolders = 100;
constexpr int foldersInEach = 9;
constexpr int filesPerFolder = 10;

// 100 folders of 9 folders each: 1,000 folders below the root, 10 files in each.
const QString &tree()
{
    // Declared before `path` because the lambda below writes into it. As a static it lives until
    // the program exits, when the whole tree is deleted, so both watch benchmarks share one tree.
    static QTemporaryDir root;
    static const QString path = [] {
        const auto fill = [](const QString &folder) {
            QDir().mkpath(folder);
            for (int file = 0; file < filesPerFolder; ++file) {
                QFile out(folder + QStringLiteral("/file%1.txt").arg(file));
                if (out.open(QIODevice::WriteOnly))
                    out.write("x");
            }
        };
        for (int top = 0; top < topFolders; ++top) {
            const QString folder = root.path() + QStringLiteral("/dir%1").arg(top);
            fill(folder);
            for (int inner = 0; inner < foldersInEach; ++inner)
                fill(folder + QStringLiteral("/sub%1").arg(inner));
        }
        return root.path();
    }();
    return path;
}

// The tree is made before the loop. Each iteration starts from a fresh watcher, whose constructor
// and destructor both fall outside the measured span.
void BM_WatchSetupOf1000Folders(benchmark::State &state)
{
    const QString root = tree();
    qsizetype watches = 0;
    for (auto _ : state) {
        FolderWatcher watcher(FolderChangeCoalescer::forWorkspace(), [](FolderChange) {});
        QElapsedTimer timer;
        timer.start();
        watcher.watch({QUrl::fromLocalFile(root)});
        if (!watcher.waitUntilWatching(30s))
            state.SkipWithError("the watches were not set up in 30 s");
        // The library wants seconds: 250,000,000 ns is passed as 0.25 and shown as 250 ms.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        watches = watcher.watchCount();
    }
    state.counters["watches"] = double(watches);
    // Worked out, not counted on disk: (100 + 100 × 9) × 10 = 10,000. Files added by the next
    // benchmark are not included.
    state.counters["files"] = double((topFolders + topFolders * foldersInEach) * filesPerFolder);
}
BENCHMARK(BM_WatchSetupOf1000Folders)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ChangeDeliveredAfterTheQuietPeriod(benchmark::State &state)
{
    const QString root = tree();
    // Declared before the watcher, whose callback holds a reference to it, so that it is destroyed
    // after the watcher.
    bool delivered = false;
    FolderWatcher watcher(FolderChangeCoalescer::forWorkspace(), [&delivered](FolderChange) { delivered = true; });
    watcher.watch({QUrl::fromLocalFile(root)});
    watcher.waitUntilWatching(30s);
    int made = 0;
    for (auto _ : state) {
        // Cleared before the file is made; a value left from the last iteration would end the wait
        // at once.
        delivered = false;
        QElapsedTimer timer;
        timer.start();
        // The counter gives each iteration a new name (new0.txt, new1.txt), so a file is created
        // each time instead of an existing one being rewritten.
        QFile out(root + QStringLiteral("/dir7/sub3/new%1.txt").arg(made++));
        if (out.open(QIODevice::WriteOnly))
            out.write("x");
        // Closing flushes the buffered byte, so the write is finished before the wait begins.
        out.close();
        // The loop pumps events itself because no event loop is running here. A change that never
        // arrives ends the wait after 10 s and is recorded as about 10,000 ms.
        while (!delivered && timer.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Past the minimum interval, so the next change is not held back by this one.
        QElapsedTimer pause;
        pause.start();
        // Runs after the time is set, so it is not in the result. Events are still handled, which
        // lets late deliveries land before the flag is cleared.
        while (pause.elapsed() < 1600)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}
BENCHMARK(BM_ChangeDeliveredAfterTheQuietPeriod)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A workspace of 8 folders whose settings fill a megabyte: exclusion tables and the sort of
// settings people keep, with comments and trailing commas.
const QString &workspaceFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        QByteArray text = "// A large workspace\n{\n  \"folders\": [\n";
        for (int i = 0; i < 8; ++i) {
            // The listed paths are relative, so the folders are made beside the workspace file.
            QDir().mkpath(folder.path() + QStringLiteral("/project%1").arg(i));
            text += QStringLiteral("    { \"path\": \"project%1\", \"name\": \"Project %1\" },\n").arg(i).toUtf8();
        }
        text += "  ],\n  \"settings\": {\n    \"files.exclude\": {\n";
        // Every third entry is false: 0, 3, 6 and so on.
        for (int i = 0; text.size() < 400'000; ++i)
            text += QStringLiteral("      \"**/generated/part-%1/**\": %2, // made by the build\n").arg(i).arg(i % 3 ? "true" : "false").toUtf8();
        text += "    },\n    /* per-language settings */\n";
        // The limit counts the text already there, so these entries add about 600,000 bytes. Tab
        // sizes run from 1 to 8 and start again: lang7 gets 8, lang8 gets 1. `arg` leaves the `%^`
        // in the separators alone, since no digit follows the percent sign.
        for (int i = 0; text.size() < 1'000'000; ++i)
            text += QStringLiteral("    \"[lang%1]\": { \"editor.tabSize\": %2, 'editor.rulers': [80, 120,], "
                                   "\"files.encoding\": \"utf8\", \"editor.wordSeparators\": \"`~!@#$%^&*()-=+[{]}\\\\|;:'\\\",.<>/?\" },\n")
                        .arg(i).arg(i % 8 + 1).toUtf8();
        text += "  },\n}\n";
        const QString file = folder.filePath(QStringLiteral("large.code-workspace"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(text);
        return file;
    }();
    return path;
}

void BM_ReadA1MBWorkspaceFile(benchmark::State &state)
{
    const QUrl file = QUrl::fromLocalFile(workspaceFile());
    qsizetype folders = 0;
    for (auto _ : state) {
        const auto opened = WorkspaceFileFormat::read(file);
        if (!opened)
            state.SkipWithError(opened.error().message.toUtf8().constData());
        else
            folders = opened->folders.size();
    }
    state.counters["bytes"] = double(QFileInfo(workspaceFile()).size());
    // Should show 8, the number of folders written into the file.
    state.counters["folders"] = double(folders);
}
BENCHMARK(BM_ReadA1MBWorkspaceFile)->Unit(benchmark::kMillisecond);

void BM_ParseA1MBWorkspaceFileAsJson5(benchmark::State &state)
{
    QFile in(workspaceFile());
    in.open(QIODevice::ReadOnly);
    // Read once before the loop, so disk time stays out of the parse figure.
    const QByteArray bytes = in.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(Json5::parse(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseA1MBWorkspaceFileAsJson5)->Unit(benchmark::kMillisecond);

} // namespace
