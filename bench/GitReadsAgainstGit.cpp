// Every repository read of the git driver beside git itself: the same git command with the same
// arguments, started here with posix_spawn and its output read and thrown away, which is the
// least the driver could cost since the driver is git. The two alternate, and each read's median
// of --runs (15) is compared. The repository (--commits N, default 100,000, over 20,000 files and
// 100 tags, made once with `git fast-import` and kept in --cache) is checked first: log(2000)
// must give the hashes `git rev-list --max-count=2000 HEAD` gives, files() the paths of
// `git ls-files` and the one untracked file. Prints `checked`, a table, and last `worst ratio R`.
// Target: every read at most 1.15× its floor.
//
//   git_reads_bench --cache FOLDER [--commits N] [--runs N] [--only READ]
//
// Other arguments (those bench/run gives every program) are ignored.

#include "Core/Plugins/GitRepository.h"
#include "Platform/BlockingProcess.h"
#include "Platform/CStringArray.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int fileCount = 20000;
constexpr int tagCount = 100;

struct Options {
    QString cache;
    int commits = 100000;
    int runs = 15;
    // One read by its name in the table, to look at it closer.
    QString only;
};

Options parseOptions(int argc, char **argv)
{
    Options options;
    for (int at = 1; at + 1 < argc; ++at) {
        const QByteArray name = argv[at];
        if (name == "--cache")
            options.cache = QFile::decodeName(argv[++at]);
        else if (name == "--commits")
            options.commits = std::max(2, std::atoi(argv[++at]));
        else if (name == "--runs")
            options.runs = std::max(1, std::atoi(argv[++at]));
        else if (name == "--only")
            options.only = QString::fromUtf8(argv[++at]);
    }
    return options;
}

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "git_reads_bench: %s\n", qPrintable(why));
    std::exit(1);
}

// git for making and checking the repository, its output kept.
QByteArray git(const QString &folder, const QStringList &arguments, const QByteArray &input = {})
{
    BlockingProcess::Launch launch;
    launch.program = GitRepository::program;
    launch.arguments = QStringList{u"-C"_qs, folder} + arguments;
    launch.environment = BlockingProcess::currentEnvironment();
    launch.input = input;
    launch.limit = std::chrono::minutes(30);
    const std::optional<BlockingProcess::Finished> finished = BlockingProcess::run(launch);
    if (!finished || finished->status != 0)
        fail(u"git "_qs + arguments.join(u' ') + u": "_qs + QString::fromUtf8(finished ? finished->errors : QByteArray()));
    return finished->output;
}

QByteArray filePath(int file)
{
    return "src/d" + QByteArray::number(file % 200) + "/file" + QByteArray::number(file) + ".txt";
}

// One commit adding every file, then one changed file a commit; a tag every commits/100.
QByteArray importStream(int commits)
{
    QByteArray stream;
    const auto data = [&](const QByteArray &bytes) {
        stream += "data " + QByteArray::number(bytes.size()) + '\n' + bytes + '\n';
    };
    for (int mark = 1; mark <= commits; ++mark) {
        stream += "commit refs/heads/main\nmark :" + QByteArray::number(mark) + "\nauthor Bench Person <b@example.invalid> "
                  + QByteArray::number(1600000000 + mark * 60) + " +0000\ncommitter Bench Person <b@example.invalid> "
                  + QByteArray::number(1600000000 + mark * 60) + " +0000\n";
        data("Change number " + QByteArray::number(mark) + " of the bench history");
        if (mark > 1)
            stream += "from :" + QByteArray::number(mark - 1) + '\n';
        const auto modify = [&](int file) {
            stream += "M 100644 inline " + filePath(file) + '\n';
            data("line of file " + QByteArray::number(file) + " at " + QByteArray::number(mark) + '\n');
        };
        if (mark == 1)
            for (int file = 0; file < fileCount; ++file)
                modify(file);
        else
            modify(mark % fileCount);
        if (mark % std::max(1, commits / tagCount) == 0)
            stream += "reset refs/tags/v" + QByteArray::number(mark) + "\nfrom :" + QByteArray::number(mark) + "\n\n";
    }
    return stream;
}

