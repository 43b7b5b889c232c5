// Restoring the saved session of three busy windows (see SavedSession.h) in-process: the
// library's share of a start-up on it, without windows, layout or painting. Each iteration
// makes the three windows' workspaces afresh over the same saved settings and backups, as a
// launch does, and times their `restoreSession` calls together.

#include "Core/Documents/EditorDocument.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Session/WindowSession.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Platform/UserDefaults.h"

#include "SavedSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Settings, backups and files in a folder of the run's own, never the user's; the session is
// written there once per program.
const QString &savedSessionFolder()
{
    static const QString folder = [] {
        static QTemporaryDir made;
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(variable, made.path().toLocal8Bit());
        const QString files = made.filePath(QStringLiteral("files"));
        QDir().mkpath(files);
        WorkspaceRegistry registry(UserDefaults::standard());
        SavedSession::write(registry, files);
        return made.path();
    }();
    return folder;
}

void restoreThreeWindows(benchmark::State &state)
{
    savedSessionFolder();
    for (auto _ : state) {
        WorkspaceRegistry registry(UserDefaults::standard());
        QList<std::shared_ptr<Workspace>> windows;
        for (int index = 0; index < SavedSession::windowCount; ++index)
            windows << registry.makeWorkspace();
        QElapsedTimer timer;
        timer.start();
        for (const std::shared_ptr<Workspace> &window : std::as_const(windows))
            window->restoreSession();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);

        qsizetype restored = 0;
        for (const std::shared_ptr<Workspace> &window : std::as_const(windows)) {
            restored += window->documents().size();
            window->session().snapshots().waitForWrites();
        }
        if (restored != SavedSession::documentCount)
            state.SkipWithError("The session did not come back whole");
        QCoreApplication::processEvents();
    }
    state.counters["documents"] = SavedSession::documentCount;
}
BENCHMARK(restoreThreeWindows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The largest share of that restore: reading the 25 MB file into a document.
void openLargeFile(benchmark::State &state)
{
    const QUrl url = QUrl::fromLocalFile(QDir(savedSessionFolder()).filePath(QStringLiteral("files/") + SavedSession::largeFileName));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto document = EditorDocument::open(url, QUuid::createUuid());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!document)
            state.SkipWithError("The large file did not open");
    }
    state.counters["bytes"] = double(SavedSession::largeFileBytes);
}
BENCHMARK(openLargeFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
