/*
 * Checks the repository calls offered to plug-in scripts by running JavaScript expressions against
 * real git repositories in the test's folder. makeTrackedCopy builds a repository, windowOn the
 * host callbacks and plugin() a loaded runtime, while outcome() gives an expression's answer as
 * text. Synchronous reads get their data from a background read, so they go through settled();
 * promise calls show as "resolved: " or "rejected: ". The callbacks look at the fixture's m_
 * fields when called, so a test can change consent, answers or folders under a running plug-in.
 */
#include "GitFixture.h"
#include "PluginScriptFixture.h"

#include "Core/Plugins/PluginHostBridge.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QJsonDocument>

namespace {

// The callbacks hold a pointer to the fixture, so a runtime must be gone before it; the tests keep
// their runtimes as locals.
class PluginRepositoryTest : public PluginScriptFixtureOn<GitFixture> {
protected:
    // A repository with three commits on "main", pushed to a bare remote it tracks, one more
    // commit not pushed yet, and a file git has never seen.
    QString makeTrackedCopy()
    {
        const QString remote = pathFor(u"remote.git"_qs);
        QDir().mkpath(remote);
        // Naming the first branch makes the bare repository's HEAD point to main, whatever git's
        // own default is, so later clones check out main.
        git(remote, {u"init"_qs, u"--quiet"_qs, u"--bare"_qs, u"--initial-branch=main"_qs});
        const QString folder = makeRepository(u"copy"_qs);
        commitFile(folder, u"a.txt"_qs, "one\n", u"first"_qs);
        commitFile(folder, u"a.txt"_qs, "two\n", u"second"_qs);
        git(folder, {u"remote"_qs, u"add"_qs, u"origin"_qs, remote});
        git(folder, {u"push"_qs, u"--quiet"_qs, u"--set-upstream"_qs, u"origin"_qs, u"main"_qs});
        // Committed after the push, so the copy is one commit ahead of origin/main; the tracking
        // test counts on that.
        commitFile(folder, u"b.txt"_qs, "three\n", u"third"_qs);
        writeTestFile(folder + u"/new.txt"_qs, "new\n");
        return folder;
    }

    // The root is the open folder, and the list is what the window shows. An empty list means the
    // root alone.
    PluginHostHandlers windowOn(const QString &root, QStringList folders = {})
    {
        PluginHostHandlers handlers;
        handlers.folderRoot = [root] { return std::optional(root); };
        if (folders.isEmpty())
            folders = {root};
        // The list is copied into the callback, but m_removed is looked up on each call, so a test
        // can take a folder out of the window while the plug-in runs.
        handlers.workspaceFolders = [this, folders] {
            QList<std::pair<QString, QString>> list;
            for (const QString &folder : folders)
                if (!m_removed.contains(folder))
                    list.append({QFileInfo(folder).fileName(), folder});
            return list;
        };
        handlers.gitWriteAllowed = [this] { return m_consent; };
        // The question is recorded before it is answered, so a refused one shows in m_asked as
        // well.
        handlers.confirm = [this](const QString &title, const QString &message) {
            m_asked.append(title + u" | "_qs + message);
            return m_confirm;
        };
        return handlers;
    }

    // The script is empty because tests evaluate their calls from outside. The git access is set
    // on the manifest before the runtime is built from the bundle.
    std::unique_ptr<PluginRuntime> plugin(PluginHostHandlers handlers, PluginGitAccess access = PluginGitAccess::write)
    {
        PluginBundle bundle = bundleWith("");
        bundle.manifest.git = access;
        auto runtime = std::make_unique<PluginRuntime>(bundle, std::move(handlers));
        EXPECT_TRUE(runtime->load().has_value());
        return runtime;
    }

    // A synchronous read once the background read it started has landed.
    QString settled(PluginRuntime &runtime, const QString &expression)
    {
        // The first answer is thrown away: the call is made only to start the background read. The
        // second call is answered from what that read brought in. If the read takes over 30
        // seconds the wait is reported as a failure, but the second call is still made.
        outcome(runtime, expression);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !runtime.bridge().isReadingRepository(); }, 30'000));
        return outcome(runtime, expression);
    }

