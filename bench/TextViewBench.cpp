// What a user feels of the text view on large files: opening one, typing in the middle of it,
// and jumping to its end. Each figure is the median of many samples, in milliseconds.

#include "Text/TextView.h"

#include "Platform/CommandRegistry.h"
#include "Text/TextCommands.h"
#include "Text/TextStorage.h"
#include "Text/UndoManager.h"

#include "BenchCorpus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int keystrokes = 400;

QFont editorFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(12);
    return font;
}

// Counts what the view paints, so that a frame is known to have been drawn.
class PaintCounter : public QObject {
public:
    int frames = 0;
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++frames;
            const QRect rect = static_cast<QPaintEvent *>(event)->rect();
            pixels += qint64(rect.width()) * rect.height();
        }
        return QObject::eventFilter(watched, event);
    }
};

struct Pane {
    std::unique_ptr<TextStorage> storage;
    UndoManager undoManager;
    std::unique_ptr<TextView> view;

    void open(const QString &text, bool wraps)
    {
        // The program registers them as it starts; the view's keys find them there.
        registerTextCommands(CommandRegistry::shared());
        storage = std::make_unique<TextStorage>(text);
        view = std::make_unique<TextView>(storage.get(), &undoManager);
        view->setFont(editorFont());
        view->setTextContainerInset(QSizeF(6, 6));
        view->setWrapsLines(wraps);
        view->resize(1000, 800);
        view->show();
        QCoreApplication::processEvents();
    }
};

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

double percentile90(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() * 9 / 10];
}

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void sendKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

QImage frameOf(TextView &view)
{
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&image);
    return image;
}

// Types in the middle of the text: a character, then Backspace, over and over, so that the
// line keeps its length. Each sample is one key press (edit, observers, undo registration)
// followed by the event loop's repaint of what the keystroke marked as changed, into the
// window's offscreen image. A whole-viewport frame is measured beside it.
void typeInTheMiddle(benchmark::State &state, const QString &text, bool wraps, qsizetype caret)
{
    Pane pane;
    pane.open(text, wraps);
    TextView &view = *pane.view;
    view.setSelectedRange(TextRange{caret, 0});
    view.centerSelectionInVisibleArea();
    QCoreApplication::processEvents();
    PaintCounter counter;
    view.viewport()->installEventFilter(&counter);

    std::vector<double> samples;
    std::vector<double> wholeFrames;
    for (auto _ : state) {
        for (int i = 0; i < keystrokes; ++i) {
            QElapsedTimer timer;
            timer.start();
            if (i % 2 == 0)
                sendKey(&view, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            else
                sendKey(&view, Qt::Key_Backspace, Qt::NoModifier);
            QCoreApplication::processEvents();
            samples.push_back(milliseconds(timer));
        }
    }
    const int keystrokeFrames = counter.frames;
    const qint64 keystrokePixels = counter.pixels;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(frameOf(view));
        wholeFrames.push_back(milliseconds(timer));
    }
    state.counters["keystroke_median_ms"] = median(samples);
    state.counters["keystroke_p90_ms"] = percentile90(samples);
    state.counters["painted_rows_px"] = keystrokeFrames ? double(keystrokePixels) / keystrokeFrames / view.viewport()->width() : 0;
    state.counters["full_frame_median_ms"] = median(wholeFrames);
}

void BM_OpenLargeSource(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.cpp"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(BenchCorpus::largeSource().toUtf8());
    }
    std::vector<double> samples;
    double readMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(file.readAll());
        readMs = milliseconds(timer);

        timer.restart();
        Pane pane;
        pane.open(text, false);
        benchmark::DoNotOptimize(frameOf(*pane.view));
        samples.push_back(milliseconds(timer));
        state.counters["lines"] = double(pane.storage->lineCount());
        state.counters["megabytes"] = double(file.size()) / 1e6;
    }
    state.counters["read_ms"] = readMs;
    state.counters["open_and_first_frame_ms"] = median(samples);
}
BENCHMARK(BM_OpenLargeSource)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_KeystrokeInLargeSource(benchmark::State &state)
{
    const QString &text = BenchCorpus::largeSource();
    const TextStorage probe(text);
    typeInTheMiddle(state, text, false, probe.lineStart(250'000) + 8);
}
BENCHMARK(BM_KeystrokeInLargeSource)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeystrokeInOneLineJsonWrapped(benchmark::State &state)
{
    const QString text = BenchCorpus::minifiedJson(5'000'000);
    typeInTheMiddle(state, text, true, text.size() / 2);
}
BENCHMARK(BM_KeystrokeInOneLineJsonWrapped)->Iterations(1)->Unit(benchmark::kMillisecond);

// Ctrl+End and the frame that follows, on a view that has only shown the top of the text:
// the end has never been laid out.
void jumpToEnd(benchmark::State &state, const QString &text, bool wraps)
{
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            Pane pane;
            pane.open(text, wraps);
            QElapsedTimer timer;
            timer.start();
            sendKey(pane.view.get(), Qt::Key_End, Qt::ControlModifier);
            benchmark::DoNotOptimize(frameOf(*pane.view));
            samples.push_back(milliseconds(timer));
        }
    }
    state.counters["jump_to_end_median_ms"] = median(samples);
    state.counters["jump_to_end_max_ms"] = *std::max_element(samples.begin(), samples.end());
}

void BM_JumpToEndOfLargeSource(benchmark::State &state)
{
    jumpToEnd(state, BenchCorpus::largeSource(), false);
}
BENCHMARK(BM_JumpToEndOfLargeSource)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_JumpToEndOfOneLineJsonWrapped(benchmark::State &state)
{
    jumpToEnd(state, BenchCorpus::minifiedJson(5'000'000), true);
}
BENCHMARK(BM_JumpToEndOfOneLineJsonWrapped)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
