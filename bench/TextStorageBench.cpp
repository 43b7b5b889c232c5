// The text storage under the loads the editor puts on it: loading a large source file, typing
// in the middle of it while a highlighter recolours the visible lines, line look-ups, and the
// same typing in a large one-line file.

#include "Text/TextStorage.h"

#include "BenchCorpus.h"

#include <QColor>
#include <QString>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

using BenchCorpus::largeSource;

// About 5 MB of minified JSON: one line.
const QString &oneLineJson()
{
    static const QString text = BenchCorpus::minifiedJson(5'000'000);
    return text;
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

const QColor tokenColours[] = {QColor(0x1f, 0x6f, 0xeb), QColor(0xd7, 0x3a, 0x49), QColor(0x22, 0x86, 0x3a),
                               QColor(0x6f, 0x42, 0xc1), QColor(0xe3, 0x62, 0x09)};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// What the highlighter does after an edit: the visible stretch goes back to the base
// attributes, then every word or number in it gets its token colour.
void recolour(TextStorage &storage, TextRange visible)
{
    static const TextAttributes base{{TextAttributeKey::textStyle, QStringLiteral("Mono 13.0 30.0")},
                                     {TextAttributeKey::foregroundColor, QColor(Qt::black)}};
    storage.beginEditing();
    (void)storage.setAttributes(visible, base);
    QString chunk;
    storage.enumerateChunks(visible, [&](QStringView part, qsizetype) {
        chunk += part;
        return true;
    });
    qsizetype i = 0;
    while (i < chunk.size()) {
        if (!chunk.at(i).isLetterOrNumber()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < chunk.size() && (chunk.at(i).isLetterOrNumber() || chunk.at(i) == QLatin1Char('_')))
            ++i;
        const QColor &colour = tokenColours[(i - start) % std::size(tokenColours)];
        (void)storage.addAttribute(TextAttributeKey::foregroundColor, colour, {visible.location + start, i - start});
    }
    storage.endEditing();
}

// Colours the first token of every line, as a highlighter that painted the whole text once
// leaves it: hundreds of thousands of runs.
void colourEveryLine(TextStorage &storage)
{
    for (qsizetype line = 0; line < storage.lineCount(); ++line) {
        const TextRange content = storage.lineContentRange(line);
        const qsizetype length = qMin<qsizetype>(content.length, 6);
        if (length > 0)
            (void)storage.addAttribute(TextAttributeKey::foregroundColor, tokenColours[line % 5], {content.location, length});
    }
}

void BM_LoadLargeSource(benchmark::State &state)
{
    const QString &text = largeSource();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto storage = std::make_unique<TextStorage>(text);
        benchmark::DoNotOptimize(storage->lineCount());
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        storage.reset();
        state.ResumeTiming();
    }
    state.counters["load_ms"] = median(times);
    const size_t before = heapInUse();
    auto storage = std::make_unique<TextStorage>(text);
    const size_t after = heapInUse();
    const double utf16Bytes = double(text.size()) * 2;
    state.counters["units"] = double(text.size());
    state.counters["lines"] = double(storage->lineCount());
    state.counters["memory_ratio"] = double(after - before) / utf16Bytes;
    state.counters["own_memory_ratio"] = double(storage->memoryUsage()) / utf16Bytes;
    colourEveryLine(*storage);
    state.counters["coloured_memory_ratio"] = double(heapInUse() - before) / utf16Bytes;
}
BENCHMARK(BM_LoadLargeSource)->Unit(benchmark::kMillisecond)->Iterations(5);