    // Meant for answers that are an array or an object, the roots a QJsonDocument holds. Text that
    // is no JSON gives an invalid variant, which reads as an empty list and fails the size checks.
    QVariant settledValue(PluginRuntime &runtime, const QString &expression)
    {
        return QJsonDocument::fromJson(settled(runtime, expression).toUtf8()).toVariant();
    }

    bool m_consent = true;
    bool m_confirm = true;
    // One "title | message" text per question, in the order asked.
    QStringList m_asked;
    QStringList m_removed;
};

TEST_F(PluginRepositoryTest, readsGiveGitsOwnAnswersInTheirShapes)
{
    const QString folder = makeTrackedCopy();
    auto runtime = plugin(windowOn(folder));
    // Availability and root are right on the first call; the head needs the background read, so it
    // goes through settled().
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoIsAvailable()"_qs), u"true"_qs);
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoRoot()"_qs), u'"' + folder + u'"');
    EXPECT_EQ(settled(*runtime, u"halvenor.repoHead()"_qs), u"\"main\""_qs);

    // Git prints each commit in the form the loop below puts together. The oldest commit has no
    // parents, so its line is the hash, a space and then "|first|"; joining an empty parent list
    // gives the same space.
    const QStringList lines = git(folder, {u"log"_qs, u"--format=%H %P|%s|%an|%ad"_qs, u"--date=short"_qs}).split(u'\n', Qt::SkipEmptyParts);
    const QVariantList log = settledValue(*runtime, u"halvenor.repoLog(5000)"_qs).toList();
    ASSERT_EQ(log.size(), lines.size());
    for (qsizetype row = 0; row < log.size(); ++row) {
        const QVariantMap commit = log[row].toMap();
        // A QVariantMap lists its keys sorted, so this compares the set of keys, not the order the
        // script sees.
        EXPECT_EQ(commit.keys(), QStringList({u"author"_qs, u"date"_qs, u"parents"_qs, u"refs"_qs, u"sha"_qs, u"shortSha"_qs, u"subject"_qs}));
        const QString parents = commit[u"parents"_qs].toStringList().join(u' ');
        EXPECT_EQ(commit[u"sha"_qs].toString() + u' ' + parents + u'|' + commit[u"subject"_qs].toString() + u'|'
                      + commit[u"author"_qs].toString() + u'|' + commit[u"date"_qs].toString(),
                  lines[row]);
        EXPECT_EQ(commit[u"shortSha"_qs].toString(), commit[u"sha"_qs].toString().left(7));
    }
    // A limit of zero or less is raised to one commit; it means neither none nor all.
    for (const char *limit : {"0", "-3"})
        EXPECT_EQ(settledValue(*runtime, u"halvenor.repoLog("_qs + QString::fromLatin1(limit) + u')').toList().size(), 1) << limit;

    EXPECT_EQ(settled(*runtime, u"halvenor.repoFiles().filter(function (f) { return f.path === \"new.txt\"; })"_qs),
              u"[{\"index\":\"?\",\"path\":\"new.txt\",\"staged\":false,\"state\":\"??\",\"unstaged\":true,\"untracked\":true,\"worktree\":\"?\"}]"_qs);
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoFilesAsync().then(function (l) { return l.filter(function (f) { return f.path === \"new.txt\"; }); })"_qs),
              u"resolved: [{\"path\":\"new.txt\",\"state\":\"??\"}]"_qs);
    // The one ahead is "third", committed after the push; nothing was pushed by anyone else, so
    // behind is 0.
    EXPECT_EQ(settled(*runtime, u"halvenor.repoTracking()"_qs), u"{\"ahead\":1,\"behind\":0,\"upstream\":\"origin/main\"}"_qs);
    EXPECT_EQ(settled(*runtime, u"halvenor.repoBranches()"_qs), u"[{\"current\":true,\"name\":\"main\",\"upstream\":\"origin/main\"}]"_qs);
    EXPECT_EQ(settled(*runtime, u"halvenor.repoRemotes()"_qs), u"[{\"name\":\"origin\",\"url\":\""_qs + pathFor(u"remote.git"_qs) + u"\"}]"_qs);
    // The committed text is shown, here from "second". A path not in the commit resolves to null
    // instead of rejecting, so a script needs no error handling for it.
    EXPECT_EQ(settled(*runtime, u"halvenor.repoShow(\"a.txt\")"_qs), u"\"two\\n\""_qs);
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoShowAsync(\"missing.txt\")"_qs), u"resolved: null"_qs);

    // "untracked" without a path diffs the whole copy, not one new file.
    writeTestFile(folder + u"/a.txt"_qs, "changed\n");
    const QString whole = outcome(*runtime, u"halvenor.repoDiffAsync({ untracked: true })"_qs);
    EXPECT_TRUE(whole.contains(u"+changed"_qs)) << whole.toStdString();
    EXPECT_FALSE(whole.contains(u"new.txt"_qs)) << whole.toStdString();
    // With a path the same flag shows the new file, its lines all as added.
    EXPECT_TRUE(outcome(*runtime, u"halvenor.repoDiffAsync({ path: \"new.txt\", untracked: true })"_qs).contains(u"+new"_qs));
}

// The gate asks first for the manifest's declaration, then for the user's consent, then for a
// repository. The folder is no repository in all three cases, so the first two show that the
// earlier refusal wins.
TEST_F(PluginRepositoryTest, theWriteGateRefusesInItsOrder)
{
    const QString plain = pathFor(u"plain"_qs);
    QDir().mkpath(plain);
    const QString declare = u"rejected: “Sample” does not declare \"git\": \"write\" in its manifest, so it cannot change this repository."_qs;
    const QString switchedOff = u"rejected: Changing git is switched off for “Sample”. Turn it on in Manage Plugins."_qs;
    const QString noRepository = u"rejected: The open folder is not inside a git repository."_qs;
    struct Case {
        PluginGitAccess access;
        bool consent;
        QString expected;
    };
    for (const Case &each : {Case{PluginGitAccess::none, true, declare}, Case{PluginGitAccess::write, false, switchedOff},
                             Case{PluginGitAccess::write, true, noRepository}}) {
        m_consent = each.consent;
        auto runtime = plugin(windowOn(plain), each.access);
        // The calls differ in arguments and danger, yet each must give the same refusal: the gate
        // comes before any look at what was passed.
        for (const char *call : {"repoStageAsync([\"a\"])", "repoCommitAsync(\"m\")", "repoFetchAsync()", "repoDiscardAsync([\"a\"])",
                                 "repoRemoveRemoteAsync(\"origin\")", "repoSetRemoteURLAsync(\"o\", \"u\")"})
            EXPECT_EQ(outcome(*runtime, u"halvenor."_qs + QString::fromLatin1(call)), each.expected) << call;
        EXPECT_EQ(outcome(*runtime, u"halvenor.repoCanWrite()"_qs), u"false"_qs);
    }
    // Discarding and removing a remote ask the user, but not when the gate has already refused.
    EXPECT_TRUE(m_asked.isEmpty());
}

TEST_F(PluginRepositoryTest, changesRunThroughTheDriverAndDangerousOnesAreAsked)
{
    const QString folder = makeTrackedCopy();
    auto runtime = plugin(windowOn(folder));
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoCanWrite()"_qs), u"true"_qs);
    // The 5 is no path and is skipped; the valid name beside it is still staged.
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoStageAsync([\"new.txt\", 5])"_qs), u"resolved: {\"ok\":true,\"output\":\"\"}"_qs);
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoCommitAsync(\"fourth\")"_qs), u"resolved: {\"ok\":true,\"output\":\"\"}"_qs);
    EXPECT_EQ(git(folder, {u"log"_qs, u"-1"_qs, u"--format=%s"_qs}), u"fourth\n"_qs);
    // Git would read a leading dash as an option, so the name is refused. A refused argument
    // resolves with ok false; only the gate rejects.
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoSwitchAsync(\"-x\")"_qs), u"resolved: {\"ok\":false,\"output\":\"That branch name is not one git can be given.\"}"_qs);

    writeTestFile(folder + u"/a.txt"_qs, "edited\n");
    writeTestFile(folder + u"/b.txt"_qs, "edited\n");
    // An empty list is answered before the question, which is why m_asked holds no entry for it.
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoDiscardAsync([])"_qs), u"resolved: {\"ok\":false,\"output\":\"Nothing to discard.\"}"_qs);
    m_confirm = false;
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoDiscardAsync([\"a.txt\"])"_qs), u"resolved: {\"ok\":false,\"output\":\"Cancelled.\"}"_qs);
    m_confirm = true;
    // By now new.txt is committed and unchanged, so it can be named with the two edited files
    // without making git fail. The file a.txt returns to "two", its last committed text.
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoDiscardAsync([\"a.txt\", \"b.txt\", \"new.txt\"])"_qs), u"resolved: {\"ok\":true,\"output\":\"\"}"_qs);
    EXPECT_EQ(readTestFile(folder + u"/a.txt"_qs), "two\n");
    // These names are refused before the user is asked; the only removal question recorded below
    // is the one for "origin".
    for (const char *name : {"\".\"", "\"-x\"", "\"a..b\""})
        EXPECT_EQ(outcome(*runtime, u"halvenor.repoRemoveRemoteAsync("_qs + QString::fromLatin1(name) + u')'),
                  u"resolved: {\"ok\":false,\"output\":\"That remote name is not one git can be given.\"}"_qs) << name;
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoRemoveRemoteAsync(\"origin\")"_qs), u"resolved: {\"ok\":true,\"output\":\"\"}"_qs);
    // A single file is named in the question, several are counted. The first entry is the question
    // answered with no, the second its repeat with three files.
    EXPECT_EQ(m_asked, QStringList({u"Discard changes to “a.txt”? | The edits are not committed, so this cannot be undone."_qs,
                                    u"Discard changes to 3 files? | The edits are not committed, so this cannot be undone."_qs,
                                    u"Remove remote “origin”? | Local files, branches and commits stay in place. Only this repository's saved remote name and URL are removed."_qs}));

    PluginHostHandlers unasked = windowOn(folder);
    // Without a way to ask, a dangerous change counts as refused, not as agreed.
    unasked.confirm = nullptr;
    auto withoutQuestions = plugin(std::move(unasked));
    EXPECT_EQ(outcome(*withoutQuestions, u"halvenor.repoDiscardAsync([\"a.txt\"])"_qs), u"resolved: {\"ok\":false,\"output\":\"Cancelled.\"}"_qs);
}

