/*
 * Tests the calls that change a repository or its remotes, and what becomes of a run that takes
 * too long or is stopped. Each test prepares its repository with the fixture's own git and then
 * drives GitRepository off the main thread. Where it matters, the effect is checked a second way,
 * by reading the file or asking git directly, so an outcome that merely claims success does not
 * pass.
 */
#include "GitFixture.h"

#include "support/ProcessGroups.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

class GitRepositoryChanges : public GitFixture {
protected:
    // A bare repository to push to.
    QString makeRemote(const QString &name)
    {
        const QString folder = pathFor(name + u".git"_qs);
        // This runs in the test's root because the new folder does not exist until git makes it.
        git(root(), {u"init"_qs, u"--quiet"_qs, u"--bare"_qs, folder});
        return folder;
    }
};

} // namespace

TEST_F(GitRepositoryChanges, DiscardRefusesWhatGitNeverSawAndTouchesNothing)
{
    const QString folder = makeRepository(u"r"_qs);
    commitFile(folder, u"a.txt"_qs, "a\n");
    writeTestFile(folder + u"/a.txt"_qs, "changed\n");
    writeTestFile(folder + u"/z.txt"_qs, "z\n");
    writeTestFile(folder + u"/m.txt"_qs, "m\n");
    const std::optional<GitRepository> repository = open(folder);
    ASSERT_TRUE(repository);

    // One unseen path refuses the whole call. The message names the unseen files in sorted order,
    // not in the order given, and " a.txt" with its leading blank is not counted among them.
    EXPECT_EQ(offMain([&] { return repository->discard({u"z.txt"_qs, u" a.txt"_qs, u"m.txt"_qs}); }),
              (RepositoryOutcome{false, u"git has never seen m.txt, z.txt, so there is nothing to restore it to. "
                                        u"Delete it yourself if that is what you meant."_qs}));
    // a.txt could have been restored on its own, so its kept change shows that the refusal comes
    // before any file is touched.
    EXPECT_EQ(readTestFile(folder + u"/a.txt"_qs), "changed\n");

    EXPECT_EQ(offMain([&] { return repository->discard({u"a.txt"_qs}); }), (RepositoryOutcome{true, u""_qs}));
    EXPECT_EQ(readTestFile(folder + u"/a.txt"_qs), "a\n");
}

TEST_F(GitRepositoryChanges, StageUnstageAndCommitATrimmedMessage)
{
    const QString folder = makeRepository(u"r"_qs);
    commitFile(folder, u"a.txt"_qs, "a\n");
    writeTestFile(folder + u"/a.txt"_qs, "changed\n");
    const std::optional<GitRepository> repository = open(folder);
    ASSERT_TRUE(repository);
    // a.txt is the one file in this repository, so the first entry is it. Each call asks git
    // again.
    const auto stateOfA = [&] { return offMain([&] { return repository->files(); }).first().state; };

    EXPECT_TRUE(offMain([&] { return repository->stage({u"a.txt"_qs}); }).succeeded);
    EXPECT_EQ(stateOfA(), u"M"_qs);
    EXPECT_TRUE(offMain([&] { return repository->unstage({u"a.txt"_qs}); }).succeeded);
    // Git is asked directly, since the state of a changed file reads "M" whether the change is
    // staged or not.
    EXPECT_EQ(git(folder, {u"diff"_qs, u"--cached"_qs, u"--name-only"_qs}), u""_qs);
    // Staged once more, because the commit below takes its content from the index.
    EXPECT_TRUE(offMain([&] { return repository->stage({u"a.txt"_qs}); }).succeeded);

    const RepositoryOutcome committed = offMain([&] { return repository->commit(u"\n\n  Say why\n\nat length\n\n"_qs); });
    EXPECT_EQ(committed, (RepositoryOutcome{true, u""_qs}));
    // The blank lines and the two spaces around the message are gone and the blank line inside it
    // stays. Of the two line breaks at the end, one closes the message and the other is added by
    // git log.
    EXPECT_EQ(git(folder, {u"log"_qs, u"-1"_qs, u"--format=%B"_qs}), u"Say why\n\nat length\n\n"_qs);
    // An empty state means the file is tracked and has no change left on either side.
    EXPECT_EQ(stateOfA(), u""_qs);
}

