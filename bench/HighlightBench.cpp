// The highlighter where a user feels it: the first screen of a 25 MB C++ file, a keystroke
// inside a line, Ctrl+End in a 25 MB header, a keystroke that opens a block comment near the top
// of a 5,000-line file; and the symbol list of a 2 MB C++ file. Figures are medians in milliseconds.

#include "BenchCorpus.h"
#include "Core/Languages/LanguageRegistry.h"
#include "Core/Appearance/Theme.h"
#include "Core/Documents/LineIndex.h"
#include "Highlight/SymbolExtractor.h"
#include "Highlight/SyntaxHighlighter.h"
#include "Text/TextStorage.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// One block of ordinary C++ (about 1,400 units in 45 lines), numbered so blocks differ.
const char *const cppBlock = R"(#pragma once
#include <map>
#include <string>

/* A ledger of named accounts. Balances are kept in cents,
   so that sums never drift. */
namespace ledger@N {

enum class Kind { asset, liability, income };

struct Entry {
    std::string account;
    long cents = 0;
};

class Book@N {
public:
    Book@N() = default;

    void post(const Entry &entry)
    {
        auto &balance = m_balances[entry.account];
        balance += entry.cents;
        if (balance > 1'000'000 && !m_warned) {
            m_warned = true;
            log("large balance on \"" + entry.account + "\"");
        }
    }

    long balance(const std::string &account) const
    {
        const auto found = m_balances.find(account);
        return found == m_balances.end() ? 0 : found->second;
    }

private:
    static void log(const std::string &text) { std::fprintf(stderr, "%s\n", text.c_str()); }

    std::map<std::string, long> m_balances;
    bool m_warned = false; // set once per book
};

inline double ratio(long a, long b) { return b ? double(a) / double(b) : 0.0; }

} // namespace ledger@N
)";

QString cppText(qsizetype units)
{
    QString text;
    text.reserve(units + 2048);
    const QString block = QString::fromLatin1(cppBlock);
    for (int index = 0; text.size() < units; ++index)
        text += QString(block).replace(QStringLiteral("@N"), QString::number(index));
    text.truncate(units);
    return text;
}

// `lines` lines of the same C++, with no block comment: one opened near the top runs to the end.
QString cppLines(qsizetype lines)
{
    QString text = cppText(lines * 60).replace(QStringLiteral("/*"), QStringLiteral("//")).replace(QStringLiteral("*/"),
                                                                                              QStringLiteral("  "));
    qsizetype at = -1;
    for (qsizetype line = 0; line < lines; ++line)
        at = text.indexOf(u'\n', at + 1);
    text.truncate(at);
    return text;
}

const LanguageDefinition &cpp()
{
    static const LanguageDefinition definition = LanguageRegistry::shared().language(QStringLiteral("cpp")).value();
    return definition;
}

LineIndex::ChunkedText chunked(const TextStorage &storage)
{
    return {storage.length(), [&storage](TextRange range, const std::function<bool(QStringView, qsizetype)> &visitor) {
                storage.enumerateChunks(range, visitor);
            }};
}

// A document as the editor wires one: the storage observer keeps the line index current (once
// built) and drops the highlighter's states below each edit.
struct Document {
    TextStorage storage;
    LineIndex lineIndex;
    SyntaxHighlighter highlighter{cpp(), Theme::defaultDark()};

    explicit Document(const QString &text)
        : storage(text)
    {
        highlighter.baseAttributes = TextAttributes{{TextAttributeKey::textStyle, QStringLiteral("Menlo 13 28")}};
        QObject::connect(&storage, &TextStorage::didProcessEditing, &storage, [this](const TextEditInfo &info) {
            if (!(info.mask & TextEditKind::characters))
                return;
            lineIndex.apply(info.editedRange, info.changeInLength, chunked(storage));
            highlighter.invalidate(info.editedRange.location, storage, lineIndex);
        });
    }

    // About one screen: 60 lines from `firstLine` (1-based).
    TextRange screen(qsizetype firstLine) const
    {
        const qsizetype start = storage.lineStart(firstLine - 1);
        return TextRange::fromBounds(start, storage.lineStart(firstLine + 59));
    }
};

double milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

const QString &largeCpp()
{
    static const QString text = cppText(25 * 1024 * 1024);
    return text;
}

// From the text being in storage (line index not built yet) to the first screen coloured.
void BM_FirstScreenOf25MB(benchmark::State &state)
{
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<Document>(largeCpp());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        document->highlighter.highlight(document->storage, document->screen(1), document->lineIndex);
        times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["first_screen_ms"] = median(times);
}

