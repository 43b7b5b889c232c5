// What the editor area costs when the user switches or opens tabs: switching between two open
// 25 MB documents until the new one is painted (target: 16 ms), and opening a new tab beside
// 100 open ones until the strip and the pane are painted (target: 5 ms). And a keystroke in a
// 25 MB document with and without the status bar under it, until the bar shows the new counts
// (target: no slower with the bar). And an agent's replace_lines in the middle of a 25 MB
// document beside one key typed at the same place (target: at most twice the key). Each figure is the
// median (and the 90th percentile) of many runs, in milliseconds. Settings and backups go to a
// temporary folder, never the user's.

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/EditorTools/EditorEditingTools.h"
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
#include <QJsonObject>
#include <QKeyEvent>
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

// What the window's main thread spends on an agent's replace_lines of one line in the middle of
// the document (the tool's checks, the edit, its undo step, the pane painted again) beside a key
// typed at the start of that line and painted. The socket and the agent's JSON are not counted,
// as the X server's share of the key is not.
void BM_AgentLineReplacementBesideAKey(benchmark::State &state)
{
    installSessions();
    Window window;
    EditorDocument &document = window.add(QStringLiteral("large.cpp"), BenchCorpus::largeSource());
    window.workspace.select(document);
    window.paint();
    auto *session = dynamic_cast<EditorSession *>(document.session(window.workspace.activeGroupID()));
    CodeTextView &view = *session->textView();
    TextStorage &text = document.textStorage();
    const qsizetype line = text.lineCount() / 2;
    view.setSelectedRange({text.lineStart(line), 0});
    view.centerSelectionInVisibleArea();
    window.paint();
    QJsonObject arguments{{QStringLiteral("tab"), document.id().toString(QUuid::WithoutBraces).toUpper()},
                          {QStringLiteral("start_line"), double(line + 1)},
                          {QStringLiteral("end_line"), double(line + 1)}};
    std::vector<double> keys;
    std::vector<double> replacements;
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&view, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&view, &release);
        QCoreApplication::processEvents();
        keys.push_back(clock.nsecsElapsed() / 1e6);

        arguments[QStringLiteral("text")] = QStringLiteral("    int agentEdit%1 = 0;\n").arg(round++);
        clock.restart();
        const bool replaced = EditorContextTools::replaceLines(arguments, window.workspace).has_value();
        QCoreApplication::processEvents();
        replacements.push_back(clock.nsecsElapsed() / 1e6);
        if (!replaced) {
            state.SkipWithError("replace_lines was refused");
            return;
        }
    }
    state.counters["key_median_ms"] = percentile(keys, 0.5);
    state.counters["replace_median_ms"] = percentile(replacements, 0.5);
    state.counters["replace_p90_ms"] = percentile(replacements, 0.9);
    state.counters["replace_to_key"] = percentile(replacements, 0.5) / std::max(percentile(keys, 0.5), 1e-9);
}
BENCHMARK(BM_AgentLineReplacementBesideAKey)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
