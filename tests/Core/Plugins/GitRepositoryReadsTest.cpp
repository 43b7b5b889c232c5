/*
 * Tests what GitRepository reads from git: file states, history, the head, file content, diffs,
 * branches and remotes. Expected values are either written out or taken from git itself where they
 * change from run to run, as hashes and dates do. The awkward inputs are names that git would
 * quote, patterns in place of paths, a subject holding a control character and bytes that are not
 * UTF-8. Reads run off the main thread through offMain.
 */
#include "GitFixture.h"

#include "support/TestFiles.h"

#include <QFile>

namespace {

class GitRepositoryReads : public GitFixture {
protected:
    // Unchanged, changed in the working tree, staged, changed on both sides, moved in the index,
    // deleted, and files git has never seen, among them names git would quote.
    QString makeWorkingCopy()
    {
        const QString folder = makeRepository(u"r"_qs);
        // Each file's content carries its name, so no two are alike and git can pair moved.txt
        // with old.txt alone, not with the deleted gone.txt.
        for (const char *name : {"kept.txt", "worktree.txt", "staged.txt", "both.txt", "old.txt", "gone.txt"})
            writeTestFile(folder + u'/' + QString::fromUtf8(name), QByteArray(name) + " one\n");
        git(folder, {u"add"_qs, u"."_qs});
        git(folder, {u"commit"_qs, u"--quiet"_qs, u"-m"_qs, u"first"_qs});
        writeTestFile(folder + u"/worktree.txt"_qs, "two\n");
        writeTestFile(folder + u"/staged.txt"_qs, "two\n");
        writeTestFile(folder + u"/both.txt"_qs, "two\n");
        git(folder, {u"add"_qs, u"staged.txt"_qs, u"both.txt"_qs});
        // Writing again after the add leaves "two" in the index and "three" on disk, which is what
        // makes the file changed on both sides.
        writeTestFile(folder + u"/both.txt"_qs, "three\n");
        git(folder, {u"mv"_qs, u"old.txt"_qs, u"moved.txt"_qs});
        git(folder, {u"rm"_qs, u"--quiet"_qs, u"gone.txt"_qs});
        // These come after the add of the whole folder, which would have staged them as well.
        for (const QString &name : untrackedNames())
            writeTestFile(folder + u'/' + name, "new\n");
        return folder;
    }

    static QStringList untrackedNames()
    {
        // The names try a letter outside ASCII, a quote, a line break, the arrow git prints
        // between the two names of a move, and a folder without tracked files, which git status by
        // default shows as the folder alone.
        return {u"new.txt"_qs, u"é.txt"_qs, u"a\"q.txt"_qs, u"line\nfeed.txt"_qs, u"a -> b.txt"_qs, u"dir/deep.txt"_qs};
    }
};

// Git marks an unseen file with a question mark on both sides, hence the doubled state.
RepositoryFile untracked(const QString &path)
{
    return {path, u"??"_qs, u"?"_qs, u"?"_qs};
}

} // namespace

TEST_F(GitRepositoryReads, FilesListsEveryStateInCodePointOrder)
{
    const std::optional<GitRepository> repository = open(makeWorkingCopy());
    ASSERT_TRUE(repository);
    // By code point the blank in "a -> b.txt" comes before the quote in a"q.txt, and é comes after
    // every ASCII letter. The state joins the two sides without blanks, so a lone "M" does not say
    // which side changed; the index and worktree fields do. A move is listed under its new name,
    // and old.txt is absent.
    const QList<RepositoryFile> expected = {
        untracked(u"a -> b.txt"_qs),
        untracked(u"a\"q.txt"_qs),
        {u"both.txt"_qs, u"MM"_qs, u"M"_qs, u"M"_qs},
        untracked(u"dir/deep.txt"_qs),
        {u"gone.txt"_qs, u"D"_qs, u"D"_qs, u""_qs},
        {u"kept.txt"_qs, u""_qs, u""_qs, u""_qs},
        untracked(u"line\nfeed.txt"_qs),
        {u"moved.txt"_qs, u"R"_qs, u"R"_qs, u""_qs},
        untracked(u"new.txt"_qs),
        {u"staged.txt"_qs, u"M"_qs, u"M"_qs, u""_qs},
        {u"worktree.txt"_qs, u"M"_qs, u""_qs, u"M"_qs},
        untracked(u"é.txt"_qs),
    };
    EXPECT_EQ(offMain([&] { return repository->files(); }), expected);
}

