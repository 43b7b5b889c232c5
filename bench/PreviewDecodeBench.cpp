// Decoding the blocks a Markdown preview plug-in hands back, beside the time the plug-in itself
// takes to make them with markdown-it in the same bare JavaScriptCore context: the decoding runs
// on the main thread after the plug-in's render function, and should cost a small part of it.
// Also the answers that once froze the window: a sparse array of 2^31 - 1 elements and a
// paragraph of ten million spans.
//
// The blocks are the built-in Markdown plug-in's, as the build puts it beside the program.

#include "Core/Preview/PreviewNode.h"

#include "MarkdownFixture.h"

#include <JavaScriptCore/JavaScript.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

namespace {

double secondsOf(auto &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The plug-in's render function: markdown-it's parse and the block objects made of its tokens.
void BM_MarkdownPluginRender(benchmark::State &state)
{
    if (skipsWithoutMarkdown(state))
        return;
    MarkdownFixture &fixture = markdownFixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.script.call("render", fixture.text));
    state.SetBytesProcessed(state.iterations() * fixture.text.toUtf8().size());
}
BENCHMARK(BM_MarkdownPluginRender)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// markdown-it's own HTML rendering of the same text, for scale.
void BM_MarkdownItHtml(benchmark::State &state)
{
    if (skipsWithoutMarkdown(state))
        return;
    MarkdownFixture &fixture = markdownFixture();
    fixture.script.evaluate(QStringLiteral("function html(text) { return markdown.render(text); }"));
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.script.call("html", fixture.text));
}
BENCHMARK(BM_MarkdownItHtml)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Decoding the plug-in's blocks, with the render function timed in the same iterations:
// "render_ms" and "ratio" (decoding over rendering) beside the decoding time.
void BM_DecodeMarkdownBlocks(benchmark::State &state)
{
    if (skipsWithoutMarkdown(state))
        return;
    MarkdownFixture &fixture = markdownFixture();
    double renderSeconds = 0;
    double decodeSeconds = 0;
    qsizetype blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        renderSeconds += secondsOf([&] { benchmark::DoNotOptimize(fixture.script.call("render", fixture.text)); });
        state.ResumeTiming();
        decodeSeconds += secondsOf([&] { blocks = PreviewNode::nodes(fixture.script.context(), fixture.blocks, 0).size(); });
    }
    const double iterations = double(state.iterations());
    state.counters["blocks"] = double(blocks);
    state.counters["decode_ms"] = decodeSeconds / iterations * 1e3;
    state.counters["render_ms"] = renderSeconds / iterations * 1e3;
    state.counters["ratio"] = decodeSeconds / renderSeconds;
}
BENCHMARK(BM_DecodeMarkdownBlocks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void decodeScriptAnswer(benchmark::State &state, const char *script)
{
    MarkdownPluginContext context;
    const JSValueRef answer = context.evaluate(QString::fromUtf8(script));
    if (!answer) {
        state.SkipWithError("the answer's script threw");
        return;
    }
    qsizetype blocks = 0;
    for (auto _ : state)
        blocks = PreviewNode::nodes(context.context(), answer, 0).size();
    state.counters["blocks"] = double(blocks);
}

// new Array(2 ** 31 - 1): its first 100,000 holes are read, and no more.
void BM_DecodeSparseArray(benchmark::State &state)
{
    decodeScriptAnswer(state, "var a = new Array(2 ** 31 - 1); a[0] = {type: 'rule'}; a");
}
BENCHMARK(BM_DecodeSparseArray)->Unit(benchmark::kMillisecond);

// One paragraph of ten million spans: its first 100,000 are read.
void BM_DecodeTenMillionSpans(benchmark::State &state)
{
    decodeScriptAnswer(state, "[{type: 'paragraph', spans: new Array(10000000).fill({text: 'a', bold: true})}]");
}
BENCHMARK(BM_DecodeTenMillionSpans)->Unit(benchmark::kMillisecond);

} // namespace
