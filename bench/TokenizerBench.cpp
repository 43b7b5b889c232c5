// Tokenizing a 25 MB C++ file and a 25 MB JSON file line by line, as the highlighter's painting
// pass does (words classified) and as its catch-up pass does (states only). Figures are in MB/s
// of UTF-16 text (two bytes per unit); allocations are counted through the global allocator to
// show that the scan itself allocates nothing once the token buffer has grown.

#include "Core/Languages/LanguageRegistry.h"
#include "Highlight/Tokenizer.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Measures how fast a `Tokenizer` scans large generated C++ and JSON texts, and how often that
// scan calls the global allocator. Each benchmark takes a text that is built on first use and
// kept, and passes it to `tokenizeLines`, which splits it into lines and picks the tokenizer
// before the timed loop starts. The loop then feeds the lines in order, handing the state returned
// for one line to the next. The replaced `operator new` bumps one shared counter, and reading it
// before and after each pass gives the allocations of that pass.
std::atomic<std::size_t> allocationCount{0};

} // namespace

// Calls that reach `operator new` are counted, while code that calls `malloc` directly goes
// unseen. Replacing it obliges the deletes below to use `free`, since the memory comes from
// `malloc`.
void *operator new(std::size_t size)
{
    // Relaxed order is enough because the counter guards no other data.
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    // `malloc(0)` may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

constexpr qsizetype fileUnits = 25 * 1024 * 1024;

// Repeats `block` (with its counter replaced) until the text holds `fileUnits` units.
QString repeated(const char *block)
{
    QString text;
    // The last block can run past `fileUnits` before the cut; the spare 4096 units hold that
    // overshoot without a reallocation.
    text.reserve(fileUnits + 4096);
    for (int index = 0; text.size() < fileUnits; ++index)
        text += QString::fromLatin1(block).replace(QStringLiteral("@N"), QString::number(index));
    // The cut can fall inside a block, so the text may end in the middle of a line or token.
    text.truncate(fileUnits);
    return text;
}

const QString &cppText()
{
    static const QString text = repeated(R"(#include <vector>
#include "widget@N.h"

/* Keeps the running totals of one widget.
   Recomputed whenever a value changes. */
namespace widgets {

template <typename Value>
class Accumulator@N final : public Base {
public:
    explicit Accumulator@N(std::size_t capacity) : m_values(capacity, 0) {}

    // Adds one value and returns the new total.
    [[nodiscard]] long long add(const Value &value) noexcept
    {
        if (value < 0 || value > 0x7FFFu)
            return m_total;
        m_values.push_back(static_cast<int>(value) * 3 / 2 + 1.5e-3f);
        for (int index = 0; index < static_cast<int>(m_values.size()); ++index)
            m_total += m_values[index] % 7;
        std::printf("total %lld for '%c'\n", m_total, 'x');
        return m_total;
    }

private:
    std::vector<int> m_values;
    long long m_total = @N;
};

} // namespace widgets
)");
    return text;
}

const QString &jsonText()
{
    static const QString text = repeated(R"(  {
    "id": @N,
    "name": "Item number @N with a \"quoted\" word",
    "active": true,
    "price": -12.50e+3,
    "ratio": 0.125,
    "tags": ["alpha", "beta", "gamma", "delta"],
    "owner": {"first": "Ada", "last": "Lovelace", "email": null},
    "history": [{"at": "2024-01-01T00:00:00Z", "value": 1}, {"at": "2024-02-01T00:00:00Z", "value": 2}]
  },
)");
    return text;
}

struct Line {
    qsizetype start;
    qsizetype length;
};

// Offsets leave out the newline. "a\nb" gives {0, 1} and {2, 1}; "a\n" gives {0, 1} and an empty
// {2, 0}, because `start` may equal the size once. An empty text gives one empty line.
std::vector<Line> linesOf(const QString &text)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        lines.push_back({start, end - start});
        start = end + 1;
    }
    return lines;
}

// An id the registry does not know falls back to plain text instead of failing, so a mistyped id
// would still produce figures.
Tokenizer tokenizerFor(const char *id)
{
    const LanguageRegistry &registry = LanguageRegistry::shared();
    const auto definition = registry.language(QString::fromLatin1(id));
    return Tokenizer(registry.lexicon(definition.value_or(registry.plainText())));
}

enum class Delivery { buffer, callback };

void tokenizeLines(benchmark::State &state, const QString &text, const char *languageID, Delivery delivery,
                   bool classify)
{
    const Tokenizer tokenizer = tokenizerFor(languageID);
    const std::vector<Line> lines = linesOf(text);
    // The view borrows the text's storage, so slicing out a line copies nothing.
    const QStringView view(text);
    std::vector<Tokenizer::Token> tokens;
    tokens.reserve(1024);
    std::size_t tokenCount = 0;
    std::size_t allocations = 0;

    for (auto _ : state) {
        const std::size_t allocationsBefore = allocationCount.load(std::memory_order_relaxed);
        // Every pass starts afresh; within it the state carries over, so that a block comment
        // opened on one line is still open on the next.
        LineState lineState = LineState::normal;
        std::size_t count = 0;
        for (const Line &line : lines) {
            const QStringView units = view.sliced(line.start, line.length);
            if (delivery == Delivery::buffer) {
                // Clearing keeps the capacity, so a buffer that had to grow in one pass does not
                // grow again in the next.
                tokens.clear();
                lineState = tokenizer.tokenize(units, line.start, lineState, classify, tokens);
                count += tokens.size();
            } else {
                lineState = tokenizer.tokenize(units, line.start, lineState, classify,
                                               [&count](TextRange, TokenKind) { ++count; });
            }
        }
        benchmark::DoNotOptimize(lineState);
        tokenCount = count;
        allocations += allocationCount.load(std::memory_order_relaxed) - allocationsBefore;
    }

    const double bytes = double(text.size()) * 2.0;
    // The library multiplies this per-pass amount by the iterations and divides by the time:
    // 26,214,400 units are 52.4288 MB a pass.
    state.counters["UTF16_MB"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["tokens"] = double(tokenCount);
    state.counters["allocs/iter"] = double(allocations) / double(state.iterations());
}

void BM_TokenizeCppBuffer(benchmark::State &state)
{
    tokenizeLines(state, cppText(), "cpp", Delivery::buffer, true);
}

void BM_TokenizeCppCallback(benchmark::State &state)
{
    tokenizeLines(state, cppText(), "cpp", Delivery::callback, true);
}

void BM_TokenizeCppCatchUp(benchmark::State &state)
{
    tokenizeLines(state, cppText(), "cpp", Delivery::callback, false);
}

void BM_TokenizeJsonBuffer(benchmark::State &state)
{
    tokenizeLines(state, jsonText(), "json", Delivery::buffer, true);
}

void BM_TokenizeJsonCallback(benchmark::State &state)
{
    tokenizeLines(state, jsonText(), "json", Delivery::callback, true);
}

} // namespace

BENCHMARK(BM_TokenizeCppBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeCppCallback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeCppCatchUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeJsonBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeJsonCallback)->Unit(benchmark::kMillisecond);