// Typing one character in the middle of a line on screen, then the pass the editor runs.
void keystrokes(benchmark::State &state, const QString &text, qsizetype screenLine)
{
    Document document(text);
    document.lineIndex.rebuildIfNeeded(chunked(document.storage));
    const TextRange screen = document.screen(screenLine);
    document.highlighter.highlight(document.storage, screen, document.lineIndex);
    const qsizetype typedAt = document.storage.lineStart(screenLine + 29) + 12;
    std::vector<double> times;
    qsizetype typed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        (void)document.storage.replaceCharacters({typedAt + typed, 0}, QStringLiteral("x"));
        document.highlighter.highlight(document.storage, screen, document.lineIndex);
        times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        ++typed;
        if (typed == 40) {
            state.PauseTiming();
            (void)document.storage.replaceCharacters({typedAt, typed}, QString());
            document.highlighter.highlight(document.storage, screen, document.lineIndex);
            typed = 0;
            state.ResumeTiming();
        }
    }
    state.counters["keystroke_ms"] = median(times);
}

void BM_KeystrokeIn25MB(benchmark::State &state)
{
    keystrokes(state, largeCpp(), 200'000);
}

void BM_KeystrokeIn5000Lines(benchmark::State &state)
{
    keystrokes(state, cppLines(5000), 2000);
}

// "/" and "*" typed at the start of line 3 with the top of the file on screen; the comment runs
// to the end of the file, so every line below changes colour. Then the comment is taken away
// again (not timed).
void BM_OpenBlockCommentNearTop(benchmark::State &state)
{
    Document document(cppLines(5000));
    document.lineIndex.rebuildIfNeeded(chunked(document.storage));
    const TextRange screen = document.screen(1);
    document.highlighter.highlight(document.storage, screen, document.lineIndex);
    const qsizetype at = document.storage.lineStart(2);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        (void)document.storage.replaceCharacters({at, 0}, QStringLiteral("/"));
        document.highlighter.highlight(document.storage, screen, document.lineIndex);
        (void)document.storage.replaceCharacters({at + 1, 0}, QStringLiteral("*"));
        document.highlighter.highlight(document.storage, screen, document.lineIndex);
        times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        state.PauseTiming();
        (void)document.storage.replaceCharacters({at, 2}, QString());
        document.highlighter.highlight(document.storage, screen, document.lineIndex);
        state.ResumeTiming();
    }
    state.counters["comment_ms"] = median(times);
    state.counters["units"] = double(document.storage.length());
}

// Ctrl+End in the 25 MB device header of bench/e2e, its top on screen: the passes a pane runs
// until none is asked for, each once the catch-up worker is done (the window asks every 20 ms).
// What the window feels is the longest pass; the end is right once the last has run.
void BM_JumpToTheEndOf25MBHeader(benchmark::State &state)
{
    const QString text = QString::fromLatin1(BenchCorpus::deviceHeader(25'000'000));
    std::vector<double> longest;
    std::vector<double> settled;
    qsizetype passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<Document>(text);
        document->highlighter.highlight(document->storage, document->screen(1), document->lineIndex);
        const qsizetype lines = document->storage.lineCount();
        const TextRange end = TextRange::fromBounds(document->storage.lineStart(lines - 60), document->storage.length());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        double longestPass = 0;
        passes = 0;
        for (bool more = true; more; ++passes) {
            const auto passStart = std::chrono::steady_clock::now();
            document->highlighter.highlight(document->storage, end, document->lineIndex);
            longestPass = std::max(longestPass, milliseconds(std::chrono::steady_clock::now() - passStart));
            more = document->highlighter.wantsAnotherPass();
            if (more)
                document->highlighter.waitForCatchUp();
        }
        settled.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        longest.push_back(longestPass);
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["longest_pass_ms"] = median(longest);
    state.counters["settled_ms"] = median(settled);
    state.counters["passes"] = double(passes);
}

void BM_SymbolsOf2MBCpp(benchmark::State &state)
{
    const QString text = cppText(2 * 1024 * 1024);
    std::vector<double> times;
    qsizetype count = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<DocumentSymbol> symbols = SymbolExtractor::symbols(text, cpp());
        times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        count = symbols.size();
    }
    state.counters["symbols_ms"] = median(times);
    state.counters["symbols"] = double(count);
}

BENCHMARK(BM_FirstScreenOf25MB)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_KeystrokeIn25MB)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_KeystrokeIn5000Lines)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_JumpToTheEndOf25MBHeader)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OpenBlockCommentNearTop)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SymbolsOf2MBCpp)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
