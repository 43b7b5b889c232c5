// The first backup of a large unsaved text: the 25 MB corpus in one document, one character
// typed in its middle (so the text lies on both sides of the gap), backed up by a store that
// has never seen it. `mainThread` is what the caller of backUp waits for; `whole` runs until
// the writer has put the text on the disk, and counts the CPU of every thread of the process
// meanwhile. Each iteration starts over in a folder of its own, so each is a full write; the
// first iteration of the program also pays for whatever memory it touches first, and is
// reported on its own ("first_ms", "first_cpu_ms").

#include "Core/Documents/DocumentOrigin.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Session/SessionSnapshotStore.h"

#include "BenchCorpus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <utility>

namespace {

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::unique_ptr<EditorDocument> dirtyLargeDocument()
{
    auto document = std::make_unique<EditorDocument>(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable());
    document->textStorage().setString(BenchCorpus::largeSource());
    (void)document->textStorage().replaceCharacters({document->textStorage().length() / 2, 0}, QStringLiteral("x"));
    return document;
}

// A long text is written by a worker that ends on the main loop; the writer names its file.
void waitUntilWritten(SessionSnapshotStore &store)
{
    while (store.isCapturing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    store.waitForWrites();
}

void firstBackup(benchmark::State &state, bool waitForWriter)
{
    BenchCorpus::privateHome();
    const auto document = dirtyLargeDocument();
    double cpu = 0;
    bool first = true;
    for (auto _ : state) {
        QTemporaryDir folder;
        SessionSnapshotStore store(folder.path());
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        store.backUp(*document);
        if (waitForWriter)
            waitUntilWritten(store);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const double used = processCpuSeconds() - cpuBefore;
        state.SetIterationTime(seconds);
        waitUntilWritten(store);
        if (std::exchange(first, false)) {
            state.counters["first_ms"] = seconds * 1e3;
            if (waitForWriter)
                state.counters["first_cpu_ms"] = used * 1e3;
        }
        cpu += used;
    }
    if (waitForWriter)
        state.counters["cpu_ms"] = cpu * 1e3 / double(state.iterations());
}

void mainThread(benchmark::State &state)
{
    firstBackup(state, false);
}
BENCHMARK(mainThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void whole(benchmark::State &state)
{
    firstBackup(state, true);
}
BENCHMARK(whole)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
