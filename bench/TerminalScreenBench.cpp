// A terminal's output through our screen model (libvterm's state layer under a ring of rows)
// and, in the same run, through libvterm's own screen layer, fed the way the terminal view
// feeds it: 4 KiB pieces of output whose line breaks the pty made CR LF, on a 120 × 40 screen
// with 10,000 lines of scroll-back. The screen layer's scroll-back keeps each line that leaves
// the top, as a view on it must. Figures are MB/s of output; compare the pairs of one payload.
// Our runs count the bytes their scroll-back holds at the end (scrollback_bytes).

#include "Terminal/TerminalScreen.h"

#include <benchmark/benchmark.h>

#include <vterm.h>

#include <QDir>
#include <QFile>

#include <deque>
#include <string>
#include <vector>

namespace {

constexpr int benchRows = 40;
constexpr int benchColumns = 120;
constexpr int benchScrollback = 10'000;
constexpr std::size_t benchPiece = 4096;
constexpr std::size_t payloadBytes = 4 * 1024 * 1024;

std::string withCrLf(const std::string &text)
{
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    for (const char byte : text) {
        if (byte == '\n')
            converted += '\r';
        converted += byte;
    }
    return converted;
}

std::string repeatedTo(const std::string &block)
{
    std::string text;
    while (text.size() < payloadBytes)
        text += block;
    return withCrLf(text);
}

const std::string &cHeaders()
{
    static const std::string text = [] {
        std::string all;
        const QStringList names = QDir(QStringLiteral("/usr/include")).entryList({QStringLiteral("*.h")}, QDir::Files, QDir::Name);
        for (const QString &name : names) {
            QFile file(QStringLiteral("/usr/include/") + name);
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll().toStdString();
            if (all.size() >= payloadBytes)
                break;
        }
        return repeatedTo(all);
    }();
    return text;
}

const std::string &yesLines()
{
    static const std::string text = repeatedTo("y\n");
    return text;
}

const std::string &colourCells()
{
    static const std::string text = [] {
        std::string screen = "\x1b[H";
        for (int row = 0; row < benchRows; ++row) {
            for (int column = 0; column < benchColumns; ++column) {
                const int colour = (row * benchColumns + column) % 256;
                screen += "\x1b[38;5;" + std::to_string(colour) + ";48;5;" + std::to_string(255 - colour) + "m";
                screen += char('!' + (row + column) % 90);
            }
            if (row + 1 < benchRows)
                screen += "\r\n";
        }
        return repeatedTo(screen + "\x1b[0m");
    }();
    return text;
}

const std::string &mixedUnicode()
{
    static const std::string text = repeatedTo(
        "Grüße aus Köln, naïve café — Ελληνικά κείμενα, русский текст, 中文字符和日本語のかな, 한국어 문장\n"
        "e\u0301 a\u0308 n\u0303 combining, emoji 😀🚀✨ and ➜ arrows ← → ↑ ↓, box ┌─┬─┐ │ │ └─┴─┘\n"
        "plain ASCII line with some words in it to keep the mix honest, 0123456789\n");
    return text;
}

// Ten thousand lines of 117 characters and more, as a compiler's or a log's output might be.
const std::string &longLines()
{
    static const std::string text = [] {
        static constexpr std::string_view words[] = {"static", "const", "return", "value", "std::size_t", "offset",
                                                     "warning:", "unused", "variable", "[-Wunused]", "src/Terminal/", "42"};
        std::string all;
        for (int line = 0; line < benchScrollback + benchRows; ++line) {
            std::string row = std::to_string(line) + ":";
            for (std::size_t word = std::size_t(line); row.size() < 117; ++word)
                row += std::string(words[word % std::size(words)]) + ' ';
            row.resize(117);
            all += row + '\n';
        }
        return withCrLf(all);
    }();
    return text;
}

void feedOurScreen(benchmark::State &state, const std::string &payload)
{
    std::size_t scrollbackBytes = 0;
    int scrollbackRows = 0;
    for (auto _ : state) {
        TerminalScreen screen(benchRows, benchColumns, benchScrollback);
        for (std::size_t offset = 0; offset < payload.size(); offset += benchPiece)
            screen.write(std::string_view(payload).substr(offset, benchPiece));
        benchmark::DoNotOptimize(screen.cursor());
        scrollbackBytes = screen.scrollbackBytes();
        scrollbackRows = screen.scrollbackSize();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(payload.size()));
    state.counters["scrollback_bytes"] = double(scrollbackBytes);
    state.counters["scrollback_rows"] = scrollbackRows;
}

// libvterm's screen layer with a scroll-back of whole cell rows, as a view built on it keeps.
struct ScreenLayerScrollback {
    std::deque<std::vector<VTermScreenCell>> lines;

