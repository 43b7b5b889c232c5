// A plug-in's repository log and its commit graph, each beside a floor measured in the same run,
// on a repository made here with `git fast-import`: 6,000 commits on "main", every twentieth a
// merge of a one-commit side branch (299 merges).
// - RepoLog: `halvenor.repoLogAsync(2000)` from the script's call to its array, beside
//   GitLogFloor, the same `git log --max-count=2000` with the driver's format run by the same
//   launcher and its output only decoded. Target: at most 1.2× the floor.
// - Layout: CommitGraphLayout of those 2,000 commits. Target: at most 0.1× GitLogFloor.
// - GraphScroll / ListScroll: one scroll step and the viewport painted, through a graph of
//   2,000 commits, beside a QListView of 2,000 text rows of the same heights. Target: at most
//   1.5× the list. GraphScroll/10000 is the 10,000-commit graph: within a frame (16 ms).

#include "Core/Plugins/CommitGraphLayout.h"
#include "Core/Plugins/GitRepository.h"
#include "Core/Plugins/PluginRuntime.h"
#include "Platform/BlockingProcess.h"
#include "Platform/JavaScript/ScriptContext.h"
#include "Platform/JavaScript/ScriptConversion.h"
#include "Views/Plugins/CommitGraphView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <future>
#include <memory>

