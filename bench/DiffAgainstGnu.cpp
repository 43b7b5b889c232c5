// Comparing a document with its file on disk, beside GNU `diff -u` on the same two files, each
// as its own process under `/usr/bin/time -v`: wall time as this program sees it and the peak
// resident memory time reports. A run of each program on two empty files gives what its start
// costs, and the ratios are taken net of it, since the editor pays no start for a comparison.
// Our side also reports, as it timed them itself, opening the document (which the editor has
// done before the command runs) and the comparison alone (what a person waits for).
//
//   diff_against_gnu_bench [--runs N]
//   diff_against_gnu_bench --compare OLD NEW     our side: NEW is the document, OLD the file
//   diff_against_gnu_bench --write LINES CHANGES OLD NEW   one case's files, to look at by hand
//
// Other arguments (those bench/run gives every program) are ignored.

#include "BenchCorpus.h"

#include "Core/Diff/UnifiedDiff.h"
#include "Core/TextFiles/TextFileIO.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

const QString timeProgram = QStringLiteral("/usr/bin/time");
const QString gnuDiff = QStringLiteral("/usr/bin/diff");

// What Compare with File on Disk does once the document is open: the disk side read and the
// diff written out, as diff writes its own.
int compare(const QString &oldPath, const QString &newPath)
{
    QElapsedTimer timer;
    timer.start();
    const std::expected<LoadedFile, TextFileError> document = TextFileIO::load(newPath);
    if (!document) {
        std::fprintf(stderr, "%s\n", qPrintable(document.error().message));
        return 2;
    }
    std::fprintf(stderr, "document: %lld us\n", timer.nsecsElapsed() / 1000);
    timer.restart();
    const std::expected<QString, TextFileError> diff = UnifiedDiff::diffWithFile(oldPath, document->text, 3);
    const qint64 nanoseconds = timer.nsecsElapsed();
    if (!diff) {
        std::fprintf(stderr, "%s\n", qPrintable(diff.error().message));
        return 2;
    }
    // Written a piece at a time, as diff streams its own, rather than converted whole first.
    constexpr qsizetype piece = 16 * 1024;
    for (qsizetype from = 0; from < diff->size();) {
        qsizetype length = std::min(piece, diff->size() - from);
        // A surrogate pair stays in one piece.
        if (from + length < diff->size() && diff->at(from + length - 1).isHighSurrogate())
            --length;
        const QByteArray bytes = QStringView(*diff).sliced(from, length).toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        from += length;
    }
    std::fprintf(stderr, "comparison: %lld us\n", nanoseconds / 1000);
    return diff->isEmpty() ? 0 : 1;
}

struct Run {
    double milliseconds = 0;
    double megabytes = 0;
    // Ours only, as the program timed them: opening the document, and the comparison alone.
    double documentMilliseconds = 0;
    double comparisonMilliseconds = 0;
};

std::optional<Run> runOnce(const QStringList &command)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(timeProgram, QStringList{QStringLiteral("-v")} + command);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    Run run;
    run.milliseconds = double(timer.nsecsElapsed()) / 1e6;
    const QString report = QString::fromLocal8Bit(process.readAllStandardError());
    const QRegularExpressionMatch rss = QRegularExpression(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)")).match(report);
    if (!rss.hasMatch())
        return std::nullopt;
    run.megabytes = rss.captured(1).toDouble() / 1024.0;
    const auto reported = [&report](const char *what) {
        const QRegularExpressionMatch own = QRegularExpression(QLatin1String(what) + u": (\\d+) us"_qs).match(report);
        return own.hasMatch() ? own.captured(1).toDouble() / 1000.0 : 0.0;
    };
    run.documentMilliseconds = reported("document");
    run.comparisonMilliseconds = reported("comparison");
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The median time and memory of `runs` runs, or none when one failed.
std::optional<Run> measure(const QStringList &command, int runs)
{
    std::vector<double> times, memories, documents, comparisons;
    for (int i = 0; i < runs; ++i) {
        const std::optional<Run> run = runOnce(command);
        if (!run)
            return std::nullopt;
        times.push_back(run->milliseconds);
        memories.push_back(run->megabytes);
        documents.push_back(run->documentMilliseconds);
        comparisons.push_back(run->comparisonMilliseconds);
    }
    return Run{median(times), median(memories), median(documents), median(comparisons)};
}

// The same net of the program's start: each run of `command` paired with a run of `start` just
// before it, so that the load other processes put on the machine meanwhile mostly cancels out.
std::optional<Run> measureNet(const QStringList &command, const QStringList &start, int runs)
{
    std::vector<double> times, memories, documents, comparisons;
    for (int i = 0; i < runs; ++i) {
        const std::optional<Run> empty = runOnce(start);
        const std::optional<Run> run = runOnce(command);
        if (!empty || !run)
            return std::nullopt;
        times.push_back(run->milliseconds - empty->milliseconds);
        memories.push_back(run->megabytes - empty->megabytes);
        documents.push_back(run->documentMilliseconds);
        comparisons.push_back(run->comparisonMilliseconds);
    }
    return Run{median(times), median(memories), median(documents), median(comparisons)};
}

