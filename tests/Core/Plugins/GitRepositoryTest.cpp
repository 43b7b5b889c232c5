/*
 * Tests GitRepository in two ways: its static checks get plain values, and its methods run on real
 * repositories built by the fixture. A fixture test makes a repository with makeRepository and
 * commitFile, gets a GitRepository from open or discover, and calls it inside offMain. When
 * countingGit() is passed to open, countedRuns() lists the argument line of each git start, so an
 * empty list shows that a value was refused before any process began. Later tests cover how the
 * root is found and what the environment or a repository's own configuration may not change.
 */
#include "GitFixture.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace {

class GitRepositoryTest : public GitFixture {};

} // namespace

TEST(GitRepositoryChecks, AcceptOnlyWhatGitReadsAsAPlainValue)
{
    // An accepted path is compared with the exact text returned, so a case checks the trimming
    // too; std::nullopt stands for a refusal.
    struct PathCase {
        QString given;
        std::optional<QString> accepted;
    };
    // Blanks at both ends go before the checks, so a path of blanks counts as empty, while a line
    // feed inside stays. The ".." and ".git" rules look at whole path components:
    // "a..b/.gitignore" and ".github/x" pass, "a/../../b" and "sub/.git/config" do not, and ".GiT"
    // is refused because letter case does not matter. A star is an ordinary character here, but a
    // leading ":(" would start pathspec magic.
    const PathCase paths[] = {
        {u" \tsrc/a.txt \t"_qs, u"src/a.txt"_qs},
        {u"a..b/.gitignore"_qs, u"a..b/.gitignore"_qs},
        {u".github/x"_qs, u".github/x"_qs},
        {u"line\nfeed"_qs, u"line\nfeed"_qs},
        {u"t*"_qs, u"t*"_qs},
        {u""_qs, std::nullopt},
        {u" \t"_qs, std::nullopt},
        {u"-p"_qs, std::nullopt},
        {u"/etc/passwd"_qs, std::nullopt},
        {u":(glob)*"_qs, std::nullopt},
        {u"a/../../b"_qs, std::nullopt},
        {u".."_qs, std::nullopt},
        {u".GiT"_qs, std::nullopt},
        {u"sub/.git/config"_qs, std::nullopt},
        {u"a"_qs + QChar(0) + u"b"_qs, std::nullopt},
    };
    for (const PathCase &c : paths)
        EXPECT_EQ(GitRepository::safePath(c.given), c.accepted) << c.given.toStdString();

    // Each path is trimmed on its own, and one refused path refuses the whole list. An empty list
    // is refused as well, and the limit is inclusive: 1000 paths pass and 1001 do not.
    EXPECT_EQ(GitRepository::safePaths({u" a"_qs, u"b "_qs}), QStringList({u"a"_qs, u"b"_qs}));
    EXPECT_EQ(GitRepository::safePaths({}), std::nullopt);
    EXPECT_EQ(GitRepository::safePaths({u"a"_qs, u"-b"_qs}), std::nullopt);
    EXPECT_TRUE(GitRepository::safePaths(QStringList(1000, u"a"_qs)));
    EXPECT_EQ(GitRepository::safePaths(QStringList(1001, u"a"_qs)), std::nullopt);

    // The longest accepted name has 255 characters. "@home" passes although "@" alone is in the
    // refused list below.
    const QString good[] = {u"main"_qs, u"feature/x.y"_qs, u"@home"_qs, QString(255, u'b'), u"é"_qs};
    for (const QString &name : good)
        EXPECT_TRUE(GitRepository::isValidBranchName(name)) << name.toStdString();
    // Besides the empty name, the leading dash and the 256 characters, these break git's own rules
    // for reference names: no "..", no "//", no "@{", no ".lock" or "." at the end, no slash at
    // either end, no blanks or control characters (U+007F among them), and none of the characters
    // git uses in revisions and patterns.
    const QString bad[] = {u""_qs, u"-f"_qs, u"/a"_qs, u"a/"_qs, u"a.lock"_qs, u"a."_qs, u"@"_qs, u"a..b"_qs,
                           u"a//b"_qs, u"a@{1}"_qs, u"a\\b"_qs, u"a b"_qs, u"a~1"_qs, u"a^"_qs, u"a:b"_qs,
                           u"a?"_qs, u"a*"_qs, u"a[b"_qs, u"a\tb"_qs, u"a\nb"_qs, u"a\u007fb"_qs, QString(256, u'b')};
    for (const QString &name : bad)
        EXPECT_FALSE(GitRepository::isValidBranchName(name)) << name.toStdString();
    // Git reads "." in place of a remote's name as the current repository, so it cannot name a
    // configured remote.
    EXPECT_FALSE(GitRepository::isValidRemoteName(u"."_qs));
    EXPECT_TRUE(GitRepository::isValidRemoteName(u"origin"_qs));

    // Blanks and line ends around the URL are trimmed, but a line break inside it is refused, and
    // so is a NUL, even as the last character. The length limit is inclusive: 4096 characters pass
    // and 4097 do not.
    EXPECT_EQ(GitRepository::safeRemoteURL(u"  https://example.invalid/r.git \n"_qs), u"https://example.invalid/r.git"_qs);
    EXPECT_TRUE(GitRepository::safeRemoteURL(QString(4096, u'u')));
    const QString badURLs[] = {u""_qs, u"-uupload-pack=x"_qs, u"a\nb"_qs, u"a\rb"_qs, u"a"_qs + QChar(0), QString(4097, u'u')};
    for (const QString &url : badURLs)
        EXPECT_EQ(GitRepository::safeRemoteURL(url), std::nullopt) << url.toStdString();
}

