// What a keystroke into a tall column selection costs: one character typed into every row of
// a 10,000-row column (a 10,000-line source, the rectangle at column 12 of every line), with
// the repaint of the pane that follows it, and the one undo step that takes it all back.
// Target: 20 ms per keystroke including the paint. Figures are medians in milliseconds.

#include "Core/Documents/EditorDocument.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorCommands.h"
#include "Editor/EditorSessionInterface.h"
#include "Platform/CommandRegistry.h"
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
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int rows = 10000;

class ColumnSession : public EditorSessionInterface {
public:
    explicit ColumnSession(const QString &text)
        : buffer(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable())
        , view(&buffer.textStorage(), &buffer.documentUndoManager())
    {
        // The program registers them as it starts; the editor's keys find them there.
        registerTextCommands(CommandRegistry::shared());
        registerEditorCommands(CommandRegistry::shared());
        buffer.textStorage().setString(text);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(12);
        view.setFont(font);
        view.setTextContainerInset(QSizeF(6, 6));
        view.setSession(this);
        view.resize(1200, 800);
        view.show();
        QCoreApplication::processEvents();
    }

    CodeTextView *textView() const override { return const_cast<CodeTextView *>(&view); }
    EditorDocument &document() const override { return buffer; }
    void toggleBookmark(qint64) override {}

    mutable EditorDocument buffer;
    CodeTextView view;
};

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void paint(CodeTextView &view, QImage &image)
{
    QPainter painter(&image);
    view.viewport()->render(&painter);
}

void BM_TypeIntoTenThousandRows(benchmark::State &state)
{
    const QStringList source = BenchCorpus::largeSource().split(u'\n').mid(0, rows);
    ColumnSession session(source.join(u'\n'));
    CodeTextView &view = session.view;
    UndoManager &undo = session.buffer.documentUndoManager();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const QString original = session.buffer.textStorage().string();

    std::vector<double> typing;
    std::vector<double> undoing;
    bool oneStep = true;
    for (auto _ : state) {
        view.selectRectangle({0, 12}, {rows - 1, 12});
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendEvent(&view, &key);
        paint(view, image);
        typing.push_back(elapsedMs(timer));
        oneStep &= view.columnRanges().size() == rows && undo.undoActionName() == QStringLiteral("Column Typing");

        timer.restart();
        view.undo();
        paint(view, image);
        undoing.push_back(elapsedMs(timer));
        oneStep &= session.buffer.textStorage().string() == original && !undo.canUndo();
        // The step closes at the next turn of the event loop, as between two keystrokes.
        QCoreApplication::processEvents();
    }
    state.counters["keystroke_ms"] = median(typing);
    state.counters["undo_ms"] = median(undoing);
    state.counters["one_undo_step"] = oneStep ? 1 : 0;
    std::printf("Typing one character into %d column rows, with the paint: %.2f ms (target 20 ms); "
                "undoing it in one step: %.2f ms (%s)\n",
                rows, median(typing), median(undoing), oneStep ? "one step" : "NOT one step");
}
BENCHMARK(BM_TypeIntoTenThousandRows)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace
