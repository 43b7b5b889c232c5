// Writing a Markdown plug-in's preview blocks of 423 KB of README text as the preview's rich
// text and laying it out at 800 px, beside Qt's own QTextDocument::setMarkdown and layout of the
// same Markdown in the same iterations ("qt_ms", and "ratio": ours over Qt's; target ≤ 1.0).
// Also the report of the top block that every scroll makes (target ≤ 1 ms), and the hover
// button's hit test.
//
// The blocks are the built-in Markdown plug-in's, as the build puts it beside the program.

#include "Core/Appearance/Theme.h"
#include "Core/Preview/PreviewNode.h"
#include "Views/Preview/PreviewDocumentView.h"
#include "Views/Preview/PreviewTextBuilder.h"
#include "Views/Preview/PreviewTextView.h"

#include "MarkdownFixture.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextFrame>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr qreal benchWidth = 800;

PreviewStyle benchStyle()
{
    PreviewStyle style;
    style.theme = Theme::defaultLight();
    style.bodySize = 13;
    style.codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    style.codeFont.setPointSizeF(12);
    return style;
}

const QList<PreviewNode> &readmeNodes()
{
    static const QList<PreviewNode> nodes = [] {
        MarkdownFixture &fixture = markdownFixture();
        return fixture.failure.isEmpty() ? PreviewNode::nodes(fixture.script.context(), fixture.blocks, 0)
                                         : QList<PreviewNode>();
    }();
    return nodes;
}

// Lays a document out to its end at the bench's width.
void layOut(QTextDocument &document)
{
    document.setTextWidth(benchWidth);
    document.documentLayout()->frameBoundingRect(document.rootFrame());
}

double secondsTaken(auto &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ours: blocks to document, then layout; Qt's setMarkdown and layout timed in the same
// iterations, outside the measured time.
void BM_PreviewTextOfReadme(benchmark::State &state)
{
    if (skipsWithoutMarkdown(state))
        return;
    const QList<PreviewNode> &nodes = readmeNodes();
    const QString &markdown = markdownFixture().text;
    const PreviewStyle style = benchStyle();
    double buildSeconds = 0;
    double layoutSeconds = 0;
    double qtSeconds = 0;
    for (auto _ : state) {
        PreviewRendering rendering;
        buildSeconds += secondsTaken([&] { rendering = PreviewTextBuilder::render(nodes, style); });
        layoutSeconds += secondsTaken([&] { layOut(*rendering.document); });
        state.PauseTiming();
        qtSeconds += secondsTaken([&] {
            QTextDocument qt;
            qt.setMarkdown(markdown);
            layOut(qt);
        });
        rendering = {};
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["blocks"] = double(nodes.size());
    state.counters["build_ms"] = buildSeconds / iterations * 1e3;
    state.counters["layout_ms"] = layoutSeconds / iterations * 1e3;
    state.counters["qt_ms"] = qtSeconds / iterations * 1e3;
    state.counters["ratio"] = (buildSeconds + layoutSeconds) / qtSeconds;
}
BENCHMARK(BM_PreviewTextOfReadme)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Qt's own Markdown reading and layout of the same text, alone.
void BM_QtSetMarkdownOfReadme(benchmark::State &state)
{
    if (skipsWithoutMarkdown(state))
        return;
    const QString &markdown = markdownFixture().text;
    for (auto _ : state) {
        QTextDocument qt;
        qt.setMarkdown(markdown);
        layOut(qt);
    }
}
BENCHMARK(BM_QtSetMarkdownOfReadme)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A document view showing the README, 800 px wide, shown offscreen.
struct ShownReadme {
    PreviewDocumentView view;
    int reports = 0;

    ShownReadme()
    {
        view.resize(int(benchWidth), 900);
        view.show();
        view.setOnTopBlock([this](int) { ++reports; });
        view.present(readmeNodes(), benchStyle());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

// One scroll step: the text view scrolls and the view reports the block at the top.
void BM_PreviewScrollTopBlockReport(benchmark::State &state)
{
    if (skipsWithoutMarkdown(state))
        return;
    ShownReadme shown;
    QScrollBar *scroll = shown.view.textView()->verticalScrollBar();
    const int range = scroll->maximum();
    int step = 0;
    for (auto _ : state) {
        // Spread over the whole document, as a drag of the scroll bar would.
        step = (step + 7919) % 1000;
        scroll->setValue(range * step / 1000);
    }
    state.counters["blocks"] = double(shown.view.textView()->rendering().blockStarts.size());
    state.counters["reports"] = double(shown.reports);
}
BENCHMARK(BM_PreviewScrollTopBlockReport)->Unit(benchmark::kMicrosecond);

// The top-block lookup alone.
void BM_PreviewTopVisibleBlock(benchmark::State &state)
{
    if (skipsWithoutMarkdown(state))
        return;
    ShownReadme shown;
    PreviewTextView *text = shown.view.textView();
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum() / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(text->topVisibleBlock());
}
BENCHMARK(BM_PreviewTopVisibleBlock)->Unit(benchmark::kMicrosecond);

// The hover button's hit test at a point in the middle of the document.
void BM_PreviewCopyRegionHitTest(benchmark::State &state)
{
    if (skipsWithoutMarkdown(state))
        return;
    ShownReadme shown;
    PreviewTextView *text = shown.view.textView();
    QScrollBar *scroll = text->verticalScrollBar();
    scroll->setValue(scroll->maximum() / 2);
    const QPointF point(400, scroll->value() + 300);
    for (auto _ : state)
        benchmark::DoNotOptimize(text->region(point));
}
BENCHMARK(BM_PreviewCopyRegionHitTest)->Unit(benchmark::kMicrosecond);

} // namespace
