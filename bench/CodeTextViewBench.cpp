// What scrolling a large file costs with everything the editor draws around the text: a
// 25 MB, 500,000-line source in a 1200 x 800 pane with line numbers, the document map,
// indentation guides and invisible marks. Each figure is the median (or 90th percentile) of
// many frames, in milliseconds.

#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/LineIndex.h"
#include "Core/Languages/LanguageRegistry.h"
#include "Editor/CodeTextView.h"
#include "Editor/DocumentMapView.h"
#include "Editor/EditorContainerView.h"
#include "Editor/EditorSessionInterface.h"
#include "Editor/GutterView.h"
#include "Highlight/SyntaxHighlighter.h"

#include "BenchCorpus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

class BenchSession : public EditorSessionInterface {
public:
    explicit BenchSession(const QString &text)
        : buffer(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable())
        , view(new CodeTextView(&buffer.textStorage(), &buffer.documentUndoManager()))
        , gutter(new GutterView)
        , map(new DocumentMapView)
        , container(gutter, view, map)
    {
        buffer.textStorage().setString(text);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(12);
        view->setFont(font);
        view->setTextContainerInset(QSizeF(6, 6));
        view->setTabInterval(4 * view->characterWidth());
        view->setShowsIndentGuides(true);
        view->setShowsInvisibles(true);
        view->setHighlightsCurrentLine(true);
        view->setSession(this);
        gutter->setSession(this);
        map->setSession(this);
        gutter->updateWidth(currentLineIndex().lineCount());
        container.setShowsDocumentMap(true);
        map->show();
        container.resize(1200, 800);
        container.layoutSubviews();
        container.show();
        QCoreApplication::processEvents();
    }

    CodeTextView *textView() const override { return view; }
    EditorDocument &document() const override { return buffer; }
    void toggleBookmark(qint64) override {}

    mutable EditorDocument buffer;
    CodeTextView *view;
    GutterView *gutter;
    DocumentMapView *map;
    EditorContainerView container;
};

// The sample that `fraction` of the samples do not exceed.
double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(double(samples.size()) * fraction))];
}

// The whole pane painted once: gutter, text and map.
void paintFrame(QWidget &pane, QImage &image)
{
    QPainter painter(&image);
    pane.render(&painter);
}

// Scrolls, then paints the pane: with everything on, or, for comparison, only the bare text
// view. `next` gives the scroll position of each sample.
void scrollAndPaint(benchmark::State &state, bool everything, const std::function<int(QScrollBar &, int)> &next)
{
    BenchSession session(BenchCorpus::largeSource());
    if (!everything) {
        session.view->setShowsIndentGuides(false);
        session.view->setShowsInvisibles(false);
        session.view->setHighlightsCurrentLine(false);
    }
    QWidget &painted = everything ? static_cast<QWidget &>(session.container) : *session.view->viewport();
    const std::optional<LanguageDefinition> cpp = LanguageRegistry::shared().language(QStringLiteral("cpp"));
    SyntaxHighlighter highlighter(*cpp, Theme::defaultLight());
    QImage image(session.container.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar &scroll = *session.view->verticalScrollBar();

    // The first paint measures every line for the map; later ones only what changed.
    QElapsedTimer first;
    first.start();
    paintFrame(painted, image);
    const double firstFrame = double(first.nsecsElapsed()) / 1e6;

    std::vector<double> frames;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            scroll.setValue(next(scroll, i));
            // Colours come from the highlighter's pass over what is now visible, as in the
            // editor; that pass is the highlighter's cost, not the frame's.
            highlighter.highlight(session.buffer.textStorage(), session.view->visibleCharacterRange(),
                                  session.currentLineIndex());
            QElapsedTimer timer;
            timer.start();
            paintFrame(painted, image);
            frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["frame_median_ms"] = percentile(frames, 0.5);
    state.counters["frame_p90_ms"] = percentile(frames, 0.9);
    state.counters["first_frame_ms"] = firstFrame;
}

int pageDown(QScrollBar &scroll, int i)
{
    return scroll.maximum() / 2 + i * scroll.pageStep();
}

// Jumps as a drag in the document map makes them: to places never shown before.
int jump(QScrollBar &scroll, int)
{
    static QRandomGenerator random(7);
    return random.bounded(scroll.maximum() + 1);
}

void BM_PageDown(benchmark::State &state)
{
    scrollAndPaint(state, true, pageDown);
}
BENCHMARK(BM_PageDown)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PageDownTextOnly(benchmark::State &state)
{
    scrollAndPaint(state, false, pageDown);
}
BENCHMARK(BM_PageDownTextOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Jump(benchmark::State &state)
{
    scrollAndPaint(state, true, jump);
}
BENCHMARK(BM_Jump)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_JumpTextOnly(benchmark::State &state)
{
    scrollAndPaint(state, false, jump);
}
BENCHMARK(BM_JumpTextOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