TEST_F(GitRepositoryChanges, PushSetsAnUpstreamOnOriginFirst)
{
    const QString folder = makeRepository(u"r"_qs);
    commitFile(folder, u"a.txt"_qs, "a\n");
    const std::optional<GitRepository> repository = open(folder);
    ASSERT_TRUE(repository);
    // Without a remote the push is refused with a text of the driver's own.
    EXPECT_EQ(offMain([&] { return repository->push(); }),
              (RepositoryOutcome{false, u"This repository has no remote to push to."_qs}));

    // "aaa" comes first in git's order; a remote named origin still wins.
    ASSERT_TRUE(offMain([&] { return repository->addRemote(u"aaa"_qs, makeRemote(u"aaa"_qs)); }).succeeded);
    ASSERT_TRUE(offMain([&] { return repository->addRemote(u"origin"_qs, makeRemote(u"origin"_qs)); }).succeeded);
    // The remotes are in place by now, so the refusal below can come from the detached head alone.
    git(folder, {u"switch"_qs, u"--quiet"_qs, u"--detach"_qs});
    EXPECT_EQ(offMain([&] { return repository->push(); }),
              (RepositoryOutcome{false, u"The head is detached, so there is no branch to push."_qs}));
    git(folder, {u"switch"_qs, u"--quiet"_qs, u"main"_qs});

    const RepositoryOutcome pushed = offMain([&] { return repository->push(); });
    EXPECT_TRUE(pushed.succeeded) << pushed.output.toStdString();
    // Both bare repositories are asked, to show that the branch reached origin and that nothing
    // went to aaa.
    EXPECT_EQ(git(pathFor(u"origin.git"_qs), {u"branch"_qs, u"--format=%(refname:short)"_qs}), u"main\n"_qs);
    EXPECT_EQ(git(pathFor(u"aaa.git"_qs), {u"branch"_qs, u"--format=%(refname:short)"_qs}), u""_qs);
    // The numbers are the commits ahead and behind. The push has set the upstream, and both sides
    // are level.
    EXPECT_EQ(offMain([&] { return repository->tracking(); }), (RepositoryTracking{u"origin/main"_qs, 0, 0}));

    commitFile(folder, u"b.txt"_qs, "b\n");
    // The new commit exists only here, so the branch is one ahead until the second push, which now
    // finds its upstream already set.
    EXPECT_EQ(offMain([&] { return repository->tracking(); }), (RepositoryTracking{u"origin/main"_qs, 1, 0}));
    EXPECT_TRUE(offMain([&] { return repository->push(); }).succeeded);
    EXPECT_EQ(offMain([&] { return repository->tracking(); }), (RepositoryTracking{u"origin/main"_qs, 0, 0}));
    EXPECT_EQ(offMain([&] { return repository->branches(); }),
              (QList<RepositoryBranch>{{u"main"_qs, u"origin/main"_qs, true}}));
}

TEST_F(GitRepositoryChanges, BranchesAndRemotesChangeAsGitSays)
{
    const QString folder = makeRepository(u"r"_qs);
    commitFile(folder, u"a.txt"_qs, "a\n");
    const std::optional<GitRepository> repository = open(folder);
    ASSERT_TRUE(repository);

    // Creating a branch also switches to it, as the head read next shows.
    EXPECT_TRUE(offMain([&] { return repository->createBranch(u"topic/one"_qs); }).succeeded);
    EXPECT_EQ(offMain([&] { return repository->head(); }), u"topic/one"_qs);
    EXPECT_TRUE(offMain([&] { return repository->switchTo(u"main"_qs); }).succeeded);
    EXPECT_EQ(offMain([&] { return repository->head(); }), u"main"_qs);
    const RepositoryOutcome missing = offMain([&] { return repository->switchTo(u"nowhere"_qs); });
    // The text comes from git and may differ between versions, so the test asks only that there is
    // some.
    EXPECT_FALSE(missing.succeeded);
    EXPECT_FALSE(missing.output.isEmpty());

    // The address has a blank before it and a line break after it, as pasted text may, and is
    // still accepted.
    EXPECT_TRUE(offMain([&] { return repository->addRemote(u"up"_qs, u" https://example.invalid/a.git\n"_qs); }).succeeded);
    EXPECT_TRUE(offMain([&] { return repository->setRemoteURL(u"up"_qs, u"https://example.invalid/b.git"_qs); }).succeeded);
    EXPECT_EQ(offMain([&] { return repository->remotes(); }),
              (QList<RepositoryRemote>{{u"up"_qs, u"https://example.invalid/b.git"_qs}}));
    EXPECT_TRUE(offMain([&] { return repository->removeRemote(u"up"_qs); }).succeeded);
    // The second removal has nothing to remove, and its message must name the remote so that the
    // user can tell which one is meant.
    const RepositoryOutcome gone = offMain([&] { return repository->removeRemote(u"up"_qs); });
    EXPECT_FALSE(gone.succeeded);
    EXPECT_TRUE(gone.output.contains(u"up"_qs)) << gone.output.toStdString();
}

