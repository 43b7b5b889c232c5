// Opening a large file: decoding 25 MB of UTF-8 with its line-ending vote, against Qt's own
// UTF-8 conversion of the same bytes and against a strict decode on one thread; then the line
// index of the result, built whole and kept current through one-character edits. Saving and
// opening ten million short lines with LF and with CRLF breaks, and, on request, the peak
// memory of opening a file of one's own.

#include "Core/TextFiles/TextFileIO.h"
#include "Core/Documents/BackgroundSave.h"
#include "Core/Documents/FileRead.h"
#include "Core/Documents/LineIndex.h"

#include "BenchCorpus.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace {

constexpr qsizetype fileSize = 25 * 1024 * 1024;

// Source-like lines of 60 to 100 bytes, LF, with a few accented letters, dashes and emoji
// (about one line in twenty), so the decoder leaves its ASCII path now and then.
const QByteArray &sourceBytes()
{
    static const QByteArray bytes = [] {
        QByteArray text;
        text.reserve(fileSize + 256);
        for (int line = 0; text.size() < fileSize; ++line) {
            text += "    for (int index = 0; index < count; ++index) total += values[index];";
            text += QByteArray(line % 37, ' ');
            if (line % 20 == 0)
                text += " // caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80";
            text += '\n';
        }
        text.truncate(fileSize - 1);
        text += '\n';
        return text;
    }();
    return bytes;
}

const QString &sourceText()
{
    static const QString text = TextFileIO::decode(sourceBytes()).first;
    return text;
}

