// The document preview of a side-by-side pane, rendered by the built-in Markdown plug-in's
// script (markdown-it from libjs-markdown-it inside, in a bare JavaScriptCore context, as the
// plug-in runs), over this project's README ("text" 0) and 423 KB of README-like text (1):
// - from the end of the pause after typing to the new preview painted ("total_ms": the window
//   paints what changed, the new paragraph being in sight), beside
//   markdown-it's own render() of the same text to HTML in the same context ("html_ms");
//   "ratio" is total over HTML (target ≤ 1.5: showing a preview costs at most half as much
//   again as markdown-it's HTML would); on the way, the plug-in's render function alone
//   ("script_ms"), its answer read out of the engine ("read_ms") and decoded ("decode_ms"), the
//   rest of the way to the view ("handoff_ms"), the blocks written and laid out ("layout_ms")
//   and painted ("paint_ms"); "full_paint_ms", not counted, paints the whole pane again;
// - a keystroke in the text of a side-by-side pane beside one in a plain pane (target: no
//   dearer: the preview does not render per keystroke).
// With "atTheStart" the new paragraph comes first: the blocks that follow it all move.
// Settings and backups go to a temporary folder, never the user's.

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Workspace/TextChangeDebounce.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorSession.h"
#include "Platform/UserDefaults.h"
#include "Views/EditorArea/EditorAreaView.h"
#include "Views/EditorArea/EditorPaneView.h"
#include "Views/Preview/DocumentPreviewView.h"
#include "Views/Preview/PreviewDocumentView.h"
#include "Views/Preview/PreviewTextView.h"
#include "support/ScriptPreviewSource.h"

#include "MarkdownFixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString &previewBenchHome()
{
    static QTemporaryDir home;
    static const QString path = [] {
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(variable, QFile::encodeName(home.path()));
        return home.path();
    }();
    return path;
}

