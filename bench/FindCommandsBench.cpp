// The find commands as the window runs them on a large text shown in a pane: a 25 MB,
// 500,000-line source, and the 25 MB, 740,000-line C header that bench/e2e opens.
//
// Each run times what the main thread spends on the command: the call itself, then each turn
// of the event loop that takes in what a worker sends, until the status is final (no longer
// ending in "…"). The benchmark's time is the wall time to that final status; "longest_ms" is
// the longest single stretch of the main thread (what the window would freeze for) and
// "main_ms" all of them together. A command that searches on the main thread alone has one
// stretch, as long as the whole.
//
// Replace All: every match replaced in the text as one undo step and the pane told; each run
// starts from the original text (the undo between runs is not part of the command's time, and
// the text it brings back is checked). "undo_ms" and "redo_ms" are the longest undo and redo of
// the step, each one stretch of the main thread, and "undo_median_ms" and "redo_median_ms" their
// medians. Find Next: one step with the count of the whole text its
// status shows.

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Find/FindState.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/EditorContainerView.h"
#include "Editor/EditorSession.h"
#include "Editor/CodeTextView.h"
#include "Editor/FindCommands.h"
#include "Platform/UserDefaults.h"
#include "Text/TextStorage.h"
#include "Text/UndoManager.h"

#include "BenchCorpus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace {

const QString &header()
{
    static const QString text = QString::fromLatin1(BenchCorpus::deviceHeader(25'000'000));
    return text;
}

// A window showing `text` in its one pane, with settings and backups in a folder of its own.
class Window {
public:
    explicit Window(const QString &text)
    {
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        EditorSession::installAsDocumentSessions();
        document = new EditorDocument(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable());
        document->textStorage().setString(text);
        workspace.setDocuments({document});
        QList<EditorGroup> groups = workspace.groups();
        groups.first().documentIDs = {document->id()};
        groups.first().selectedID = document->id();
        workspace.setGroups(groups);
        editor = EditorSession::in(*document, workspace.activeGroupID());
        editor->containerView()->resize(1200, 800);
        editor->containerView()->show();
        QCoreApplication::processEvents();
    }

    FindState &find() { return workspace.find(); }

    void search(const QString &query, bool regex = false)
    {
        FindOptions options = find().options();
        options.useRegex = regex;
        find().setOptions(options);
        find().setQuery(query);
    }

    QTemporaryDir m_home;
    BookmarkStore bookmarks{UserDefaults::standard(), QStringLiteral("securityScopedBookmarks")};
    BookmarkLibrary library;
    Workspace workspace{UserDefaults::standard(), std::nullopt,
                        std::make_unique<SessionSnapshotStore>(m_home.filePath(QStringLiteral("backups"))), bookmarks,
                        library, WindowScope::main()};
    EditorDocument *document = nullptr;
    EditorSession *editor = nullptr;
};

struct MainThreadTime {
    double longestMs = 0;
    double totalMs = 0;
    double wallSeconds = 0;
};

bool isFinal(const QString &status)
{
    return !status.endsWith(QChar(0x2026));
}

// Runs `command`, then turns the event loop until the status is final, timing each stretch.
MainThreadTime timeOnMainThread(FindState &find, const std::function<void()> &command)
{
    MainThreadTime time;
    QElapsedTimer wall;
    wall.start();
    QElapsedTimer stretch;
    stretch.start();
    command();
    time.longestMs = time.totalMs = double(stretch.nsecsElapsed()) / 1e6;
    while (!isFinal(find.status())) {
        // The main thread idles between events, as a window does while a worker searches.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stretch.restart();
        QCoreApplication::processEvents();
        const double ms = double(stretch.nsecsElapsed()) / 1e6;
        time.longestMs = std::max(time.longestMs, ms);
        time.totalMs += ms;
    }
    time.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    return time;
}

double millisecondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double longestOf(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + qsizetype(values.size() / 2), values.end());
    return values[values.size() / 2];
}

class Recorder {
public:
    explicit Recorder(benchmark::State &state) : m_state(state) {}

