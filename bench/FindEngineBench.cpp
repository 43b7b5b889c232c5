// Counting matches in a 25 MB document the way "Count" does (the engine's match list, capped
// at 100,000), for a literal and a simple expression, each beside ripgrep counting the same
// on the same text written to a file. Every engine figure carries its ratio to ripgrep
// (x_rg: the engine's time over ripgrep's fastest of five runs, process start included) and
// both counts; ripgrep missing leaves the ratio out.
// Replacing 100,000 matches gives the cost of the text Replace All installs.

#include "BenchCorpus.h"
#include "Core/Find/FindEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

struct Search {
    QString query;
    FindOptions options;
    // ripgrep's arguments for the same search.
    QStringList rgArguments;
};

const Search literal{QStringLiteral("cache.contains"), FindOptions{}, {QStringLiteral("-i"), QStringLiteral("-F")}};
const Search literalMatchingCase{QStringLiteral("cache.contains"), FindOptions{true, false, false, false, false},
                                 {QStringLiteral("-F")}};
const Search expression{QStringLiteral("value_\\d+"), FindOptions{false, false, true, false, false},
                        {QStringLiteral("-i")}};

// The corpus as a UTF-8 file, written once per program.
QString corpusFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("corpus.txt"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(BenchCorpus::largeSource().toUtf8()) < 0)
            return QString();
        return file;
    }();
    return path;
}

struct RgRun {
    double milliseconds = 0;
    qsizetype count = -1;
};

// ripgrep's count of `search` in the corpus file, timed as the fastest of five runs.
RgRun ripgrep(const Search &search)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("rg"));
    const QString file = corpusFile();
    if (program.isEmpty() || file.isEmpty())
        return {};
    RgRun best{1e12, -1};
    for (int run = 0; run < 5; ++run) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(program, QStringList(search.rgArguments)
                                   << QStringLiteral("--count-matches") << QStringLiteral("--no-filename")
                                   << QStringLiteral("-e") << search.query << file);
        if (!process.waitForFinished(60000))
            return {};
        best.milliseconds = std::min(best.milliseconds, double(timer.nsecsElapsed()) / 1e6);
        best.count = process.readAllStandardOutput().trimmed().toLongLong();
    }
    return best;
}

void count(benchmark::State &state, const Search &search)
{
    const QString &text = BenchCorpus::largeSource();
    qsizetype found = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        const FindEngine::RangeList matches = FindEngine::matches(text, search.query, search.options, std::nullopt, 100000);
        if (!matches) {
            state.SkipWithError(matches.error().message.toUtf8().constData());
            return;
        }
        found = matches->size();
        benchmark::DoNotOptimize(found);
    }
    const double milliseconds = double(timer.nsecsElapsed()) / 1e6 / double(state.iterations());
    state.counters["matches"] = double(found);
    const RgRun rg = ripgrep(search);
    if (rg.count < 0)
        return;
    state.counters["rg_matches"] = double(rg.count);
    state.counters["rg_ms"] = rg.milliseconds;
    state.counters["x_rg"] = milliseconds / rg.milliseconds;
}

void replaceAll(benchmark::State &state)
{
    const QString text = BenchCorpus::numberedLines(100000);
    qsizetype replaced = 0;
    for (auto _ : state) {
        const auto result = FindEngine::replaceAll(text, QStringLiteral("\n"), FindOptions{}, std::nullopt,
                                                   QStringLiteral(";\n"));
        replaced = result ? result->count : -1;
        benchmark::DoNotOptimize(replaced);
    }
    state.counters["replaced"] = double(replaced);
}

} // namespace

BENCHMARK_CAPTURE(count, literal, literal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(count, literalMatchingCase, literalMatchingCase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(count, expression, expression)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(replaceAll)->Unit(benchmark::kMillisecond)->UseRealTime();