    static int damage(VTermRect, void *) { return 1; }
    static int pushLine(int columns, const VTermScreenCell *cells, void *user)
    {
        auto *self = static_cast<ScreenLayerScrollback *>(user);
        if (self->lines.size() == benchScrollback)
            self->lines.pop_front();
        self->lines.emplace_back(cells, cells + columns);
        return 1;
    }
};

void feedScreenLayer(benchmark::State &state, const std::string &payload)
{
    for (auto _ : state) {
        ScreenLayerScrollback scrollback;
        VTerm *vterm = vterm_new(benchRows, benchColumns);
        vterm_set_utf8(vterm, 1);
        VTermScreen *screen = vterm_obtain_screen(vterm);
        static const VTermScreenCallbacks callbacks = {
            .damage = &ScreenLayerScrollback::damage, .moverect = nullptr, .movecursor = nullptr, .settermprop = nullptr,
            .bell = nullptr, .resize = nullptr, .sb_pushline = &ScreenLayerScrollback::pushLine, .sb_popline = nullptr,
        };
        vterm_screen_set_callbacks(screen, &callbacks, &scrollback);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
        vterm_screen_reset(screen, 1);
        for (std::size_t offset = 0; offset < payload.size(); offset += benchPiece) {
            const std::size_t length = std::min(benchPiece, payload.size() - offset);
            vterm_input_write(vterm, payload.data() + offset, length);
            vterm_screen_flush_damage(screen);
        }
        benchmark::DoNotOptimize(scrollback.lines.size());
        vterm_free(vterm);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(payload.size()));
}

void BM_CHeaders_OurScreen(benchmark::State &state) { feedOurScreen(state, cHeaders()); }
void BM_CHeaders_ScreenLayer(benchmark::State &state) { feedScreenLayer(state, cHeaders()); }
void BM_YesLines_OurScreen(benchmark::State &state) { feedOurScreen(state, yesLines()); }
void BM_YesLines_ScreenLayer(benchmark::State &state) { feedScreenLayer(state, yesLines()); }
void BM_Colour256Cells_OurScreen(benchmark::State &state) { feedOurScreen(state, colourCells()); }
void BM_Colour256Cells_ScreenLayer(benchmark::State &state) { feedScreenLayer(state, colourCells()); }
void BM_MixedUnicode_OurScreen(benchmark::State &state) { feedOurScreen(state, mixedUnicode()); }
void BM_MixedUnicode_ScreenLayer(benchmark::State &state) { feedScreenLayer(state, mixedUnicode()); }
// The store's bytes for a full scroll-back of 117-character lines (the counter), and the time
// to fill it, beside the screen layer keeping the same lines as rows of cells.
void BM_LongLines_OurScreen(benchmark::State &state) { feedOurScreen(state, longLines()); }
void BM_LongLines_ScreenLayer(benchmark::State &state) { feedScreenLayer(state, longLines()); }

// What a frame of the view costs in the scroll-back: 50 rows of 117 characters read from the
// store, each frame far from the last so that none is among the rows kept decoded.
void BM_ScrollbackFrameOf50Rows(benchmark::State &state)
{
    TerminalScreen screen(benchRows, benchColumns, benchScrollback);
    const std::string &payload = longLines();
    for (std::size_t offset = 0; offset < payload.size(); offset += benchPiece)
        screen.write(std::string_view(payload).substr(offset, benchPiece));
    const int rows = screen.scrollbackSize();
    int first = 0;
    for (auto _ : state) {
        for (int index = 0; index < 50; ++index)
            benchmark::DoNotOptimize(screen.scrollbackRow((first + index) % rows).cells.data());
        first = (first + 997) % rows;
    }
}

// A step of a drag of the panel's edge over a full scroll-back: the width goes one column
// narrower and back by turns, and every line is laid out again. From 120 columns the 117-
// character lines still fit one row; at 100 each takes two rows and the scroll-back drops the
// older half once, after which each step wraps the same rows again. The mixed lines, a third
// of them with wide characters and some with combining ones, wrap at 60 columns.
void reflowFullScrollback(benchmark::State &state, const std::string &payload, int width)
{
    TerminalScreen screen(benchRows, benchColumns, benchScrollback);
    for (std::size_t offset = 0; offset < payload.size(); offset += benchPiece)
        screen.write(std::string_view(payload).substr(offset, benchPiece));
    screen.resize(benchRows, width);
    int step = 0;
    for (auto _ : state)
        screen.resize(benchRows, width - (++step % 2));
    state.counters["scrollback_rows"] = screen.scrollbackSize();
}

void BM_ReflowFullScrollback_LinesFit(benchmark::State &state) { reflowFullScrollback(state, longLines(), benchColumns); }
void BM_ReflowFullScrollback_LinesWrap(benchmark::State &state) { reflowFullScrollback(state, longLines(), 100); }
void BM_ReflowFullScrollback_MixedUnicode(benchmark::State &state) { reflowFullScrollback(state, mixedUnicode(), 60); }
// One line without a break through the whole scroll-back and the screen, as a minified file
// sent to the terminal leaves it.
void BM_ReflowFullScrollback_OneLine(benchmark::State &state)
{
    static const std::string line(std::size_t(benchColumns) * (benchScrollback + benchRows), 'x');
    reflowFullScrollback(state, line, 100);
}

} // namespace

BENCHMARK(BM_ReflowFullScrollback_LinesFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReflowFullScrollback_LinesWrap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReflowFullScrollback_MixedUnicode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReflowFullScrollback_OneLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CHeaders_OurScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CHeaders_ScreenLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YesLines_OurScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YesLines_ScreenLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Colour256Cells_OurScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Colour256Cells_ScreenLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedUnicode_OurScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedUnicode_ScreenLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLines_OurScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLines_ScreenLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollbackFrameOf50Rows)->Unit(benchmark::kMicrosecond);
