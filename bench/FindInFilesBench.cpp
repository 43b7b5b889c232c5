// Find in files over the system headers (/usr/include: about ten thousand files), a literal
// and an expression, each beside ripgrep searching the same tree with the same rules in the
// same run: case ignored, hidden files searched, ignore files not read, links not followed,
// files over 4 MiB skipped, every match counted. Each figure carries ripgrep's time (rg_ms,
// the fastest of three runs, process start included), the ratio (x_rg) and each side's
// processor time, all threads (cpu_ms, rg_cpu_ms). first_hit_ms is how long a find-in-files
// run takes to hand its first batch of results to the window.
//
// replaceInFiles runs what the window's Replace All… runs (counting, then rewriting every file
// that matches) once over the tree in HALVENOR_REPLACE_TREE, replacing HALVENOR_REPLACE_FROM
// with HALVENOR_REPLACE_TO, matching case; bench/find-in-files copies that tree afresh for each
// run and sets it beside `rg -l | xargs sed -i`. It prints the time the count took, every file
// it left alone with the reason the window's summary gives, and the time of the whole. Without
// the variables it is skipped.

#include "Core/Find/CandidateWalk.h"
#include "Core/Find/FileReplaceCount.h"
#include "Core/Find/FileReplacement.h"
#include "Core/Find/FileSearch.h"
#include "Core/Find/FindInFilesJob.h"
#include "Core/Folders/HiddenNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

const QString tree = QStringLiteral("/usr/include");

struct Search {
    const char *name;
    QString pattern;
    bool useRegex;
};

const Search literal{"literal", QStringLiteral("pthread_mutex"), false};
const Search expression{"expression", QStringLiteral("struct \\w+_t\\b"), true};

FileSearchQuery queryOf(const Search &search)
{
    FileSearchQuery query;
    query.pattern = search.pattern;
    query.options.useRegex = search.useRegex;
    return query;
}

struct RgRun {
    double milliseconds = 0;
    double processorMs = 0;
    qint64 matches = -1;
};

double processorMs(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    const auto ms = [](const timeval &time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

RgRun ripgrep(const Search &search)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("rg"));
    if (program.isEmpty())
        return {};
    QStringList arguments{QStringLiteral("-i"), QStringLiteral("--hidden"), QStringLiteral("--no-ignore"),
                          QStringLiteral("--max-filesize"), QStringLiteral("4M"), QStringLiteral("--count-matches"),
                          QStringLiteral("--no-filename"), QStringLiteral("--no-messages")};
    // The names find in files never searches.
    const QStringList skipped = CandidateWalk::skippedNames() + HiddenNames::all();
    arguments << QStringLiteral("--glob") << QStringLiteral("!{") + skipped.join(QLatin1Char(',')) + QLatin1Char('}');
    if (!search.useRegex)
        arguments << QStringLiteral("-F");
    arguments << QStringLiteral("-e") << search.pattern << tree;
    RgRun best{1e12, -1};
    for (int run = 0; run < 3; ++run) {
        QProcess process;
        QElapsedTimer timer;
        const double processorBefore = processorMs(RUSAGE_CHILDREN);
        timer.start();
        process.start(program, arguments);
        if (!process.waitForFinished(120000))
            return {};
        const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
        if (milliseconds < best.milliseconds) {
            best.milliseconds = milliseconds;
            best.processorMs = processorMs(RUSAGE_CHILDREN) - processorBefore;
        }
        qint64 total = 0;
        for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
            total += line.trimmed().toLongLong();
        best.matches = total;
    }
    return best;
}