namespace {

// Times reading, laying out and scrolling a commit history against plain git and plain Qt doing
// similar work. fastImportStream writes the history as one byte stream, which repositoryFolder
// feeds to git the first time the folder is asked for; the result is static, so later benchmarks
// reuse it. log2000 reads that repository once, and Layout, graphOf and ListScroll all start from
// its list, so both scrolling benchmarks show the same commits. scrollThrough then gives either
// view the same window size and the same step.
constexpr int commitCount = 6000;
constexpr int mergeEvery = 20;
constexpr QSize panelSize(320, 800);

// Runs `work` on a new thread and blocks until it is done, so a closure may capture the caller's
// locals by reference. The result, or an exception, comes back through the future.
template <class Work>
auto offMain(Work work)
{
    return std::async(std::launch::async, std::move(work)).get();
}

// Marks number the commits from 1 in stream order, which leaves 0 free to mean "no such commit" in
// `main` and `side`.
QByteArray fastImportStream()
{
    QByteArray stream;
    // The count is in bytes and must match the text exactly, as git reads that many: "Change 0"
    // becomes "data 8", then the text.
    const auto data = [&](const QByteArray &text) { stream += "data " + QByteArray::number(text.size()) + '\n' + text + '\n'; };
    int mark = 0;
    int main = 0;
    for (int i = 0; i < commitCount; ++i) {
        // One minute per step, the last at 1,700,359,940, which still fits an int. A side commit
        // and the merge that follows it share their time.
        const QByteArray when = QByteArray::number(1'700'000'000 + i * 60) + " +0000\n";
        int side = 0;
        // First true at i = 19. The side commit starts from the current tip of main and is merged
        // at once, so no side branch is longer than one commit.
        if (i % mergeEvery == mergeEvery - 1 && main) {
            side = ++mark;
            stream += "commit refs/heads/side\nmark :" + QByteArray::number(side) + "\ncommitter Bench <b@example.invalid> " + when;
            data("Side work " + QByteArray::number(i));
            stream += "from :" + QByteArray::number(main) + "\nM 644 inline side.txt\n";
            data(QByteArray::number(i));
        }
        const int made = ++mark;
        stream += "commit refs/heads/main\nmark :" + QByteArray::number(made) + "\ncommitter Bench <b@example.invalid> " + when;
        data((side ? "Merge side work " : "Change ") + QByteArray::number(i));
        // The first commit has no parent to name and becomes the root.
        if (main)
            stream += "from :" + QByteArray::number(main) + '\n';
        // Adds a second parent only: fast-import builds the tree from the `from` commit, so
        // side.txt does not reach main.
        if (side)
            stream += "merge :" + QByteArray::number(side) + '\n';
        stream += "M 644 inline main.txt\n";
        data(QByteArray::number(i));
        main = made;
    }
    return stream;
}

// Any failure, a timeout included, ends the program: the benchmarks would otherwise measure a
// missing or partial history.
void runGit(const QString &folder, const QStringList &arguments, const QByteArray &input = {})
{
    offMain([&] {
        BlockingProcess::Launch launch;
        launch.program = GitRepository::program;
        launch.arguments = QStringList{u"-C"_qs, folder} + arguments;
        launch.environment = BlockingProcess::currentEnvironment();
        launch.input = input;
        launch.limit = std::chrono::minutes(5);
        const auto finished = BlockingProcess::run(launch);
        if (!finished || finished->status != 0)
            qFatal("git %s failed", qPrintable(arguments.join(u' ')));
    });
}

// The repository, made once per run.
const QString &repositoryFolder()
{
    // Static, so the folder lasts until the program exits and is removed then. It must stay
    // declared ahead of `folder`, whose initialiser reads its path.
    static QTemporaryDir root;
    static const QString folder = [] {
        const QString made = root.path() + u"/history"_qs;
        QDir().mkpath(made);
        runGit(made, {u"init"_qs, u"--quiet"_qs, u"--initial-branch=main"_qs});
        runGit(made, {u"fast-import"_qs, u"--quiet"_qs}, fastImportStream());
        // fast-import writes objects and refs but leaves the index and working files alone; the
        // reset fills them in from main.
        runGit(made, {u"reset"_qs, u"--quiet"_qs, u"--hard"_qs, u"main"_qs});
        return made;
    }();
    return folder;
}

GitRepository repository()
{
    return *GitRepository::discover(repositoryFolder());
}

// Read on the first call and kept, so callers that ask before their loop keep git out of the
// timing.
const QList<RepositoryCommit> &log2000()
{
    static const QList<RepositoryCommit> commits = offMain([] { return repository().log(2000); });
    return commits;
}

// Longer graphs repeat the history under fresh hashes.
QList<RepositoryCommit> graphOf(int count)
{
    const QList<RepositoryCommit> &history = log2000();
    // An empty history would also make the remainder below divide by zero.
    if (history.isEmpty())
        qFatal("git log gave no commits");
    QList<RepositoryCommit> commits;
    commits.reserve(count);
    for (int at = 0; at < count; ++at) {
        RepositoryCommit commit = history[at % history.size()];
        // With 2,000 commits of history, at = 4500 takes commit 500 and the suffix ".2". Parents
        // get the same suffix, so links stay within one copy and hashes do not repeat between
        // copies.
        const QString round = u'.' + QString::number(at / history.size());
        commit.sha += round;
        for (QString &parent : commit.parents)
            parent += round;
        commits.append(std::move(commit));
    }
    return commits;
}

void GitLogFloor(benchmark::State &state)
{
    const GitRepository git = repository();
    const QStringList arguments = {u"log"_qs, u"--max-count=2000"_qs, u"--date=short"_qs, u"--no-show-signature"_qs,
                                   u"--pretty=format:%H%x1f%P%x1f%s%x1f%an%x1f%ad%x1f%D%x1e"_qs};
    for (auto _ : state)
        benchmark::DoNotOptimize(offMain([&] { return git.invoke(arguments, GitRepository::limit); }));
}
// Real time, because the work is done on another thread and in git's own process, which this
// thread's CPU time would not show.
BENCHMARK(GitLogFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void RepoLog(benchmark::State &state)
{
    QTemporaryDir plugins;
    const QString folder = plugins.path() + u"/log.halvenorplugin"_qs;
    QDir().mkpath(folder);
    QFile main(folder + u"/main.js"_qs);
    main.open(QIODevice::WriteOnly);
    main.write("var got = -1;\n");
    // Closed before the load so that the script is on disk, not in the file's buffer.
    main.close();
    PluginBundle bundle;
    bundle.path = folder;
    bundle.manifest.id = u"org.example.log"_qs;
    bundle.manifest.name = u"Log"_qs;
    PluginHostHandlers handlers;
    handlers.folderRoot = [] { return std::optional(repositoryFolder()); };
    PluginRuntime runtime(bundle, std::move(handlers));
    if (!runtime.load())
        qFatal("the plug-in did not load");
    ScriptContext &context = runtime.scriptContext();
    const auto evaluate = [&](const QString &source) {
        QVariant value;
        runtime.enter([&] { value = ScriptConversion::toVariant(context.context(), context.evaluate(source)); });
        return value;
    };
    for (auto _ : state) {
        // Resetting `got` first keeps the previous iteration's length from ending the wait early.
        evaluate(u"got = -1; halvenor.repoLogAsync(2000).then(function (l) { got = l.length; });"_qs);
        // A negative value means the promise is still pending; an array of any length, even 0,
        // ends the loop. Waiting for events sleeps between checks rather than spinning.
        while (evaluate(u"got"_qs).toInt() < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["commits"] = evaluate(u"got"_qs).toDouble();
}
BENCHMARK(RepoLog)->Unit(benchmark::kMillisecond)->UseRealTime();

void Layout(benchmark::State &state)
{
    const QList<RepositoryCommit> &commits = log2000();
    for (auto _ : state)
        benchmark::DoNotOptimize(CommitGraphLayout::layout(commits));
    // Laid out once more after the loop, so reading the lane count costs the timing nothing.
    state.counters["lanes"] = CommitGraphLayout::layout(commits).laneCount;
}
BENCHMARK(Layout)->Unit(benchmark::kMillisecond);

// Scrolls `area` a step at a time, wrapping at the end, painting its viewport each step.
void scrollThrough(benchmark::State &state, QAbstractScrollArea &area)
{
    area.resize(panelSize);
    area.show();
    QPixmap frame(panelSize);
    QScrollBar *bar = area.verticalScrollBar();
    const int step = 3 * CommitGraphView::rowHeight;
    for (auto _ : state) {
        // Goes back to the top when a full step would pass the end: with a step of 60 and a
        // maximum of 100 the values run 0, 60, 0. The maximum is read afresh, as it can change
        // once the area is laid out.
        bar->setValue(bar->value() + step > bar->maximum() ? 0 : bar->value() + step);
        area.viewport()->render(&frame);
    }
    state.counters["height"] = bar->maximum();
}

void GraphScroll(benchmark::State &state)
{
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *view = new CommitGraphView(0);
    view->present(PanelNode{PanelNode::Graph{graphOf(int(state.range(0)))}});
    // The scroll area takes ownership of the view here.
    area.setWidget(view);
    scrollThrough(state, area);
}
BENCHMARK(GraphScroll)->Arg(2000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void ListScroll(benchmark::State &state)
{
    QStandardItemModel model;
    for (const RepositoryCommit &commit : log2000()) {
        auto *item = new QStandardItem(commit.subject + u"  "_qs + commit.sha.left(7) + u' ' + commit.author);
        // Rows with refs are taller, as in the graph, so both scroll through similar heights.
        item->setSizeHint(QSize(200, commit.refs.isEmpty() ? CommitGraphView::rowHeight : CommitGraphView::refRowHeight));
        model.appendRow(item);
    }
    QListView list;
    list.setModel(&model);
    // Makes the bar count pixels; counted in items, the shared step would jump many rows.
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    scrollThrough(state, list);
}
BENCHMARK(ListScroll)->Unit(benchmark::kMicrosecond);

} // namespace