    void record(const MainThreadTime &time)
    {
        m_state.SetIterationTime(time.wallSeconds);
        m_longest = std::max(m_longest, time.longestMs);
        m_total += time.totalMs;
        ++m_runs;
    }

    ~Recorder()
    {
        m_state.counters["longest_ms"] = m_longest;
        m_state.counters["main_ms"] = m_runs ? m_total / double(m_runs) : 0;
    }

private:
    benchmark::State &m_state;
    double m_longest = 0;
    double m_total = 0;
    int m_runs = 0;
};

void replaceAllIn(benchmark::State &state, const QString &text, const QString &query, const QString &with)
{
    Window window(text);
    window.search(query);
    window.find().setReplacement(with);
    UndoManager &undo = *window.editor->textView()->undoManager();
    std::vector<double> undoMs;
    std::vector<double> redoMs;
    {
        Recorder recorder(state);
        for (auto _ : state) {
            recorder.record(timeOnMainThread(window.find(), [&] { FindCommands(window.workspace).replaceAll(); }));
            QCoreApplication::processEvents();
            if (undo.undoActionName() != QStringLiteral("Replace All")) {
                state.SkipWithError("Replace All left no undo step of its own");
                return;
            }
            const QString replaced = window.document->textStorage().string();
            undoMs.push_back(millisecondsOf([&] { undo.undo(); }));
            QCoreApplication::processEvents();
            if (window.document->textStorage().contiguousText() != text) {
                state.SkipWithError("one undo did not bring the text back");
                return;
            }
            redoMs.push_back(millisecondsOf([&] { undo.redo(); }));
            QCoreApplication::processEvents();
            if (window.document->textStorage().contiguousText() != replaced) {
                state.SkipWithError("redo did not make the replaced text again");
                return;
            }
            undo.undo();
            QCoreApplication::processEvents();
        }
    }
    state.counters["undo_ms"] = longestOf(undoMs);
    state.counters["redo_ms"] = longestOf(redoMs);
    state.counters["undo_median_ms"] = medianOf(undoMs);
    state.counters["redo_median_ms"] = medianOf(redoMs);
    state.SetLabel(window.find().status().toStdString());
    state.counters["MB"] = double(text.size()) * 2 / 1e6;
}

void commandIn(benchmark::State &state, const QString &text, const QString &query, bool regex,
               void (*command)(FindCommands))
{
    Window window(text);
    window.search(query, regex);
    {
        Recorder recorder(state);
        for (auto _ : state)
            recorder.record(timeOnMainThread(window.find(), [&] { command(FindCommands(window.workspace)); }));
    }
    state.SetLabel(window.find().status().toStdString());
}

void stepForward(FindCommands commands)
{
    commands.findNext(false);
}

void markEvery(FindCommands commands)
{
    commands.markAll();
}

void replaceAll(benchmark::State &state)
{
    replaceAllIn(state, BenchCorpus::largeSource(), QStringLiteral("cache"), QStringLiteral("store"));
}

void findNext(benchmark::State &state)
{
    commandIn(state, BenchCorpus::largeSource(), QStringLiteral("cache"), false, stepForward);
}

void headerFindNext(benchmark::State &state)
{
    commandIn(state, header(), QStringLiteral("reset"), false, stepForward);
}

// Tries "\w+" at every start of a word and backs off from each end to look for "_ready".
void headerRegexFindNext(benchmark::State &state)
{
    commandIn(state, header(), QStringLiteral("\\w+_ready"), true, stepForward);
}

void headerMarkAll(benchmark::State &state)
{
    commandIn(state, header(), QStringLiteral("reset"), false, markEvery);
}

void headerReplaceAll(benchmark::State &state)
{
    replaceAllIn(state, header(), QStringLiteral("uint32_t"), QStringLiteral("u32"));
}

// The same matches made longer: the text grows, and its undo shrinks it.
void headerReplaceAllGrowing(benchmark::State &state)
{
    replaceAllIn(state, header(), QStringLiteral("uint32_t"), QStringLiteral("std::uint32_t"));
}

} // namespace

BENCHMARK(replaceAll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(findNext)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(headerFindNext)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(headerRegexFindNext)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(headerMarkAll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(headerReplaceAll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(headerReplaceAllGrowing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