QString makeRepository(const Options &options)
{
    const QString folder = options.cache + u"/git-reads-"_qs + QString::number(options.commits);
    if (QFileInfo::exists(folder + u"/.git"_qs))
        return folder;
    std::fprintf(stderr, "making a repository of %d commits in %s\n", options.commits, qPrintable(folder));
    const QString making = folder + u".making"_qs;
    QDir(making).removeRecursively();
    QDir().mkpath(making);
    git(making, {u"init"_qs, u"--quiet"_qs, u"--initial-branch=main"_qs});
    git(making, {u"fast-import"_qs, u"--quiet"_qs}, importStream(options.commits));
    git(making, {u"reset"_qs, u"--quiet"_qs, u"--hard"_qs});
    git(making, {u"branch"_qs, u"--quiet"_qs, u"behind"_qs, u"HEAD~10"_qs});
    git(making, {u"branch"_qs, u"--quiet"_qs, u"--set-upstream-to=behind"_qs, u"main"_qs});
    git(making, {u"remote"_qs, u"add"_qs, u"origin"_qs, u"https://example.invalid/bench.git"_qs});
    // A few changes for the status and the diffs to find.
    for (int file = 0; file < 10; ++file) {
        QFile changed(making + u'/' + QString::fromUtf8(filePath(file * 997)));
        if (!changed.open(QIODevice::Append) || changed.write("changed\n") != 8)
            fail(u"cannot change "_qs + changed.fileName());
    }
    QFile untracked(making + u"/untracked.txt"_qs);
    if (!untracked.open(QIODevice::WriteOnly) || untracked.write("never added\n") != 12)
        fail(u"cannot write "_qs + untracked.fileName());
    untracked.close();
    if (!QDir().rename(making, folder))
        fail(u"cannot rename "_qs + making);
    return folder;
}

void check(const GitRepository &repository)
{
    const QStringList hashes = QString::fromUtf8(git(repository.root(), {u"rev-list"_qs, u"--max-count=2000"_qs, u"HEAD"_qs}))
                                   .split(u'\n', Qt::SkipEmptyParts);
    QStringList logged;
    for (const RepositoryCommit &commit : repository.log(2000))
        logged.append(commit.sha);
    if (logged != hashes)
        fail(u"log(2000) gave other commits than git rev-list"_qs);

    QStringList paths = QString::fromUtf8(git(repository.root(), {u"ls-files"_qs, u"-z"_qs})).split(QChar(0), Qt::SkipEmptyParts);
    paths.append(u"untracked.txt"_qs);
    std::ranges::sort(paths);
    QStringList listed;
    for (const RepositoryFile &file : repository.files())
        listed.append(file.path);
    if (listed != paths)
        fail(u"files() gave other paths than git ls-files"_qs);
    std::printf("checked\n");
}