// Stopping git alone would leave the hook's shell and its sleep running, so the test follows the
// process group and not just the outcome.
TEST_F(GitRepositoryChanges, AHookThatNeverEndsIsStoppedWithItsGroup)
{
    const QString folder = makeRepository(u"r"_qs);
    commitFile(folder, u"a.txt"_qs, "a\n");
    const QString groupFile = pathFor(u"group"_qs);
    // The fifth field of /proc/<pid>/stat is the process group, and $$ is the shell's own id. The
    // sleep must last longer than GitRepository::limit, or the hook would end by itself and the
    // commit would succeed.
    const QString hook = writeTestFile(folder + u"/.git/hooks/pre-commit"_qs,
                                       "#!/bin/sh\nread -r pid comm state ppid group rest < /proc/$$/stat\n"
                                       "echo \"$group.\" > '" + QFile::encodeName(groupFile) + "'\nsleep 30\n");
    // Git passes over a hook that is not executable, and the commit would then go through at once.
    QFile::setPermissions(hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeTestFile(folder + u"/a.txt"_qs, "changed\n");
    git(folder, {u"add"_qs, u"a.txt"_qs});
    const std::optional<GitRepository> repository = open(folder);
    ASSERT_TRUE(repository);

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(offMain([&] { return repository->commit(u"never"_qs); }), (RepositoryOutcome{false, GitRepository::timedOut}));
    // The bound leaves three seconds on top of the limit for starting and stopping, and shows that
    // the call did not sit out the hook's sleep.
    EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(GitRepository::limit + std::chrono::seconds(3)).count());
    EXPECT_TRUE(ProcessGroups::awaitGroupEnd(ProcessGroups::awaitWrittenNumber(groupFile)));
}

TEST_F(GitRepositoryChanges, AStoppedRunSaysSo)
{
    const QString folder = makeRepository(u"r"_qs);
    commitFile(folder, u"a.txt"_qs, "a\n");
    const std::optional<GitRepository> repository = open(folder);
    ASSERT_TRUE(repository);
    std::stop_source stop;
    // The stop is requested before the first run, so the result does not depend on timing.
    stop.request_stop();
    const GitRepository stopped = repository->stoppedBy(stop.get_token());
    // Git would complain that there is no remote x. The stopped text shows that the stop decides
    // the outcome instead.
    EXPECT_EQ(offMain([&] { return stopped.removeRemote(u"x"_qs); }), (RepositoryOutcome{false, GitRepository::stopped}));
    // The repository has a commit and a branch, so the missing value comes from the stop. A read
    // has no message to give the reason.
    EXPECT_EQ(offMain([&] { return stopped.head(); }), std::nullopt);
}

TEST_F(GitRepositoryChanges, NetworkRunsMayOutlastTheLimitOfOthers)
{
    const QString folder = makeRepository(u"r"_qs);
    commitFile(folder, u"a.txt"_qs, "a\n");
    git(folder, {u"remote"_qs, u"add"_qs, u"origin"_qs, makeRemote(u"origin"_qs)});
    // The six seconds must lie above GitRepository::limit and below networkLimit. With a shorter
    // sleep the push would succeed under either limit and the test would show nothing.
    const QString hook = writeTestFile(folder + u"/.git/hooks/pre-push"_qs, "#!/bin/sh\nsleep 6\n");
    QFile::setPermissions(hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::optional<GitRepository> repository = open(folder);
    ASSERT_TRUE(repository);

    const RepositoryOutcome pushed = offMain([&] { return repository->push(); });
    EXPECT_TRUE(pushed.succeeded) << pushed.output.toStdString();
    // Fetching and pulling go through the runner with the network limit, as the host runs them.
    const RepositoryOutcome fetched =
        offMain([&] { return repository->perform({u"fetch"_qs, u"--quiet"_qs}, GitRepository::networkLimit); });
    EXPECT_EQ(fetched, (RepositoryOutcome{true, u""_qs}));
    // The pull names no remote or branch, so it relies on the upstream that the push above has
    // set.
    const RepositoryOutcome pulled = offMain(
        [&] { return repository->perform({u"pull"_qs, u"--ff-only"_qs, u"--quiet"_qs}, GitRepository::networkLimit); });
    EXPECT_EQ(pulled, (RepositoryOutcome{true, u""_qs}));
}