TEST_F(PluginRepositoryTest, fetchAndPullReachTheRemote)
{
    const QString folder = makeTrackedCopy();
    const QString other = pathFor(u"other"_qs);
    git(root(), {u"clone"_qs, u"--quiet"_qs, pathFor(u"remote.git"_qs), other});
    // This clone plays another person's copy: its commit reaches the remote without passing
    // through the repository the plug-in works on.
    commitFile(other, u"c.txt"_qs, "elsewhere\n", u"elsewhere"_qs);
    git(other, {u"push"_qs, u"--quiet"_qs});
    const QString behind = pathFor(u"behind"_qs);
    git(root(), {u"clone"_qs, u"--quiet"_qs, pathFor(u"remote.git"_qs), behind});
    // Cloned after that push and then set back by one commit, so the branch is one behind its
    // upstream and c.txt is gone from the working copy. The pull has to bring it back.
    git(behind, {u"reset"_qs, u"--quiet"_qs, u"--hard"_qs, u"HEAD~1"_qs});

    auto runtime = plugin(windowOn(behind));
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoFetchAsync()"_qs), u"resolved: {\"ok\":true,\"output\":\"\"}"_qs);
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoPullAsync()"_qs), u"resolved: {\"ok\":true,\"output\":\"\"}"_qs);
    EXPECT_EQ(readTestFile(behind + u"/c.txt"_qs), "elsewhere\n");
}