TEST_F(GitRepositoryReads, EachNameFilesGaveCanBeStagedByThatName)
{
    const std::optional<GitRepository> repository = open(makeWorkingCopy());
    ASSERT_TRUE(repository);
    // This list is taken before the first stage call, so the loop works from names and states that
    // its own changes do not alter.
    const QList<RepositoryFile> before = offMain([&] { return repository->files(); });
    for (const RepositoryFile &file : before) {
        if (file.state != u"??")
            continue;
        // The path goes back exactly as files() gave it. A name still in git's quoted form would
        // match no file here.
        const RepositoryOutcome staged = offMain([&] { return repository->stage({file.path}); });
        EXPECT_TRUE(staged.succeeded) << file.path.toStdString() << ": " << staged.output.toStdString();
    }
    for (const RepositoryFile &file : offMain([&] { return repository->files(); }))
        if (untrackedNames().contains(file.path)) {
            // "A" shows that the file itself was added under that name, and not merely that the
            // call reported success.
            EXPECT_EQ(file.state, u"A"_qs) << file.path.toStdString();
        }
}

// Git reads paths as patterns unless told otherwise, and a discard that followed one would throw
// away changes nobody named.
TEST_F(GitRepositoryReads, APatternInAPathNamesNoOtherFile)
{
    const QString folder = makeRepository(u"r"_qs);
    commitFile(folder, u"t.txt"_qs, "t\n");
    commitFile(folder, u"tx.txt"_qs, "tx\n");
    writeTestFile(folder + u"/t.txt"_qs, "changed t\n");
    writeTestFile(folder + u"/tx.txt"_qs, "changed tx\n");
    const std::optional<GitRepository> repository = open(folder);
    ASSERT_TRUE(repository);
    // Read as patterns, "*" and "t*" would match both files and "t?.txt" would match tx.txt. Taken
    // literally they name no file, so the discard must fail.
    for (const QString &pattern : {u"*"_qs, u"t*"_qs, u"t?.txt"_qs}) {
        const RepositoryOutcome outcome = offMain([&] { return repository->discard({pattern}); });
        EXPECT_FALSE(outcome.succeeded) << pattern.toStdString();
    }
    EXPECT_EQ(readTestFile(folder + u"/t.txt"_qs), "changed t\n");
    EXPECT_EQ(readTestFile(folder + u"/tx.txt"_qs), "changed tx\n");
}