// One typed character in the middle of `text`, with a highlighter recolouring the visible
// stretch from its report; reports the median and the slowest tenth in milliseconds.
void typeInTheMiddle(benchmark::State &state, const QString &text, bool colourAll,
                     const std::function<TextRange(const TextStorage &, qsizetype)> &visibleAround)
{
    TextStorage storage(text);
    if (colourAll)
        colourEveryLine(storage);
    qsizetype caret = storage.length() / 2;
    QObject::connect(&storage, &TextStorage::didProcessEditing, [&](const TextEditInfo &info) {
        if (info.mask & TextEditKind::characters)
            recolour(storage, visibleAround(storage, info.editedRange.location));
    });
    std::vector<double> times;
    const QString typed = QStringLiteral("x");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        (void)storage.replaceCharacters({caret, 0}, typed);
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        ++caret;
        if (times.size() % 64 == 0) {
            // A line break now and then, as typing makes.
            (void)storage.replaceCharacters({caret, 0}, QStringLiteral("\n"));
            ++caret;
        }
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    state.counters["median_ms"] = median(times);
    state.counters["p90_ms"] = sorted.empty() ? 0 : sorted[sorted.size() * 9 / 10];
}

TextRange visibleLines(const TextStorage &storage, qsizetype offset)
{
    const qsizetype line = storage.lineAt(offset);
    const qsizetype first = qMax<qsizetype>(line - 30, 0);
    const qsizetype last = qMin(line + 30, storage.lineCount() - 1);
    const qsizetype start = storage.lineStart(first);
    return TextRange::fromBounds(start, storage.lineContentRange(last).end());
}

TextRange visibleWrappedStretch(const TextStorage &storage, qsizetype offset)
{
    // 60 wrapped rows of about 100 characters.
    const qsizetype start = qMax<qsizetype>(offset - 3000, 0);
    return TextRange::fromBounds(start, qMin(offset + 3000, storage.length()));
}

void BM_KeystrokeLargeSource(benchmark::State &state)
{
    typeInTheMiddle(state, largeSource(), true, visibleLines);
}
BENCHMARK(BM_KeystrokeLargeSource)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_KeystrokeOneLineJson(benchmark::State &state)
{
    typeInTheMiddle(state, oneLineJson(), false, visibleWrappedStretch);
}
BENCHMARK(BM_KeystrokeOneLineJson)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The worst case of a gap buffer: edits that alternate between the two ends of a large text
// (two panes typing far apart), each moving the gap across the whole text.
void BM_KeystrokeAlternatingEnds(benchmark::State &state)
{
    TextStorage storage(largeSource());
    colourEveryLine(storage);
    std::vector<double> times;
    bool atEnd = false;
    for (auto _ : state) {
        const qsizetype at = atEnd ? storage.length() - 10 : 10;
        const auto start = std::chrono::steady_clock::now();
        (void)storage.replaceCharacters({at, 0}, QStringLiteral("x"));
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        atEnd = !atEnd;
    }
    state.counters["median_ms"] = median(times);
}
BENCHMARK(BM_KeystrokeAlternatingEnds)->Unit(benchmark::kMicrosecond)->Iterations(200);

// A highlighter's pass over a text it repaints whole (up to 256 Ki units): base attributes
// over everything, then a colour on every token.
void BM_RecolourWhole256K(benchmark::State &state)
{
    TextStorage storage(largeSource().left(262'144));
    for (auto _ : state)
        recolour(storage, {0, storage.length()});
    state.counters["runs_per_pass"] = 0;
    qsizetype runs = 0;
    storage.enumerateAttributeRuns({0, storage.length()}, [&runs](TextRange, const TextAttributes &) {
        ++runs;
        return true;
    });
    state.counters["runs_per_pass"] = double(runs);
}
BENCHMARK(BM_RecolourWhole256K)->Unit(benchmark::kMillisecond);

// Line look-ups at random places after edits spread over the whole text, as the panes make
// them on every paint.
void BM_LineQueriesAfterEdits(benchmark::State &state)
{
    TextStorage storage(largeSource());
    std::mt19937 random(11);
    for (int i = 0; i < 200; ++i) {
        const qsizetype at = qsizetype(random() % quint64(storage.length()));
        (void)storage.replaceCharacters({at, 0}, i % 3 == 0 ? QStringLiteral("a\nb") : QStringLiteral("c"));
    }
    qsizetype sum = 0;
    for (auto _ : state) {
        const qsizetype line = qsizetype(random() % quint64(storage.lineCount()));
        const qsizetype start = storage.lineStart(line);
        sum += storage.lineAt(start + 1) + storage.lineContentRange(line).length;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_LineQueriesAfterEdits);

} // namespace
