// Writing the diff of two texts in memory with 3 lines of context, beside GNU `diff -u` run on
// the same two files: a long file with scattered edits, and a file against a full rewrite.
// Counters give the peak memory one diff adds. The whole comparison with a file on disk, as
// separate processes measured the same way, is diff_against_gnu_bench.

#include "BenchCorpus.h"

#include "Core/Diff/UnifiedDiff.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

const QString gnuDiff = QStringLiteral("/usr/bin/diff");

using TextPair = BenchCorpus::EditedSource;

// 20,000 lines with 200 of them changed.
const TextPair &scattered()
{
    static const TextPair pair = BenchCorpus::editedSource(20000, 200);
    return pair;
}

const TextPair &rewrite()
{
    static const TextPair pair = BenchCorpus::editedSource(4000, -1);
    return pair;
}

// The same 4,000 lines in reverse order: every line has its match, so nothing rules out a
// short script until the search has run all its 4,001 passes and given up.
const TextPair &reversed()
{
    static const TextPair pair = [] {
        TextPair texts;
        texts.old = rewrite().old;
        QStringList lines = UnifiedDiff::lines(texts.old);
        std::reverse(lines.begin(), lines.end());
        texts.new_ = lines.join(u'\n') + u'\n';
        return texts;
    }();
    return pair;
}

QString diff(const TextPair &texts)
{
    return UnifiedDiff::diff(texts.old, texts.new_, 3);
}

qint64 statusKilobytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field))
            return std::stoll(line.substr(std::string(field).size()));
    return -1;
}

// The most resident memory one diff adds, in MB: freed memory goes back to the system first
// and the high-water mark is reset, so earlier runs do not hide it.
double peakExtraMegabytes(const TextPair &texts)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const qint64 before = statusKilobytes("VmRSS:");
    benchmark::DoNotOptimize(diff(texts));
    return double(statusKilobytes("VmHWM:") - before) / 1024.0;
}

void ours(benchmark::State &state, const TextPair &texts)
{
    qsizetype length = 0;
    for (auto _ : state)
        length = diff(texts).size();
    state.counters["diffKB"] = double(length) / 1024.0;
    state.counters["peakExtraMB"] = peakExtraMegabytes(texts);
}

// Both files written once; every iteration starts diff, waits and takes its output.
void gnu(benchmark::State &state, const TextPair &texts)
{
    if (!QFileInfo(gnuDiff).isExecutable()) {
        state.SkipWithError("GNU diff is not installed");
        return;
    }
    QTemporaryDir folder;
    const QString oldPath = folder.filePath(QStringLiteral("old.txt"));
    const QString newPath = folder.filePath(QStringLiteral("new.txt"));
    for (const auto &[path, text] : {std::pair{oldPath, texts.old}, std::pair{newPath, texts.new_}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
            state.SkipWithError("could not write the files");
            return;
        }
    }
    qsizetype length = 0;
    for (auto _ : state) {
        QProcess process;
        process.start(gnuDiff, {QStringLiteral("-u"), oldPath, newPath});
        if (!process.waitForFinished(60000)) {
            state.SkipWithError("diff did not finish");
            return;
        }
        length = process.readAllStandardOutput().size();
    }
    state.counters["diffKB"] = double(length) / 1024.0;
}

} // namespace

BENCHMARK_CAPTURE(ours, scattered20000, scattered())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(gnu, scattered20000, scattered())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ours, rewrite4000, rewrite())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(gnu, rewrite4000, rewrite())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ours, reversed4000, reversed())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(gnu, reversed4000, reversed())->Unit(benchmark::kMillisecond)->UseRealTime();