TEST_F(GitRepositoryTest, ARefusedValueRunsNoGitAndSaysWhy)
{
    const QString folder = makeRepository(u"r"_qs);
    commitFile(folder, u"a.txt"_qs, "a\n");
    const std::optional<GitRepository> repository = open(folder, countingGit());
    ASSERT_TRUE(repository);
    const GitRepository &r = *repository;
    const QString url = u"https://example.invalid/r.git"_qs;
    struct Case {
        const char *what;
        std::function<RepositoryOutcome()> change;
        QString output;
    };
    // The lambdas hold references to the repository and url above, so they must run within this
    // test. The "remote ." case gives a bad name and a bad URL together and expects the refusal
    // for the name, which fixes the order of the two checks. The "an option" case puts a good path
    // before the bad one: nothing may be discarded for the good path either.
    const Case cases[] = {
        {"1001 paths", [&] { return r.stage(QStringList(1001, u"a.txt"_qs)); }, GitRepository::pathRefusal},
        {"no path", [&] { return r.unstage({}); }, GitRepository::pathRefusal},
        {"an option", [&] { return r.discard({u"a.txt"_qs, u"-p"_qs}); }, GitRepository::pathRefusal},
        {"pathspec magic", [&] { return r.stage({u":(glob)*"_qs}); }, GitRepository::pathRefusal},
        {"outside", [&] { return r.stage({u"../x"_qs}); }, GitRepository::pathRefusal},
        {"absolute", [&] { return r.stage({u"/etc/passwd"_qs}); }, GitRepository::pathRefusal},
        {"the git folder", [&] { return r.stage({u".Git/config"_qs}); }, GitRepository::pathRefusal},
        {"NUL", [&] { return r.stage({u"a"_qs + QChar(0)}); }, GitRepository::pathRefusal},
        {"a long branch", [&] { return r.createBranch(QString(256, u'b')); }, GitRepository::branchRefusal},
        {"a branch option", [&] { return r.switchTo(u"--orphan"_qs); }, GitRepository::branchRefusal},
        {"a branch line", [&] { return r.switchTo(u"a\nb"_qs); }, GitRepository::branchRefusal},
        {"remote .", [&] { return r.addRemote(u"."_qs, u"-bad"_qs); }, GitRepository::remoteRefusal},
        {"remote option", [&] { return r.removeRemote(u"-v"_qs); }, GitRepository::remoteRefusal},
        {"url option", [&] { return r.addRemote(u"o"_qs, u"--upload-pack=touch x"_qs); }, GitRepository::urlRefusal},
        {"long url", [&] { return r.setRemoteURL(u"o"_qs, QString(4097, u'u')); }, GitRepository::urlRefusal},
        {"url line", [&] { return r.addRemote(u"o"_qs, url + u"\nx"_qs); }, GitRepository::urlRefusal},
        {"blank message", [&] { return r.commit(u" \n\t\n"_qs); }, u"A commit needs a message."_qs},
    };
    // The whole outcome is compared, so a change must both report failure and give exactly the
    // expected text.
    for (const Case &c : cases)
        EXPECT_EQ(offMain(c.change), (RepositoryOutcome{false, c.output})) << c.what;
    // These reads return an optional without a reason, so a refusal shows as std::nullopt.
    EXPECT_EQ(offMain([&] { return r.diff(u"-p"_qs, false); }), std::nullopt);
    EXPECT_EQ(offMain([&] { return r.diffUntracked(u".git/config"_qs); }), std::nullopt);
    EXPECT_EQ(offMain([&] { return r.show(u"--output=x"_qs); }), std::nullopt);
    // Checked once after all the calls above: a single git start in any of them would leave an
    // entry. The empty list also shows that opening the repository started none.
    EXPECT_EQ(countedRuns(), QStringList());
    // A NUL would cut the revision short and name another file: git is not started either.
    EXPECT_EQ(offMain([&] { return r.show(u"a.txt"_qs + QChar(0) + u"x"_qs); }), std::nullopt);
    EXPECT_EQ(countedRuns(), QStringList());
}