TEST_F(PluginRepositoryTest, theSelectedFolderDecidesUntilItLeavesTheWindow)
{
    const QString plain = pathFor(u"plain"_qs);
    QDir().mkpath(plain);
    const QString folder = makeRepository(u"copy"_qs);
    commitFile(folder, u"a.txt"_qs, "one\n");
    ASSERT_TRUE(QFile::link(folder, pathFor(u"link"_qs)));
    // The open folder is no repository, so the answers below turn true only through the selection.
    auto runtime = plugin(windowOn(plain, {plain, folder}));
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoIsAvailable()"_qs), u"false"_qs);
    // Spaces, a closing slash and a line break around the path are tolerated, and the symbolic
    // link is followed: the selection then reads as the real folder, which is the one in the
    // window's list.
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoSelectFolder(\"  "_qs + pathFor(u"link"_qs) + u"/\\n\")"_qs), u"true"_qs);
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoSelectedFolder()"_qs), u'"' + folder + u'"');
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoIsAvailable()"_qs), u"true"_qs);
    // The parent folder exists but is not in the window's list, so it is refused, and the refusal
    // leaves the earlier selection standing.
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoSelectFolder(\""_qs + root() + u"\")"_qs), u"false"_qs);
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoSelectedFolder()"_qs), u'"' + folder + u'"');

    // The selection is checked against the window's list when it is used, not just when it is
    // made. Once the folder has left, calls fall back to the open folder.
    m_removed.append(folder);
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoSelectedFolder()"_qs), u"undefined"_qs);
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoIsAvailable()"_qs), u"false"_qs);
    m_removed.clear();
    // Blank text is a request to clear the selection, so it succeeds instead of being refused as
    // an unknown folder.
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoSelectFolder(\" \\t \")"_qs), u"true"_qs);
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoSelectedFolder()"_qs), u"undefined"_qs);
}