// The floor: git with these arguments, its output drained by a plain poll loop and dropped.
void spawnAndDiscard(const QStringList &arguments, const CStringArray &environment)
{
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        fail(u"no pipes"_qs);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    QByteArrayList argv{QFile::encodeName(GitRepository::program)};
    for (const QString &argument : arguments)
        argv.append(argument.toUtf8());
    CStringArray argumentArray(argv);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv.first().constData(), &actions, nullptr, argumentArray.pointers.data(),
                    const_cast<CStringArray &>(environment).pointers.data())
        != 0)
        fail(u"git did not start"_qs);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    std::vector<char> buffer(64 * 1024);
    pollfd watched[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        ::poll(watched, 2, -1);
        for (pollfd &fd : watched) {
            if (fd.fd < 0 || fd.revents == 0)
                continue;
            if (::read(fd.fd, buffer.data(), buffer.size()) <= 0) {
                ::close(fd.fd);
                fd.fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

struct Read {
    const char *name;
    std::function<void()> driver;
    // Each git run the driver makes for it, with the driver's own arguments.
    QList<QStringList> runs;
};

double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

double medianMs(std::vector<double> times)
{
    std::ranges::sort(times);
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parseOptions(argc, argv);
    if (options.cache.isEmpty())
        fail(u"give --cache FOLDER"_qs);
    // Neither side may read the configuration of the person running it.
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    const QString folder = makeRepository(options);
    const std::optional<GitRepository> found = GitRepository::discover(folder);
    if (!found)
        fail(u"no repository at "_qs + folder);
    const GitRepository &repository = *found;
    check(repository);

    // As the driver gives them: its leading arguments, then the read's own.
    const QStringList leading = {u"-C"_qs, repository.root(), u"--literal-pathspecs"_qs, u"-c"_qs, u"protocol.ext.allow=never"_qs,
                                 u"-c"_qs, u"core.fsmonitor=false"_qs};
    const QStringList diff = {u"diff"_qs, u"--no-color"_qs, u"--no-ext-diff"_qs, u"--no-textconv"_qs};
    const QString changed = QString::fromUtf8(filePath(0));
    const Read reads[] = {
        {"head", [&] { repository.head(); }, {{u"rev-parse"_qs, u"--abbrev-ref"_qs, u"HEAD"_qs}}},
        {"log(2000)", [&] { repository.log(2000); },
         {{u"log"_qs, u"--max-count=2000"_qs, u"--date=short"_qs, u"--no-show-signature"_qs,
           u"--pretty=format:%H%x1f%P%x1f%s%x1f%an%x1f%ad%x1f%D%x1e"_qs}}},
        {"files", [&] { repository.files(); },
         {{u"status"_qs, u"--porcelain"_qs, u"--untracked-files=all"_qs, u"-z"_qs}, {u"ls-files"_qs, u"-z"_qs}}},
        {"show", [&] { repository.show(changed); }, {{u"show"_qs, u"--no-textconv"_qs, u"HEAD:./"_qs + changed}}},
        {"tracking", [&] { repository.tracking(); },
         {{u"rev-parse"_qs, u"--abbrev-ref"_qs, u"--symbolic-full-name"_qs, u"@{u}"_qs},
          {u"rev-list"_qs, u"--left-right"_qs, u"--count"_qs, u"HEAD...@{u}"_qs}}},
        {"branches", [&] { repository.branches(); },
         {{u"for-each-ref"_qs, u"--format=%(refname:short)%1f%(upstream:short)%1f%(HEAD)"_qs, u"refs/heads"_qs}}},
        {"remotes", [&] { repository.remotes(); }, {{u"remote"_qs, u"-v"_qs}}},
        {"diff", [&] { repository.diff(std::nullopt, false); }, {diff}},
        {"diff(path)", [&] { repository.diff(changed, false); }, {diff + QStringList{u"--"_qs, changed}}},
        {"diffUntracked", [&] { repository.diffUntracked(u"untracked.txt"_qs); },
         {diff + QStringList{u"--no-index"_qs, u"--"_qs, u"/dev/null"_qs, u"untracked.txt"_qs}}},
    };

    QByteArrayList environment = BlockingProcess::currentEnvironment();
    environment << "GIT_TERMINAL_PROMPT=0" << "GIT_OPTIONAL_LOCKS=0";
    const CStringArray floorEnvironment(environment);
    std::printf("%-14s %12s %12s %8s\n", "read", "driver ms", "git ms", "ratio");
    double worst = 0;
    for (const Read &read : reads) {
        if (!options.only.isEmpty() && options.only != QLatin1StringView(read.name))
            continue;
        std::vector<double> driverTimes;
        std::vector<double> floorTimes;
        const auto timeDriver = [&] { driverTimes.push_back(elapsedMs(read.driver)); };
        const auto timeFloor = [&] {
            floorTimes.push_back(elapsedMs([&] {
                for (const QStringList &arguments : read.runs)
                    spawnAndDiscard(leading + arguments, floorEnvironment);
            }));
        };
        // Each goes first every other time: the second of a pair finds the caches the first warmed.
        for (int run = 0; run < options.runs; ++run) {
            if (run % 2 == 0) {
                timeDriver();
                timeFloor();
            } else {
                timeFloor();
                timeDriver();
            }
        }
        const double driver = medianMs(driverTimes);
        const double floor = medianMs(floorTimes);
        const double ratio = driver / floor;
        worst = std::max(worst, ratio);
        std::printf("%-14s %12.2f %12.2f %8.3f\n", read.name, driver, floor, ratio);
    }
    std::printf("worst ratio %.3f\n", worst);
    return 0;
}