void searchHeaders(benchmark::State &state, const Search &search)
{
    if (!QDir(tree).exists()) {
        state.SkipWithError("no /usr/include");
        return;
    }
    const FindEngine::FileSearchScope scope{tree, {}, {}, {}};
    qsizetype found = 0;
    qint64 files = 0;
    QElapsedTimer timer;
    const double processorBefore = processorMs(RUSAGE_SELF);
    timer.start();
    for (auto _ : state) {
        const QList<FileSearchHit> hits = FindEngine::searchFiles(
            scope, queryOf(search), std::numeric_limits<qsizetype>::max(), {},
            [&files](qint64 searched, const QList<FileSearchHit> &) { files = searched; });
        found = hits.size();
        benchmark::DoNotOptimize(found);
    }
    const double milliseconds = double(timer.nsecsElapsed()) / 1e6 / double(state.iterations());
    const double processor = (processorMs(RUSAGE_SELF) - processorBefore) / double(state.iterations());
    state.counters["hits"] = double(found);
    state.counters["cpu_ms"] = processor;
    state.counters["files"] = double(files);
    const RgRun rg = ripgrep(search);
    if (rg.matches < 0)
        return;
    state.counters["rg_matches"] = double(rg.matches);
    state.counters["rg_ms"] = rg.milliseconds;
    state.counters["rg_cpu_ms"] = rg.processorMs;
    state.counters["x_rg"] = milliseconds / rg.milliseconds;
    std::printf("%s: %.1f ms (processor %.1f ms), rg %.1f ms (processor %.1f ms), ratio %.2f\n", search.name,
                milliseconds, processor, rg.milliseconds, rg.processorMs, milliseconds / rg.milliseconds);
}

// From the start of a run to its first batch of results, as the window's job hands it over,
// and to its end (job_ms).
void firstHit(benchmark::State &state)
{
    double milliseconds = 0;
    double whole = 0;
    for (auto _ : state) {
        FindInFilesJob job({{tree, tree}}, queryOf(literal), {}, {});
        QElapsedTimer timer;
        timer.start();
        double first = -1;
        job.run([] { return false; }, [&](const QList<FileSearchHit> &batch, qint64) {
            if (first < 0 && !batch.isEmpty())
                first = double(timer.nsecsElapsed()) / 1e6;
        });
        milliseconds = first;
        whole = double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["first_hit_ms"] = milliseconds;
    state.counters["job_ms"] = whole;
}

// The walk alone, which one thread makes while the others search what it found: the least a
// search can take.
void walkHeaders(benchmark::State &state)
{
    qsizetype files = 0;
    for (auto _ : state) {
        files = 0;
        CandidateWalk(tree, {}, {}).visitUnmeasured([&files](const QString &) {
            ++files;
            return true;
        });
    }
    state.counters["files"] = double(files);
}

void replaceInFiles(benchmark::State &state)
{
    const QString root = qEnvironmentVariable("HALVENOR_REPLACE_TREE");
    if (root.isEmpty() || !QDir(root).exists()) {
        state.SkipWithError("HALVENOR_REPLACE_TREE names no folder");
        return;
    }
    FileSearchQuery query;
    query.pattern = qEnvironmentVariable("HALVENOR_REPLACE_FROM");
    query.options.matchCase = true;
    const QString replacement = qEnvironmentVariable("HALVENOR_REPLACE_TO");
    qsizetype changed = 0;
    double milliseconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const FileReplaceCount count = FileReplaceCount::of({{root, root}}, query, {}, {});
        std::printf("counted: %.0f ms\n", double(timer.nsecsElapsed()) / 1e6);
        const FileReplacementReport report = FindEngine::replaceInFiles(count.files, query, replacement, {});
        milliseconds = double(timer.nsecsElapsed()) / 1e6;
        changed = report.filesChanged;
        // What the window's summary would name.
        for (const auto &[why, names] : {std::pair{"could not write", report.failedFiles},
                                         std::pair{"changed since counted", report.staleFiles},
                                         std::pair{"took too long", report.slowFiles + count.tookTooLong}}) {
            for (const QString &name : names)
                std::printf("left alone: %s (%s)\n", qPrintable(name), why);
        }
    }
    state.counters["files"] = double(changed);
    std::printf("replace: %.0f ms %lld files\n", milliseconds, static_cast<long long>(changed));
}

} // namespace

BENCHMARK_CAPTURE(searchHeaders, literal, literal)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(searchHeaders, expression, expression)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(firstHit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(walkHeaders)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(replaceInFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