TEST_F(GitRepositoryReads, LogGivesParentsRefsAndSkipsWhatItCannotSplit)
{
    const QString folder = makeRepository(u"r"_qs);
    commitFile(folder, u"a.txt"_qs, "a\n", u"first"_qs);
    git(folder, {u"switch"_qs, u"--quiet"_qs, u"-c"_qs, u"feature"_qs});
    commitFile(folder, u"f.txt"_qs, "f\n", u"feature work"_qs);
    git(folder, {u"switch"_qs, u"--quiet"_qs, u"main"_qs});
    // The subject holds the control character U+001F, and this commit is the one the log leaves
    // out.
    commitFile(folder, u"b.txt"_qs, "b\n", u"cut\u001fsubject"_qs);
    // --no-ff asks for a merge commit even where git could simply move the branch forward.
    git(folder, {u"merge"_qs, u"--quiet"_qs, u"--no-ff"_qs, u"-m"_qs, u"merge"_qs, u"feature"_qs});
    git(folder, {u"tag"_qs, u"v1"_qs});
    const std::optional<GitRepository> repository = open(folder);
    ASSERT_TRUE(repository);

    const QList<RepositoryCommit> commits = offMain([&] { return repository->log(10); });
    // Four commits were made, and the one with the control character in its subject is missing.
    ASSERT_EQ(commits.size(), 3);
    const RepositoryCommit &merge = commits.first();
    EXPECT_EQ(merge.sha, git(folder, {u"rev-parse"_qs, u"HEAD"_qs}).trimmed());
    // HEAD^1 is main's side, which is the commit left out above. A parent can therefore name a
    // hash that is not in the list.
    EXPECT_EQ(merge.parents, git(folder, {u"rev-parse"_qs, u"HEAD^1"_qs, u"HEAD^2"_qs}).split(u'\n', Qt::SkipEmptyParts));
    EXPECT_EQ(merge.subject, u"merge"_qs);
    EXPECT_EQ(merge.author, u"Test Person"_qs);
    EXPECT_EQ(merge.date, git(folder, {u"log"_qs, u"-1"_qs, u"--format=%ad"_qs, u"--date=short"_qs}).trimmed());
    // The refs are bare names, without the "HEAD ->" and "tag:" that git puts before them in its
    // own log.
    EXPECT_EQ(merge.refs, QStringList({u"main"_qs, u"v1"_qs}));
    // Looking commits up by subject keeps the test from relying on any order beyond the merge
    // coming first.
    const auto withSubject = [&](const QString &subject) {
        return std::ranges::find(commits, subject, &RepositoryCommit::subject);
    };
    // Asserted before the iterator is followed, since a search without a match returns the end of
    // the list.
    ASSERT_NE(withSubject(u"feature work"_qs), commits.end());
    EXPECT_EQ(withSubject(u"feature work"_qs)->refs, QStringList({u"feature"_qs}));
    ASSERT_NE(withSubject(u"first"_qs), commits.end());
    EXPECT_TRUE(withSubject(u"first"_qs)->parents.isEmpty());

    // A limit of zero or below counts as one, so the log still gives the newest commit.
    for (int limit : {0, -5, 1})
        EXPECT_EQ(offMain([&] { return repository->log(limit); }).size(), 1) << limit;
}

TEST_F(GitRepositoryReads, LogGivesTwoThousandAtMost)
{
    const QString folder = makeRepository(u"r"_qs);
    QByteArray stream;
    // 2001 commits are one more than the most that log() gives. Sending them as one stream takes a
    // single git process in place of one or more for each commit.
    for (int mark = 1; mark <= 2001; ++mark) {
        // "data 2" announces a message of two bytes, the letter c and a line break. The times rise
        // by one second, so each commit is newer than its parent.
        stream += "commit refs/heads/main\nmark :" + QByteArray::number(mark)
                  + "\ncommitter Test <t@example.invalid> " + QByteArray::number(1700000000 + mark)
                  + " +0000\ndata 2\nc\n";
        // The first commit has no parent, and each later one names the mark before it, which makes
        // a single line of history.
        if (mark > 1)
            stream += "from :" + QByteArray::number(mark - 1) + '\n';
    }
    git(folder, {u"fast-import"_qs, u"--quiet"_qs}, stream);
    const std::optional<GitRepository> repository = open(folder);
    ASSERT_TRUE(repository);
    // The request for 5000 exceeds both the history and the cap, so a result of 2000 can come from
    // the cap alone.
    EXPECT_EQ(offMain([&] { return repository->log(5000); }).size(), 2000);
}

TEST_F(GitRepositoryReads, HeadIsTheBranchTheCommitOrNothing)
{
    const QString folder = makeRepository(u"r"_qs);
    const std::optional<GitRepository> repository = open(folder);
    ASSERT_TRUE(repository);
    // Before the first commit the branch main has a name but points to nothing, and the driver
    // reports no head. The lists come back empty, and tracking has no value.
    EXPECT_EQ(offMain([&] { return repository->head(); }), std::nullopt);
    EXPECT_TRUE(offMain([&] { return repository->log(10); }).isEmpty());
    EXPECT_TRUE(offMain([&] { return repository->branches(); }).isEmpty());
    EXPECT_EQ(offMain([&] { return repository->tracking(); }), std::nullopt);

    commitFile(folder, u"a.txt"_qs, "a\n");
    EXPECT_EQ(offMain([&] { return repository->head(); }), u"main"_qs);
    git(folder, {u"switch"_qs, u"--quiet"_qs, u"--detach"_qs});
    // With a detached head the short hash takes the place of the branch name, in the length git
    // itself chooses.
    EXPECT_EQ(offMain([&] { return repository->head(); }), git(folder, {u"rev-parse"_qs, u"--short"_qs, u"HEAD"_qs}).trimmed());
}

