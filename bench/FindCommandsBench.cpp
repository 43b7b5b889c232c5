// The find commands as the window runs them on a 25 MB, 500,000-line source shown in a pane.
// Replace All: over 100,000 matches replaced in the text as one undo step and the pane told;
// each run starts from the original text (the undo between runs is not timed, and the text it
// brings back is checked). Find Next: one step with the count of the whole text its status
// shows.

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
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A window showing the large source in its one pane, with settings and backups in a folder of
// its own.
class Window {
public:
    Window()
    {
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        EditorSession::installAsDocumentSessions();
        document = new EditorDocument(QUuid::createUuid(), 1, std::nullopt, DocumentOrigin::editable());
        document->textStorage().setString(BenchCorpus::largeSource());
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

    QTemporaryDir m_home;
    BookmarkStore bookmarks{UserDefaults::standard(), QStringLiteral("securityScopedBookmarks")};
    BookmarkLibrary library;
    Workspace workspace{UserDefaults::standard(), std::nullopt,
                        std::make_unique<SessionSnapshotStore>(m_home.filePath(QStringLiteral("backups"))), bookmarks,
                        library, WindowScope::main()};
    EditorDocument *document = nullptr;
    EditorSession *editor = nullptr;
};

void replaceAll(benchmark::State &state)
{
    Window window;
    FindState &find = window.workspace.find();
    find.setQuery(QStringLiteral("cache"));
    find.setReplacement(QStringLiteral("store"));
    UndoManager &undo = *window.editor->textView()->undoManager();
    for (auto _ : state) {
        FindCommands(window.workspace).replaceAll();
        state.PauseTiming();
        QCoreApplication::processEvents();
        if (undo.undoActionName() != QStringLiteral("Replace All")) {
            state.SkipWithError("Replace All left no undo step of its own");
            return;
        }
        undo.undo();
        QCoreApplication::processEvents();
        if (window.document->textStorage().contiguousText() != BenchCorpus::largeSource()) {
            state.SkipWithError("one undo did not bring the text back");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["replaced"] = find.status().section(QLatin1Char(' '), 1, 1).toDouble();
    state.counters["MB"] = double(window.document->textStorage().length()) * 2 / 1e6;
}

void findNext(benchmark::State &state)
{
    Window window;
    window.workspace.find().setQuery(QStringLiteral("cache"));
    for (auto _ : state)
        benchmark::DoNotOptimize(FindCommands(window.workspace).findNext(false));
    state.SetLabel(window.workspace.find().status().toStdString());
}

} // namespace

BENCHMARK(replaceAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(findNext)->Unit(benchmark::kMillisecond)->UseRealTime();