// Reads run in folders merely opened: the repository's own configuration must start nothing.
TEST_F(PluginRepositoryTest, aRepositorysConfigurationStartsNoProgramOnReads)
{
    const QString folder = makeTrackedCopy();
    // This file appears only if the trap program is started, so its absence at the end is the
    // proof.
    const QString marker = pathFor(u"started"_qs);
    const QString program = pathFor(u"trap.sh"_qs);
    writeTestFile(program, "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
    // Without the execute permission the trap could not start at all, and the test would pass
    // while proving nothing.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Ties text files to the diff driver "trap", without which the textconv setting below would
    // not apply to a.txt.
    writeTestFile(folder + u"/.gitattributes"_qs, "*.txt diff=trap\n");
    // Git starts the first of these when it looks for changed files, the second to make a diff and
    // the third to turn a file into text for one.
    for (const QString &setting : {u"core.fsmonitor"_qs, u"diff.external"_qs, u"diff.trap.textconv"_qs})
        git(folder, {u"config"_qs, setting, program});
    writeTestFile(folder + u"/a.txt"_qs, "changed\n");
    // The git calls of the set-up may have started the program themselves; only what the plug-in's
    // reads start may count.
    QFile::remove(marker);

    auto runtime = plugin(windowOn(folder));
    settled(*runtime, u"halvenor.repoFiles()"_qs);
    EXPECT_TRUE(outcome(*runtime, u"halvenor.repoFilesAsync()"_qs).startsWith(u"resolved: "_qs));
    // The contents are checked too, so a read that failed early cannot pass as one that started
    // nothing.
    EXPECT_TRUE(outcome(*runtime, u"halvenor.repoDiffAsync({ path: \"a.txt\" })"_qs).contains(u"+changed"_qs));
    EXPECT_TRUE(outcome(*runtime, u"halvenor.repoDiffAsync({})"_qs).contains(u"+changed"_qs));
    EXPECT_TRUE(outcome(*runtime, u"halvenor.repoShowAsync(\"a.txt\")"_qs).contains(u"two"_qs));
    EXPECT_FALSE(QFile::exists(marker));
}

} // namespace