TEST_F(GitRepositoryReads, ShowAndDiffGiveGitsTextAsItIs)
{
    const QString folder = makeRepository(u"r"_qs);
    commitFile(folder, u"a.txt"_qs, "a\nb\n");
    // The byte e9 is é in Latin-1 and is not valid UTF-8 where it stands.
    commitFile(folder, u"latin.txt"_qs, "caf\xe9\n");
    writeTestFile(folder + u"/a.txt"_qs, "a\nchanged\n");
    writeTestFile(folder + u"/new.txt"_qs, "fresh\n");
    const std::optional<GitRepository> repository = open(folder);
    ASSERT_TRUE(repository);

    // The committed text comes back, not the changed text on disk.
    EXPECT_EQ(offMain([&] { return repository->show(u"a.txt"_qs); }), u"a\nb\n"_qs);
    // Content that is not UTF-8 gives empty text, while a file git does not have gives no value,
    // as the next line shows. Callers can tell the two apart.
    EXPECT_EQ(offMain([&] { return repository->show(u"latin.txt"_qs); }), u""_qs);
    EXPECT_EQ(offMain([&] { return repository->show(u"new.txt"_qs); }), std::nullopt);

    const std::optional<QString> unstaged = offMain([&] { return repository->diff(u"a.txt"_qs, false); });
    ASSERT_TRUE(unstaged);
    EXPECT_TRUE(unstaged->contains(u"\n+changed\n"_qs)) << unstaged->toStdString();
    // The flag asks for staged changes and the missing path for the whole repository. Nothing is
    // staged yet, so the diff is empty but present.
    EXPECT_EQ(offMain([&] { return repository->diff(std::nullopt, true); }), u""_qs);
    git(folder, {u"add"_qs, u"a.txt"_qs});
    // Staging moves the same change to the other side. a.txt is the only staged file, so the diff
    // of the whole repository equals the earlier diff of that file.
    EXPECT_EQ(offMain([&] { return repository->diff(std::nullopt, true); }), unstaged);

    // An ordinary git diff leaves out files git has never seen, so they have a call of their own
    // that shows every line as added.
    const std::optional<QString> added = offMain([&] { return repository->diffUntracked(u"new.txt"_qs); });
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->contains(u"\n+fresh\n"_qs)) << added->toStdString();
}

TEST_F(GitRepositoryReads, BranchesAndRemotesAsGitListsThem)
{
    const QString folder = makeRepository(u"r"_qs);
    commitFile(folder, u"a.txt"_qs, "a\n");
    git(folder, {u"branch"_qs, u"feature"_qs});
    // A local branch serves as upstream here, so its name carries no remote in front.
    git(folder, {u"branch"_qs, u"--set-upstream-to=feature"_qs, u"main"_qs});
    git(folder, {u"remote"_qs, u"add"_qs, u"origin"_qs, u"https://example.invalid/r.git"_qs});
    // With a separate push address git lists the remote twice, and the result below must hold it
    // once, with the address for fetching.
    git(folder, {u"remote"_qs, u"set-url"_qs, u"--push"_qs, u"origin"_qs, u"https://example.invalid/push.git"_qs});
    const std::optional<GitRepository> repository = open(folder);
    ASSERT_TRUE(repository);

    EXPECT_EQ(offMain([&] { return repository->branches(); }),
              (QList<RepositoryBranch>{{u"feature"_qs, std::nullopt, false}, {u"main"_qs, u"feature"_qs, true}}));
    EXPECT_EQ(offMain([&] { return repository->remotes(); }),
              (QList<RepositoryRemote>{{u"origin"_qs, u"https://example.invalid/r.git"_qs}}));
    // Both branches point to the same commit, so neither count is above zero.
    EXPECT_EQ(offMain([&] { return repository->tracking(); }), (RepositoryTracking{u"feature"_qs, 0, 0}));
}
