// The backup pass of a window with ten dirty 1 MB files, as the main thread pays for it:
// deciding what each buffer needs, handing the work to the writer and encoding the manifest.
// The writing itself runs on the writer and is waited for outside the measured time. Two
// cases: the first pass after a launch, which hands over a copy of every text whole, and the
// steady pass after one keystroke in each document, which appends it to the document's
// journal. Most of the first pass is the first touch of the copies' fresh memory, which costs
// far more on some virtual machines than on hardware: `freshMemoryFloor` measures that touch
// alone, for the same 20 MB, so a reader can tell the machine's share from the code's.

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/DocumentOrigin.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Session/WindowSession.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/UserDefaults.h"

#include "BenchCorpus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int documentCount = 10;
constexpr qsizetype documentUnits = 1024 * 1024;

// Settings and backups in a folder of the run's own, never the user's.
QTemporaryDir &sandbox()
{
    static QTemporaryDir folder = [] {
        QTemporaryDir made;
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(variable, made.path().toLocal8Bit());
        return made;
    }();
    return folder;
}

struct Window {
    Window()
    {
        const QString folder = sandbox().path();
        defaults = std::make_unique<UserDefaults>(QStringLiteral("com.halvenor.bench-session"));
        bookmarks = std::make_unique<BookmarkStore>(*defaults, QStringLiteral("securityScopedBookmarks"));
        workspace = std::make_unique<Workspace>(*defaults, std::nullopt,
                                                std::make_unique<SessionSnapshotStore>(folder + QStringLiteral("/backups")),
                                                *bookmarks, library, WindowScope::main());
        workspace->hasSettledSession = true;
        const QByteArray bytes = BenchCorpus::largeSource().left(documentUnits).toUtf8();
        QList<EditorDocument *> documents;
        EditorGroup pane = workspace->groups().first();
        for (int index = 0; index < documentCount; ++index) {
            const QString path = folder + QStringLiteral("/file%1.cpp").arg(index);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
                qFatal("Cannot write %s", qPrintable(path));
            file.close();
            EditorDocument *document = EditorDocument::open(QUrl::fromLocalFile(path), QUuid::createUuid())->release();
            documents << document;
            pane.documentIDs << document->id();
        }
        pane.selectedID = documents.first()->id();
        workspace->setDocuments(documents);
        workspace->setGroups({pane});
        typeEverywhere();
    }

    void typeEverywhere()
    {
        for (EditorDocument *document : workspace->documents())
        {
            (void)document->textStorage().replaceCharacters({document->textStorage().length() / 2, 0}, QStringLiteral("x"));
            document->refreshDirtyState();
        }
    }

    // One pass, timed on the main thread only; then everything it queued is let through.
    double pass()
    {
        QElapsedTimer timer;
        timer.start();
        workspace->backUpSession();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        // A long text's full write ends on the main loop once its worker is done.
        SessionSnapshotStore &snapshots = workspace->session().snapshots();
        while (snapshots.isCapturing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        snapshots.waitForWrites();
        QCoreApplication::processEvents();
        return seconds;
    }

    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    std::unique_ptr<Workspace> workspace;
};

void firstBackupPass(benchmark::State &state)
{
    for (auto _ : state) {
        Window window;
        state.SetIterationTime(window.pass());
    }
    state.counters["documents"] = documentCount;
}
BENCHMARK(firstBackupPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void steadyBackupPass(benchmark::State &state)
{
    Window window;
    window.pass();
    for (auto _ : state) {
        window.typeEverywhere();
        state.SetIterationTime(window.pass());
    }
    state.counters["documents"] = documentCount;
}
BENCHMARK(steadyBackupPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void freshMemoryFloor(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<QString> copies;
        QElapsedTimer timer;
        timer.start();
        for (int index = 0; index < documentCount; ++index)
            copies.emplace_back(documentUnits, u' ');
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(freshMemoryFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
