#pragma once

#include "Core/Plugins/RepositoryBranch.h"
#include "Core/Plugins/RepositoryCommit.h"
#include "Core/Plugins/RepositoryFile.h"
#include "Core/Plugins/RepositoryOutcome.h"
#include "Core/Plugins/RepositoryRemote.h"
#include "Core/Plugins/RepositoryTracking.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <stop_token>

// The git working copy of a folder, driven through the git program itself (no git library).
// A plain value: it caches nothing, every operation runs git afresh, copies may be used on any
// thread but the main one, since each call blocks until git ends, its limit passes or the stop
// it was given is asked for. Every value from outside (a path, a branch, a remote, a URL)
// passes its check before it reaches git, and can never become an option or a pattern.
class GitRepository {
public:
    // One finished git run; each text is the whole stream, empty when it is not valid UTF-8.
    struct Invocation {
        // −1 when git could not be started (both texts empty then).
        int status = -1;
        QString output;
        QString errors;
    };

    static constexpr std::chrono::seconds limit{5};
    // Push, fetch and pull talk to another machine.
    static constexpr std::chrono::seconds networkLimit{120};
    static constexpr int mostFolders = 64;
    static constexpr int mostPaths = 1000;
    static constexpr int mostBranchNameLength = 255;
    static constexpr int mostURLLength = 4096;
    static constexpr int mostLogCommits = 2000;

    static inline const QString program = QStringLiteral("/usr/bin/git");
    static inline const QString pathRefusal = QStringLiteral("That path is not one git can be given.");
    static inline const QString branchRefusal = QStringLiteral("That branch name is not one git can be given.");
    static inline const QString remoteRefusal = QStringLiteral("That remote name is not one git can be given.");
    static inline const QString urlRefusal = QStringLiteral("That remote URL is not one git can be given.");
    static inline const QString timedOut = QStringLiteral("git did not finish in time and was stopped.");
    static inline const QString stopped = QStringLiteral("git was stopped before it finished.");

    // The working copy holding `from` (a folder or anything in one): the nearest of it and its
    // ancestors, 64 folders at most, with an entry ".git" (a folder, or the file of a linked
    // worktree or submodule). Nothing when `git` is not an executable file.
    static std::optional<GitRepository> discover(const QString &from, const QString &git = program);

    // The folder that holds ".git", cleaned and absolute.
    const QString &root() const { return m_root; }
    // A copy whose runs end, as at their limit, once `stop` is asked to.
    GitRepository stoppedBy(std::stop_token stop) const;

    // Runs git on this working copy with `arguments` (no program name). Nothing when it was
    // stopped at `timeout` or by the stop token.
    std::optional<Invocation> invoke(const QStringList &arguments, std::chrono::milliseconds timeout,
                                     const std::optional<QString> &input = std::nullopt) const;
    // invoke() as a change reports it: succeeded on status 0, git's output and errors as text.
    // What fetch and pull run through, with their arguments and the network limit.
    RepositoryOutcome perform(const QStringList &arguments, std::chrono::milliseconds timeout,
                              const std::optional<QString> &input = std::nullopt) const;

    // The checks: the value git may be given, or nothing.
    static std::optional<QString> safePath(const QString &path);
    // 1 to 1000 paths, all of them safe; one bad entry refuses the whole list.
    static std::optional<QStringList> safePaths(const QStringList &paths);
    static bool isValidBranchName(const QString &name);
    static bool isValidRemoteName(const QString &name);
    static std::optional<QString> safeRemoteURL(const QString &url);

    // Reads: their empty result on any failure, refusal or time-out.
    // The current branch, else the abbreviated commit of a detached head.
    std::optional<QString> head() const;
    // Newest first, 1 to 2000 of them.
    QList<RepositoryCommit> log(int limit) const;
    // Every tracked file and every entry of the status, in code-point order of their paths.
    QList<RepositoryFile> files() const;
    // The file's text as committed in HEAD.
    std::optional<QString> show(const QString &path) const;
    std::optional<RepositoryTracking> tracking() const;
    QList<RepositoryBranch> branches() const;
    QList<RepositoryRemote> remotes() const;
    // The unified diff of the working tree against the index, or of the index against HEAD
    // when `staged`; of one path when given.
    std::optional<QString> diff(const std::optional<QString> &path, bool staged) const;
    // A file git does not track, shown as wholly added.
    std::optional<QString> diffUntracked(const QString &path) const;

    // Changes: refused values run no git and come back with their refusal.
    RepositoryOutcome discard(const QStringList &paths) const;
    RepositoryOutcome stage(const QStringList &paths) const;
    RepositoryOutcome unstage(const QStringList &paths) const;
    RepositoryOutcome commit(const QString &message) const;
    // A branch without upstream goes to "origin" (else the first remote) and tracks it after.
    RepositoryOutcome push() const;
    RepositoryOutcome switchTo(const QString &branch) const;
    RepositoryOutcome createBranch(const QString &name) const;
    RepositoryOutcome addRemote(const QString &name, const QString &url) const;
    RepositoryOutcome setRemoteURL(const QString &name, const QString &url) const;
    RepositoryOutcome removeRemote(const QString &name) const;

private:
    GitRepository(QString root, QString git) : m_root(std::move(root)), m_git(std::move(git)) {}

    // The standard output of a run that ended with one of `accepted`, else nothing.
    std::optional<QString> read(const QStringList &arguments, std::initializer_list<int> accepted = {0}) const;
    RepositoryOutcome changePaths(const QStringList &command, const QStringList &paths) const;
    RepositoryOutcome changeRemote(const QStringList &command, const QString &name, const std::optional<QString> &url) const;

    QString m_root;
    // The git program; another only where tests stand one in.
    QString m_git;
    std::stop_token m_stop;
};