void decodeWithFromUtf8Alone(benchmark::State &state)
{
    const QByteArray &bytes = sourceBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromUtf8(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void decodeAndDetectLineEnding(benchmark::State &state)
{
    const QByteArray &bytes = sourceBytes();
    for (auto _ : state) {
        auto decoded = TextFileIO::decode(bytes);
        benchmark::DoNotOptimize(TextFileIO::detectLineEnding(decoded.first));
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The simple way to a strict decode, for comparison: Qt's decoder on one thread, which reports
// ill-formed input as it converts.
void strictDecoderOnOneThreadAndDetect(benchmark::State &state)
{
    const QByteArray &bytes = sourceBytes();
    for (auto _ : state) {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            state.SkipWithError("not UTF-8");
        benchmark::DoNotOptimize(TextFileIO::detectLineEnding(text));
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The source text as a file on disk, written once; empty when it could not be written.
QString largeFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("large.txt"));
        return TextFileIO::save(sourceText(), file, TextEncoding::utf8(), LineEnding::lf) ? file : QString();
    }();
    return path;
}

// Reading the bytes alone (from the page cache), and the whole open: reading, decoding, the vote
// and normalising the breaks.
template <auto open>
void fromDisk(benchmark::State &state)
{
    const QString path = largeFile();
    if (path.isEmpty()) {
        state.SkipWithError("could not write the file");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(open(path));
    state.SetBytesProcessed(state.iterations() * sourceBytes().size());
}

void lineIndexBuild(benchmark::State &state)
{
    const QString &text = sourceText();
    LineIndex index;
    for (auto _ : state) {
        index.invalidate();
        index.rebuildIfNeeded(text);
    }
    state.counters["lines"] = double(index.lineCount());
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}

// Typing at one place in the middle of the text: each iteration is one edit, alternately
// inserting one unit and deleting it again. Argument 0 types a letter, 1 a line break.
void lineIndexApplyOneCharacter(benchmark::State &state)
{
    const QString &without = sourceText();
    const qsizetype middle = without.size() / 2;
    const QString with = QString(without).insert(middle, state.range(0) == 0 ? u'x' : u'\n');
    LineIndex index;
    index.rebuildIfNeeded(without);
    bool inserted = false;
    for (auto _ : state) {
        if (inserted)
            index.apply({middle, 0}, -1, without);
        else
            index.apply({middle, 1}, 1, with);
        inserted = !inserted;
    }
    if (index.isStale())
        state.SkipWithError("the index went stale");
}

// The deferred shift's worst case: typing a letter at one place and deleting one half the text
// away, by turns, so that every edit settles the starts between the two places.
void lineIndexApplyJumpingEdits(benchmark::State &state)
{
    const QString &text = sourceText();
    qsizetype typed = text.size() / 4;
    while (text[typed] == u'\n')
        ++typed;
    const qsizetype deleted = text.size() * 3 / 4;
    // The index only reads the inserted unit and the new length.
    const QString longer = text + u'x';
    LineIndex index;
    index.rebuildIfNeeded(text);
    bool typing = true;
    for (auto _ : state) {
        if (typing)
            index.apply({typed, 1}, 1, longer);
        else
            index.apply({deleted, 0}, -1, text);
        typing = !typing;
    }
    if (index.isStale())
        state.SkipWithError("the index went stale");
}

// --- Many short lines ----------------------------------------------------------------------------

const QString &tenMillionLines()
{
    static const QString text = BenchCorpus::numberedLines(10'000'000);
    return text;
}

QTemporaryDir &linesFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// The lines as saved with the line ending, written once; empty when they could not be written.
QString tenMillionLinesFile(LineEnding lineEnding)
{
    const QString path = linesFolder().filePath(LineEndings::rawValue(lineEnding) + u".txt"_qs);
    if (!QFileInfo::exists(path) && !TextFileIO::save(tenMillionLines(), path, TextEncoding::utf8(), lineEnding))
        return {};
    return path;
}

template <LineEnding lineEnding>
void saveTenMillionLines(benchmark::State &state)
{
    const QString &text = tenMillionLines();
    const QString path = linesFolder().filePath(u"saved.txt"_qs);
    for (auto _ : state) {
        if (!TextFileIO::save(text, path, TextEncoding::utf8(), lineEnding)) {
            state.SkipWithError("could not save");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

template <LineEnding lineEnding>
void loadTenMillionLines(benchmark::State &state)
{
    const QString path = tenMillionLinesFile(lineEnding);
    if (path.isEmpty()) {
        state.SkipWithError("could not write the file");
        return;
    }
    for (auto _ : state) {
        const auto loaded = TextFileIO::load(path);
        if (!loaded || loaded->lineEnding != lineEnding || loaded->text.size() != tenMillionLines().size()) {
            state.SkipWithError("the file read back differently");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

// --- Peak memory of an open -----------------------------------------------------------------------

constexpr double mebibyte = 1024.0 * 1024.0;

double residentBytes()
{
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

double peakResidentBytes()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0;
}

// Opens the file HALVENOR_BENCH_LARGE_FILE names once and reports how far the process's peak
// resident memory rose above what it held before, against the size of the text in UTF-16. Run it
// on its own (--benchmark_filter=loadNamedFile) so that nothing before it has set the peak.
void loadNamedFile(benchmark::State &state, const QString &path)
{
    const double before = residentBytes();
    double textBytes = 0;
    for (auto _ : state) {
        const auto loaded = TextFileIO::load(path);
        if (!loaded) {
            state.SkipWithError(loaded.error().message.toStdString().c_str());
            return;
        }
        textBytes = double(loaded->text.size()) * double(sizeof(QChar));
    }
    const double rise = peakResidentBytes() - before;
    state.counters["fileMiB"] = double(QFileInfo(path).size()) / mebibyte;
    state.counters["textMiB"] = textBytes / mebibyte;
    state.counters["peakRiseMiB"] = rise / mebibyte;
    state.counters["peakPerText"] = textBytes > 0 ? rise / textBytes : 0;
}

const bool namedFileRegistered = [] {
    const QString path = qEnvironmentVariable("HALVENOR_BENCH_LARGE_FILE");
    if (!path.isEmpty()) {
        benchmark::RegisterBenchmark("loadNamedFile", loadNamedFile, path)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

// Everything a document's open does away from the main thread: the read, the decode and the
// line starts (FileRead::of, as the files on the command line are read at start).
void fileReadOf(benchmark::State &state)
{
    const QString path = largeFile();
    if (path.isEmpty()) {
        state.SkipWithError("could not write the file");
        return;
    }
    for (auto _ : state) {
        const FileRead read = FileRead::of(path);
        if (!read.file) {
            state.SkipWithError("could not read the file");
            return;
        }
        benchmark::DoNotOptimize(read.lineStarts.data());
    }
    state.SetBytesProcessed(state.iterations() * sourceBytes().size());
}

// Saving the 25 MB text as a document's save does on its worker (the write and the digests of
// the saved text beside it), against the least any save costs: the same bytes written to a new
// file and synced, as `cp` and `sync` would.
void saveInBackgroundWork(benchmark::State &state)
{
    const QString path = linesFolder().filePath(u"saved-source.txt"_qs);
    for (auto _ : state) {
        if (!BackgroundSave::write(sourceText(), path, TextEncoding::utf8(), LineEnding::lf).written) {
            state.SkipWithError("could not save");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * sourceBytes().size());
}

void copyAndSync(benchmark::State &state)
{
    const QString path = linesFolder().filePath(u"copied-source.txt"_qs);
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(sourceBytes()) != sourceBytes().size()
            || ::fdatasync(file.handle()) != 0) {
            state.SkipWithError("could not write");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * sourceBytes().size());
}

} // namespace

// Wall-clock time throughout: decoding uses several threads.
BENCHMARK(decodeWithFromUtf8Alone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(decodeAndDetectLineEnding)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(strictDecoderOnOneThreadAndDetect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fromDisk<TextFileIO::readContents>)->Name("readFromDisk")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fromDisk<static_cast<std::expected<LoadedFile, TextFileError> (*)(const QString &)>(TextFileIO::load)>)
    ->Name("loadFromDisk")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fileReadOf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(saveInBackgroundWork)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(copyAndSync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(lineIndexBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(lineIndexApplyOneCharacter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(lineIndexApplyJumpingEdits)->Unit(benchmark::kMicrosecond);
BENCHMARK(saveTenMillionLines<LineEnding::lf>)->Name("saveTenMillionLines/lf")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(saveTenMillionLines<LineEnding::crlf>)->Name("saveTenMillionLines/crlf")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(loadTenMillionLines<LineEnding::lf>)->Name("loadTenMillionLines/lf")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(loadTenMillionLines<LineEnding::crlf>)->Name("loadTenMillionLines/crlf")->Unit(benchmark::kMillisecond)->UseRealTime();