TEST_F(GitRepositoryTest, EveryRunNamesTheRootFirstAndKeepsPathsLiteral)
{
    const QString folder = makeRepository(u"r"_qs);
    commitFile(folder, u"a.txt"_qs, "a\n");
    const std::optional<GitRepository> repository = open(folder + u"/sub/deeper"_qs, countingGit());
    ASSERT_TRUE(repository);
    EXPECT_EQ(repository->root(), folder);
    EXPECT_EQ(offMain([&] { return repository->head(); }), u"main"_qs);
    const QStringList runs = countedRuns();
    ASSERT_EQ(runs.size(), 1);
    // Git takes these options only before the subcommand. With --literal-pathspecs a name such as
    // "t*" matches just the file of that name, and a -c value on the command line wins over the
    // repository's own configuration. The folder after -C is the root, not the deeper folder that
    // was opened.
    EXPECT_TRUE(runs[0].startsWith(u"-C "_qs + folder + u" --literal-pathspecs -c protocol.ext.allow=never "_qs))
        << runs[0].toStdString();
}

TEST_F(GitRepositoryTest, DiscoverLooksUpSixtyFourFoldersAtMost)
{
    const QString folder = makeRepository(u"r"_qs);
    QString deep = folder;
    for (int level = 1; level <= 64; ++level) {
        deep += u"/d"_qs;
        QDir().mkpath(deep);
        const std::optional<GitRepository> found = GitRepository::discover(deep);
        // The starting folder counts as the first one looked at. From level 63 the search sees 63
        // folders named "d" and then the root, 64 in all; from level 64 the root would be the
        // 65th.
        if (level == 63) {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->root(), folder);
        }
        if (level == 64) {
            EXPECT_FALSE(found);
        }
    }
    // A file inside counts like its folder; without git there is no repository at all.
    writeTestFile(folder + u"/f.txt"_qs, "f");
    EXPECT_TRUE(GitRepository::discover(folder + u"/f.txt"_qs));
    // The second argument is the git program to use: first a path with no file, then a file that
    // is plain text.
    EXPECT_FALSE(GitRepository::discover(folder, pathFor(u"no-git"_qs)));
    EXPECT_FALSE(GitRepository::discover(folder, folder + u"/f.txt"_qs));
    EXPECT_FALSE(GitRepository::discover(pathFor(u"elsewhere"_qs)));
}

TEST_F(GitRepositoryTest, DiscoverFindsALinkedWorktreeThroughItsGitFile)
{
    const QString folder = makeRepository(u"r"_qs);
    commitFile(folder, u"a.txt"_qs, "a\n");
    const QString linked = pathFor(u"linked"_qs);
    git(folder, {u"worktree"_qs, u"add"_qs, u"--quiet"_qs, u"-b"_qs, u"side"_qs, linked});
    // A linked worktree has a file named .git that points to the main repository's data, where an
    // ordinary repository has a folder; the test would prove nothing without it.
    ASSERT_TRUE(QFileInfo(linked + u"/.git"_qs).isFile());
    // The slash at the end must not show up in root().
    const std::optional<GitRepository> repository = open(linked + u"/"_qs);
    ASSERT_TRUE(repository);
    EXPECT_EQ(repository->root(), linked);
    // Each worktree has its own HEAD, so "side" shows that the linked one was read and not the
    // main folder, which is on "main".
    EXPECT_EQ(offMain([&] { return repository->head(); }), u"side"_qs);
}

