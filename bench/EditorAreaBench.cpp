// What the editor area costs when the user switches or opens tabs: switching between two open
// 25 MB documents until the new one is painted (target: 16 ms), and opening a new tab beside
// 100 open ones until the strip and the pane are painted (target: 5 ms). And a keystroke in a
// 25 MB document with and without the status bar under it, until the bar shows the new counts
// (target: no slower with the bar). Each figure is the
// median (and the 90th percentile) of many runs, in milliseconds. Settings and backups go to a
// temporary folder, never the user's.

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorSession.h"
#include "Highlight/SyntaxHighlighter.h"
#include "Platform/UserDefaults.h"
#include "Views/EditorArea/EditorAreaView.h"
#include "Views/StatusBar/StatusBarView.h"

#include "BenchCorpus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A private home for everything the window writes, made before anything reads a setting.
const QString &privateHome()
{
    static QTemporaryDir home;
    static const QString path = [] {
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(variable, QFile::encodeName(home.path()));
        return home.path();
    }();
    return path;
}

// One window's model and its editor area, 1200 x 800, shown offscreen.
struct Window {
    Window()
        : bookmarks(UserDefaults::standard(), QStringLiteral("securityScopedBookmarks"))
        , workspace(UserDefaults::standard(), std::nullopt,
                    std::make_unique<SessionSnapshotStore>(privateHome() + QStringLiteral("/backups")),
                    bookmarks, library, WindowScope::main())
    {
        workspace.symbols().setRunner([](std::function<void()>) {});
        area = std::make_unique<EditorAreaView>(workspace);
        area->resize(1200, 800);
        area->show();
    }

    ~Window() { area.reset(); }

    EditorDocument &add(const QString &name, const QString &text)
    {
        auto *document = new EditorDocument(QUuid::createUuid(), workspace.documents().size() + 1, std::nullopt,
                                            DocumentOrigin::editable());
        document->setCustomName(name);
        document->textStorage().setString(text);
        workspace.setDocuments(workspace.documents() + QList<EditorDocument *>{document});
        workspace.observe(*document);
        return *document;
    }

    // Until the panes are rebuilt, the hosted editor has been told, and the area painted.
    void paint()
    {
        area->refreshNow();
        QCoreApplication::processEvents();
        area->repaint();
    }

    BookmarkLibrary library;
    BookmarkStore bookmarks;
    Workspace workspace;
    std::unique_ptr<EditorAreaView> area;
};

double percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[std::min(samples.size() - 1, size_t(fraction * samples.size()))];
}

void report(benchmark::State &state, const std::vector<double> &milliseconds)
{
    state.counters["median_ms"] = percentile(milliseconds, 0.5);
    state.counters["p90_ms"] = percentile(milliseconds, 0.9);
}

void installSessions()
{
    privateHome();
    EditorSession::installAsDocumentSessions();
    SyntaxHighlighter::installAsDocumentHighlighting();
}

void BM_SwitchBetweenTwoLargeDocuments(benchmark::State &state)
{
    installSessions();
    Window window;
    EditorDocument &first = window.add(QStringLiteral("first.cpp"), BenchCorpus::largeSource());
    EditorDocument &second = window.add(QStringLiteral("second.cpp"), BenchCorpus::largeSource());
    // Both have been shown once, as two open tabs have.
    for (EditorDocument *document : {&first, &second}) {
        window.workspace.select(*document);
        window.paint();
    }
    std::vector<double> samples;
    bool toFirst = true;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        window.workspace.select(toFirst ? first : second);
        window.paint();
        samples.push_back(clock.nsecsElapsed() / 1e6);
        toFirst = !toFirst;
    }
    report(state, samples);
}
BENCHMARK(BM_SwitchBetweenTwoLargeDocuments)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_OpenATabBesideAHundred(benchmark::State &state)
{
    installSessions();
    Window window;
    const QString text = QStringLiteral("int main()\n{\n    return 0;\n}\n");
    for (int index = 0; index < 100; ++index)
        window.workspace.select(window.add(QStringLiteral("file-%1.cpp").arg(index), text));
    window.paint();
    std::vector<double> samples;
    int opened = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EditorDocument &added = window.add(QStringLiteral("new-%1.cpp").arg(opened++), text);
        window.paint();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        window.workspace.select(added);
        window.paint();
        samples.push_back(clock.nsecsElapsed() / 1e6);
        state.PauseTiming();
        // Back to a hundred tabs for the next run.
        window.workspace.removeFromGroup(0, added.id());
        window.paint();
        state.ResumeTiming();
    }
    report(state, samples);
}
BENCHMARK(BM_OpenATabBesideAHundred)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_KeystrokeInALargeDocument(benchmark::State &state)
{
    installSessions();
    Window window;
    std::unique_ptr<StatusBarView> bar;
    if (state.range(0) == 1) {
        bar = std::make_unique<StatusBarView>(window.workspace);
        bar->resize(1200, bar->height());
        bar->show();
    }
    EditorDocument &document = window.add(QStringLiteral("large.cpp"), BenchCorpus::largeSource());
    window.workspace.select(document);
    window.paint();
    auto *session = dynamic_cast<EditorSession *>(document.session(window.workspace.activeGroupID()));
    CodeTextView &view = *session->textView();
    view.setSelectedRange({1000, 0});
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        view.insertText(QStringLiteral("x"));
        QCoreApplication::processEvents();
        if (bar)
            bar->repaint();
        samples.push_back(clock.nsecsElapsed() / 1e6);
    }
    report(state, samples);
}
BENCHMARK(BM_KeystrokeInALargeDocument)->ArgName("withStatusBar")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