// This project's README.
QString projectReadme()
{
    QFile file(QStringLiteral(HALVENOR_SOURCE_DIR "/README.md"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A window of one pane, 1200 x 800, showing `text` as README.md in `mode`, previewed by the
// built-in Markdown plug-in.
struct PreviewWindow {
    PreviewWindow(PreviewMode mode, const QString &text)
        : bookmarks(UserDefaults::standard(), QStringLiteral("securityScopedBookmarks"))
        , workspace(UserDefaults::standard(), std::nullopt,
                    std::make_unique<SessionSnapshotStore>(previewBenchHome() + QStringLiteral("/backups")), bookmarks,
                    library, WindowScope::main())
    {
        EditorSession::installAsDocumentSessions();
        workspace.symbols().setRunner([](std::function<void()>) {});
        workspace.plugins().setPreviewSources({markdown.get()});
        area = std::make_unique<EditorAreaView>(workspace);
        area->resize(1200, 800);
        area->show();
        document = new EditorDocument(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable());
        document->setCustomName(QStringLiteral("README.md"));
        document->textStorage().setString(text);
        workspace.setDocuments({document});
        workspace.observe(*document);
        workspace.select(*document);
        paint();
        workspace.setPreviewMode(mode);
        paint();
    }

    ~PreviewWindow()
    {
        area.reset();
        workspace.plugins().setPreviewSources({});
    }

    void paint()
    {
        area->refreshNow();
        QCoreApplication::processEvents();
        area->repaint();
    }

    // The pause itself: whatever the window does after an edit (the editor colouring and
    // painting it, say) is done by the time the preview renders.
    void pause()
    {
        paint();
        QEventLoop waiting;
        QTimer::singleShot(DocumentPreviewView::pauseMs, &waiting, &QEventLoop::quit);
        waiting.exec();
    }

    EditorPaneView &pane() { return *area->panes().first(); }

    std::unique_ptr<ScriptPreviewSource> markdown = ScriptPreviewSource::markdown();
    BookmarkLibrary library;
    BookmarkStore bookmarks;
    Workspace workspace;
    std::unique_ptr<EditorAreaView> area;
    EditorDocument *document = nullptr;
};

// markdown-it's own way to show Markdown, with the options the plug-in parses with.
const QString htmlRender = QStringLiteral("(function () { var md = markdownit({html: true}); return function (text) { return md.render(text); }; })()");

double previewMedian(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

void BM_PreviewAfterThePause(benchmark::State &state)
{
    PreviewWindow window(PreviewMode::sideBySide, state.range(1) == 0 ? projectReadme() : readmeText(readmeBytes));
    if (!window.markdown->loadError().isEmpty()) {
        state.SkipWithError(window.markdown->loadError().toStdString().c_str());
        return;
    }
    DocumentPreviewView *preview = window.pane().preview();
    PreviewTextView &textView = *preview->documentView()->textView();
    const QString text = window.document->textStorage().string();
    std::vector<double> totals;
    std::vector<double> scripts;
    std::vector<double> htmls;
    std::vector<double> reads;
    std::vector<double> decodes;
    std::vector<double> handOffs;
    std::vector<double> layouts;
    std::vector<double> paints;
    std::vector<double> fullPaints;
    int edit = 0;
    for (auto _ : state) {
        // A new last (or first) paragraph each time, so that there is always something new to
        // draw; at the start every block after it moves.
        const QString paragraph = QStringLiteral("Edit %1.").arg(++edit);
        const QString edited = state.range(0) == 1 ? QString(paragraph + QStringLiteral("\n\n") + text)
                                                   : QString(text + QStringLiteral("\n\n") + paragraph + u'\n');
        window.document->textStorage().setString(edited);
        // The new paragraph in sight, as the preview beside the text keeps the block being typed
        // in; the editor drew the edit, and did what else it does after one, long before the
        // pause ended: that work is not the preview's.
        if (state.range(0) == 0)
            textView.verticalScrollBar()->setValue(textView.verticalScrollBar()->maximum());
        window.pause();
        QElapsedTimer clock;
        clock.start();
        const int drawn = preview->documentView()->renderCount();
        preview->textPause().fire();
        const double called = double(clock.nsecsElapsed()) / 1e6;
        while (preview->documentView()->renderCount() == drawn)
            QCoreApplication::processEvents();
        const double written = double(clock.nsecsElapsed()) / 1e6;
        // The window paints what the new blocks changed at its next turn, as it does on screen.
        QCoreApplication::sendPostedEvents();
        totals.push_back(double(clock.nsecsElapsed()) / 1e6);
        QElapsedTimer repaint;
        repaint.start();
        preview->repaint();
        fullPaints.push_back(double(repaint.nsecsElapsed()) / 1e6);
        scripts.push_back(window.markdown->lastScriptMs());
        reads.push_back(window.markdown->lastReadMs());
        decodes.push_back(window.markdown->lastDecodeMs());
        handOffs.push_back(called - scripts.back() - reads.back() - decodes.back());
        layouts.push_back(written - called);
        paints.push_back(totals.back() - written);
        // markdown-it after a pause of its own, as fresh or as stale as the preview found the
        // machine.
        window.pause();
        htmls.push_back(window.markdown->millisecondsToCall(htmlRender, edited).value_or(0));

    }
    state.counters["total_ms"] = previewMedian(totals);
    state.counters["script_ms"] = previewMedian(scripts);
    // The answer read out of the engine, and decoded into blocks.
    state.counters["read_ms"] = previewMedian(reads);
    state.counters["decode_ms"] = previewMedian(decodes);
    // The rest of the way from the pause to the text view: the text handed to the plug-in, the
    // blocks handed to the view.
    state.counters["handoff_ms"] = previewMedian(handOffs);
    // The blocks that changed written again in the preview's text, and laid out.
    state.counters["layout_ms"] = previewMedian(layouts);
    // What they changed painted by the window.
    state.counters["paint_ms"] = previewMedian(paints);
    state.counters["html_ms"] = previewMedian(htmls);
    state.counters["ratio"] = previewMedian(totals) / std::max(previewMedian(htmls), 1e-9);
    state.counters["blocks"] = double(preview->nodes().size());
    // The whole pane painted again, for comparison: what a window that did not paint only what
    // changed would add.
    state.counters["full_paint_ms"] = previewMedian(fullPaints);
}
BENCHMARK(BM_PreviewAfterThePause)
    ->ArgNames({"atTheStart", "text"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

void BM_KeystrokeBesideThePreview(benchmark::State &state)
{
    PreviewWindow window(state.range(0) == 1 ? PreviewMode::sideBySide : PreviewMode::source, readmeText(53 * 1024));
    CodeTextView &view = *window.pane().hostedSession()->textView();
    view.setSelectedRange({1000, 0});
    const int rendered = window.markdown->renderCount();
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        view.insertText(QStringLiteral("x"));
        // Paints what the key changed, as the window's next frame does.
        QCoreApplication::processEvents();
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["median_ms"] = previewMedian(samples);
    state.counters["renders"] = window.markdown->renderCount() - rendered;
}
BENCHMARK(BM_KeystrokeBesideThePreview)->ArgName("sideBySide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
