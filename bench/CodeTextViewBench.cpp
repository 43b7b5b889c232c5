// What scrolling a large file costs with everything the editor draws around the text: a
// 25 MB, 500,000-line source in a 1200 x 800 pane with line numbers, the document map,
// indentation guides and invisible marks. Each figure is the median (or 90th percentile) of
// many frames, in milliseconds.
//
// And what the editing commands cost on large texts: sorting and commenting 100,000 lines, and
// word completion in the 25 MB source, both the candidates after the pause and each keystroke
// while the list is open.

#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/LineIndex.h"
#include "Core/Languages/LanguageRegistry.h"
#include "Editor/CodeTextView.h"
#include "Editor/DocumentMapView.h"
#include "Editor/EditorCommands.h"
#include "Editor/EditorContainerView.h"
#include "Editor/EditorSessionInterface.h"
#include "Editor/GutterView.h"
#include "Editor/LineEditing.h"
#include "Highlight/SyntaxHighlighter.h"
#include "Platform/CommandRegistry.h"
#include "Platform/ThreadClock.h"
#include "Text/TextCommands.h"
#include "Text/TextStorage.h"
#include "Text/UndoManager.h"

#include "BenchCorpus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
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
        // The program registers them as it starts; the editor's keys find them there.
        registerTextCommands(CommandRegistry::shared());
        registerEditorCommands(CommandRegistry::shared());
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

double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double threadCpuMs()
{
    return std::chrono::duration<double, std::milli>(ThreadClock::now().time_since_epoch()).count();
}

// The first `count` lines of the large source.
QString sourceLines(int count)
{
    const QString &source = BenchCorpus::largeSource();
    qsizetype end = 0;
    for (int line = 0; line < count; ++line)
        end = source.indexOf(u'\n', end) + 1;
    return source.first(end);
}

// Runs `command` on the whole text of a shown pane, then undoes it for the next run; reports
// the command's time and how many undo steps it made.
void wholeTextCommand(benchmark::State &state, const QString &text, const std::function<void(CodeTextView &)> &command)
{
    BenchSession session(text);
    UndoManager &undo = session.buffer.documentUndoManager();
    std::vector<double> samples;
    std::vector<double> cpu;
    std::vector<double> undoing;
    int steps = 0;
    for (auto _ : state) {
        session.view->setSelectedRange(TextRange{0, session.buffer.textStorage().length()});
        const double cpuBefore = threadCpuMs();
        samples.push_back(elapsedMs([&] { command(*session.view); }));
        cpu.push_back(threadCpuMs() - cpuBefore);
        QCoreApplication::processEvents();
        undoing.push_back(elapsedMs([&] {
            for (steps = 0; undo.canUndo(); ++steps)
                session.view->undo();
        }));
        QCoreApplication::processEvents();
    }
    state.counters["command_median_ms"] = percentile(samples, 0.5);
    // The same without the time other programs on the machine took from it.
    state.counters["command_cpu_median_ms"] = percentile(cpu, 0.5);
    state.counters["undo_median_ms"] = percentile(undoing, 0.5);
    state.counters["undo_steps"] = steps;
}

void BM_SortLines100k(benchmark::State &state)
{
    QRandomGenerator random(11);
    QString text;
    for (int line = 0; line < 100'000; ++line)
        text += QStringLiteral("%1item%2 value %3\n")
                    .arg(random.bounded(2) ? QStringLiteral("I") : QStringLiteral("i"))
                    .arg(random.bounded(100'000))
                    .arg(random.bounded(1000));
    wholeTextCommand(state, text, [](CodeTextView &view) { view.sortSelectedLines(true); });
    // Of which the sort itself, without the edit.
    state.counters["sort_only_ms"] = elapsedMs([&] { LineEditing::sortedLines(text, true); });
}
BENCHMARK(BM_SortLines100k)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ToggleComment100k(benchmark::State &state)
{
    const std::optional<LanguageDefinition> cpp = LanguageRegistry::shared().language(QStringLiteral("cpp"));
    wholeTextCommand(state, sourceLines(100'000), [&](CodeTextView &view) { view.toggleLineComment(*cpp); });
}
BENCHMARK(BM_ToggleComment100k)->Iterations(5)->Unit(benchmark::kMillisecond);

// Types four characters and deletes them again, one key event each, timing each event.
void typeAndDeleteBack(CodeTextView &view, std::vector<double> &samples)
{
    for (const QChar c : QStringLiteral("ue_4")) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        samples.push_back(elapsedMs([&] { QCoreApplication::sendEvent(&view, &key); }));
    }
    for (int i = 0; i < 4; ++i) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        samples.push_back(elapsedMs([&] { QCoreApplication::sendEvent(&view, &key); }));
    }
}

// The candidates for "val" in the middle of the 25 MB source (hundreds of "value_<n>"), as the
// pause asks for them; then keystrokes typed while the list they fill is open.
void BM_CompletionIn25MB(benchmark::State &state)
{
    BenchSession session(BenchCorpus::largeSource());
    CodeTextView &view = *session.view;
    const qsizetype middle = session.buffer.textStorage().length() / 2;
    const qsizetype lineStart = view.lineRangeForRange(TextRange{middle, 0}).location;
    view.setSelectedRange(TextRange{lineStart, 0});
    view.insertText(QStringLiteral("val"));
    std::vector<double> candidates;
    std::vector<double> keystrokes;
    std::vector<double> alone;
    qsizetype offered = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i)
            candidates.push_back(elapsedMs([&] { offered = view.completions(view.rangeForUserCompletion()).size(); }));
        view.complete();
        typeAndDeleteBack(view, keystrokes);
        view.dismissCompletions();
        typeAndDeleteBack(view, alone);
    }
    state.counters["keystroke_alone_p90_ms"] = percentile(alone, 0.9);
    state.counters["candidates"] = double(offered);
    state.counters["candidates_median_ms"] = percentile(candidates, 0.5);
    state.counters["keystroke_with_list_p90_ms"] = percentile(keystrokes, 0.9);
    state.counters["keystroke_with_list_max_ms"] = percentile(keystrokes, 1.0);
}
BENCHMARK(BM_CompletionIn25MB)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
