// What a window's file commands cost on large files, through the window model as the menus
// call it: opening a 25 MB source ("Open Anyway") up to an idle, highlighted first screen in a
// 1200 x 800 pane, with the process's resident memory afterwards; saving it; and comparing a
// 20,000-line file with 200 changes against its buffer up to the shown side-by-side diff. And
// opening many small files at once, as a hand-over of a whole folder's files does: the time
// should grow with their count, not with its square, and no turn of the event loop should
// take long while they open.
//
// The source is written by a child process, so that the memory counter holds only what the
// window keeps. Settings, bookmarks and backups live in a temporary home of the program's own.

#include "BenchCorpus.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/EditorContainerView.h"
#include "Editor/EditorSession.h"
#include "Highlight/SyntaxHighlighter.h"
#include "Platform/UserDefaults.h"
#include "Views/DiffView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

// Goes on at every question ("Open Anyway", "Save Anyway").
class GoingOn : public AlertPresenter {
public:
    int present(const Alert &) override { return 0; }
};

struct Window {
    Window()
        : bookmarks(UserDefaults::standard(), QStringLiteral("securityScopedBookmarks")),
          workspace(UserDefaults::standard(), std::nullopt,
                    std::make_unique<SessionSnapshotStore>(BenchCorpus::privateHome().path() + QStringLiteral("/backups")), bookmarks, library,
                    WindowScope::main())
    {
        workspace.setAlertPresenter(&alerts);
    }

    void closeEverything()
    {
        workspace.closeAll();
        // The closed documents and their views go at the next turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    GoingOn alerts;
    BookmarkStore bookmarks;
    BookmarkLibrary library;
    Workspace workspace;
};

void installTheEditor()
{
    static const bool installed = [] {
        BenchCorpus::privateHome();
        SyntaxHighlighter::installAsDocumentHighlighting();
        EditorSession::installAsDocumentSessions();
        return true;
    }();
    Q_UNUSED(installed);
}

// The 25 MB source, written once by a child so this process never holds the generated text.
QString largeSourcePath()
{
    static const QString path = [] {
        const QString target = BenchCorpus::privateHome().path() + QStringLiteral("/large.cpp");
        const pid_t child = ::fork();
        if (child == 0) {
            QFile file(target);
            const bool written = file.open(QIODevice::WriteOnly) && file.write(BenchCorpus::largeSource().toUtf8()) > 0;
            ::_exit(written ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return target;
    }();
    return path;
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Shows the document's editor in a pane and waits until its first screen is highlighted and
// drawn.
void showFirstScreen(Window &window, EditorDocument &document, std::unique_ptr<QWidget> &pane)
{
    EditorSession *session = EditorSession::in(document, window.workspace.activeGroupID());
    EditorContainerView *container = session->containerView();
    pane = std::make_unique<QWidget>();
    container->setParent(pane.get());
    pane->resize(1200, 800);
    container->resize(1200, 800);
    pane->show();
    QCoreApplication::processEvents();
    while (session->isHighlightPending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    pane->grab();
}

void openLargeSourceToHighlightedScreen(benchmark::State &state)
{
    installTheEditor();
    const QUrl url = QUrl::fromLocalFile(largeSourcePath());
    Window window;
    for (auto _ : state) {
        std::unique_ptr<QWidget> pane;
        QElapsedTimer clock;
        clock.start();
        EditorDocument *document = window.workspace.open(url);
        if (!document) {
            state.SkipWithError("the file did not open");
            return;
        }
        showFirstScreen(window, *document, pane);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["rss_mb"] = residentMegabytes();
        window.closeEverything();
    }
}
BENCHMARK(openLargeSourceToHighlightedScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void saveLargeSource(benchmark::State &state)
{
    installTheEditor();
    Window window;
    EditorDocument *document = window.workspace.open(QUrl::fromLocalFile(largeSourcePath()));
    if (!document) {
        state.SkipWithError("the file did not open");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        (void)document->textStorage().replaceCharacters({0, 0}, QStringLiteral("/"));
        document->refreshDirtyState();
        state.ResumeTiming();
        if (!window.workspace.save(document))
            state.SkipWithError("the save failed");
    }
    window.closeEverything();
}
BENCHMARK(saveLargeSource)->Unit(benchmark::kMillisecond)->Iterations(5);

void compareWithFileOnDiskToShownDiff(benchmark::State &state)
{
    installTheEditor();
    static const BenchCorpus::EditedSource texts = BenchCorpus::editedSource(20000, 200);
    const QString path = BenchCorpus::privateHome().path() + QStringLiteral("/edited.cpp");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(texts.old.toUtf8()) < 0) {
        state.SkipWithError("the file was not written");
        return;
    }
    file.close();
    Window window;
    EditorDocument *document = window.workspace.open(QUrl::fromLocalFile(path));
    document->textStorage().setString(texts.new_);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        EditorDocument *diff = window.workspace.compareWithFileOnDisk(document);
        DiffView view(*diff, window.workspace);
        view.resize(1200, 800);
        view.show();
        view.grab();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        window.workspace.forget(*diff);
        state.ResumeTiming();
    }
    window.closeEverything();
}
BENCHMARK(compareWithFileOnDiskToShownDiff)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void openManySmallFiles(benchmark::State &state)
{
    installTheEditor();
    const qsizetype count = state.range(0);
    const QString folder = BenchCorpus::privateHome().path() + QStringLiteral("/many-%1").arg(count);
    QList<QUrl> urls;
    QDir().mkpath(folder);
    for (qsizetype index = 0; index < count; ++index) {
        const QString path = folder + QStringLiteral("/file-%1.txt").arg(index);
        QFile file(path);
        if (!file.exists() && (!file.open(QIODevice::WriteOnly) || file.write("a small file\n") < 0)) {
            state.SkipWithError("the files were not written");
            return;
        }
        urls << QUrl::fromLocalFile(path);
    }
    Window window;
    for (auto _ : state) {
        // The files open a batch per turn of the event loop: the longest turn is what the
        // window's input and paint wait for at most.
        QElapsedTimer clock;
        clock.start();
        window.workspace.openExternal(urls);
        qint64 longestTurn = clock.nsecsElapsed();
        while (window.workspace.isOpeningExternal()) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            longestTurn = std::max(longestTurn, turn.nsecsElapsed());
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["longest_turn_ms"] = double(longestTurn) / 1e6;
        const bool complete = window.workspace.documents().size() == count;
        window.closeEverything();
        if (!complete) {
            state.SkipWithError("not every file opened");
            return;
        }
    }
}
BENCHMARK(openManySmallFiles)->Arg(500)->Arg(1000)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