TEST_F(GitRepositoryTest, AnInheritedGitDirPointsNowhereElse)
{
    const QString mine = makeRepository(u"mine"_qs);
    commitFile(mine, u"a.txt"_qs, "a\n", u"mine"_qs);
    const QString other = makeRepository(u"other"_qs);
    commitFile(other, u"b.txt"_qs, "b\n", u"other"_qs);
    const std::optional<GitRepository> repository = open(mine);
    ASSERT_TRUE(repository);

    // Git prefers these variables to the folder given with -C, so a run that inherited them would
    // read and change "other". They are set after open, which leaves only the later runs to be
    // tested.
    qputenv("GIT_DIR", QFile::encodeName(other + u"/.git"_qs));
    qputenv("GIT_WORK_TREE", QFile::encodeName(other));
    qputenv("GIT_INDEX_FILE", QFile::encodeName(other + u"/.git/index"_qs));
    const QList<RepositoryCommit> commits = offMain([&] { return repository->log(10); });
    writeTestFile(mine + u"/c.txt"_qs, "c\n");
    const RepositoryOutcome staged = offMain([&] { return repository->stage({u"c.txt"_qs}); });
    const RepositoryOutcome committed = offMain([&] { return repository->commit(u"third"_qs); });
    // The variables are cleared before the first assertion, because a failing ASSERT leaves the
    // test at once and would pass them on to later tests. The git() calls below need them gone
    // too.
    qunsetenv("GIT_DIR");
    qunsetenv("GIT_WORK_TREE");
    qunsetenv("GIT_INDEX_FILE");

    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(commits[0].subject, u"mine"_qs);
    EXPECT_TRUE(staged.succeeded) << staged.output.toStdString();
    EXPECT_TRUE(committed.succeeded) << committed.output.toStdString();
    // Both sides are checked: the commit arrived in "mine", and "other" still has its single
    // commit.
    EXPECT_EQ(git(mine, {u"log"_qs, u"-1"_qs, u"--format=%s"_qs}), u"third\n"_qs);
    EXPECT_EQ(git(other, {u"log"_qs, u"--format=%s"_qs}), u"other\n"_qs);
}

TEST_F(GitRepositoryTest, ARepositoryCannotMakeAReadStartAProgram)
{
    const QString folder = makeRepository(u"r"_qs);
    commitFile(folder, u"a.txt"_qs, "a\n");
    writeTestFile(folder + u"/a.txt"_qs, "changed\n");
    const QString mark = pathFor(u"ran"_qs);
    // If git runs this command in any of the places set below, the mark file appears.
    const QString command = u"touch '"_qs + mark + u"'; false"_qs;
    git(folder, {u"config"_qs, u"core.fsmonitor"_qs, command});
    git(folder, {u"config"_qs, u"diff.external"_qs, command});
    git(folder, {u"config"_qs, u"diff.t.textconv"_qs, command});
    // The repository itself allows the ext transport here, so the fetch below is stopped only if
    // the value given on the command line wins.
    git(folder, {u"config"_qs, u"protocol.ext.allow"_qs, u"always"_qs});
    writeTestFile(folder + u"/.gitattributes"_qs, "*.txt diff=t\n");
    const std::optional<GitRepository> repository = open(folder);
    ASSERT_TRUE(repository);

    offMain([&] {
        repository->files();
        repository->diff(std::nullopt, false);
        repository->diff(u"a.txt"_qs, false);
        repository->show(u"a.txt"_qs);
        repository->log(5);
        // In an ext:: address "% " stands for a blank inside one argument, so sh would get "touch"
        // and the mark's path as a single command.
        repository->addRemote(u"x"_qs, u"ext::sh -c touch% "_qs + mark);
        repository->perform({u"fetch"_qs, u"--quiet"_qs, u"x"_qs}, GitRepository::limit);
        return 0;
    });
    EXPECT_FALSE(QFile::exists(mark));
}