bool write(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// The machine's one-minute load average: timings on a shared machine mean little without it.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 0);
}

struct Case {
    const char *name;
    int lines;
    // Negative for a rewrite.
    int changes;
};

int runAll(int runs)
{
    for (const QString &program : {timeProgram, gnuDiff}) {
        if (!QFileInfo(program).isExecutable()) {
            std::fprintf(stderr, "%s is missing (Debian packages time and diffutils)\n", qPrintable(program));
            return 2;
        }
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "could not make a temporary folder\n");
        return 2;
    }
    const QString self = QCoreApplication::applicationFilePath();
    const auto ours = [&self](const QString &old, const QString &new_) {
        return QStringList{self, QStringLiteral("--compare"), old, new_};
    };
    const auto gnu = [](const QString &old, const QString &new_) {
        return QStringList{gnuDiff, QStringLiteral("-u"), old, new_};
    };

    const QString empty = folder.filePath(QStringLiteral("empty.txt"));
    write(empty, QString());
    const std::optional<Run> ourStart = measure(ours(empty, empty), runs);
    const std::optional<Run> gnuStart = measure(gnu(empty, empty), runs);
    if (!ourStart || !gnuStart) {
        std::fprintf(stderr, "a run on empty files failed\n");
        return 2;
    }
    std::printf("machine load (one-minute average) at start: %s\n", qPrintable(loadAverage()));
    std::printf("process start: ours %.1f ms %.1f MB, GNU diff %.1f ms %.1f MB (median of %d)\n\n",
                ourStart->milliseconds, ourStart->megabytes, gnuStart->milliseconds, gnuStart->megabytes, runs);
    std::printf("%-34s %9s %9s %9s %6s %9s %9s %6s %8s %10s %6s  %s\n", "case (net of start)", "size MB", "GNU ms",
                "ours ms", "time", "GNU MB", "ours MB", "memory", "open ms", "compare ms", "time", "targets 1.5x / 2x");

    const Case cases[] = {
        {"20,000 lines, 200 changes", 20000, 200},
        {"4,000 lines, full rewrite", 4000, -1},
        {"740,000 lines, 50 changes", 740000, 50},
    };
    bool allMet = true;
    for (const Case &testCase : cases) {
        const BenchCorpus::EditedSource texts = BenchCorpus::editedSource(testCase.lines, testCase.changes);
        const QString old = folder.filePath(QStringLiteral("old.txt"));
        const QString new_ = folder.filePath(QStringLiteral("new.txt"));
        if (!write(old, texts.old) || !write(new_, texts.new_)) {
            std::fprintf(stderr, "could not write the files\n");
            return 2;
        }
        const std::optional<Run> gnuRun = measureNet(gnu(old, new_), gnu(empty, empty), runs);
        const std::optional<Run> ourRun = measureNet(ours(old, new_), ours(empty, empty), runs);
        if (!gnuRun || !ourRun) {
            std::fprintf(stderr, "%s: a run failed\n", testCase.name);
            return 2;
        }
        const double gnuTime = gnuRun->milliseconds;
        const double ourTime = ourRun->milliseconds;
        const double gnuMemory = gnuRun->megabytes;
        const double ourMemory = ourRun->megabytes;
        const double timeRatio = ourTime / gnuTime;
        const double memoryRatio = ourMemory / gnuMemory;
        const bool met = timeRatio <= 1.5 && memoryRatio <= 2.0;
        allMet = allMet && met;
        std::printf("%-34s %9.1f %9.1f %9.1f %5.2fx %9.1f %9.1f %5.2fx %8.1f %10.1f %5.2fx  %s\n", testCase.name,
                    double(QFileInfo(old).size()) / 1e6, gnuTime, ourTime, timeRatio, gnuMemory, ourMemory,
                    memoryRatio, ourRun->documentMilliseconds, ourRun->comparisonMilliseconds,
                    ourRun->comparisonMilliseconds / gnuTime, met ? "met" : "MISSED");
        if (testCase.lines == 740000) {
            const bool fast = ourTime <= 400;
            allMet = allMet && fast;
            std::printf("%-34s %s (%.1f ms net, target 400 ms)\n", "  large file within 400 ms", fast ? "met" : "MISSED",
                        ourTime);
        }
    }
    std::printf("\nmachine load at end: %s\n%s\n", qPrintable(loadAverage()),
                allMet ? "every target met" : "some targets missed");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The comparison side starts no Qt application: the editor has one running already, and
    // its start would only be subtracted again.
    if (argc == 4 && QByteArray(argv[1]) == "--compare")
        return compare(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 6 && QByteArray(argv[1]) == "--write") {
        const BenchCorpus::EditedSource texts = BenchCorpus::editedSource(atoi(argv[2]), atoi(argv[3]));
        return write(QString::fromLocal8Bit(argv[4]), texts.old) && write(QString::fromLocal8Bit(argv[5]), texts.new_) ? 0 : 2;
    }
    QCoreApplication app(argc, argv);
    int runs = 5;
    const QStringList arguments = app.arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--runs"));
    if (at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments[at + 1].toInt());
    return runAll(runs);
}
