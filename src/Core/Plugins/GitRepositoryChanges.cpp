/*
 * Turns requests to change the working copy, its branches and its remotes into git command lines
 * that run through perform(). Values that become arguments are checked first, and a refused one
 * comes back as a failed outcome carrying the reason. Path commands pass through changePaths() and
 * remote commands through changeRemote(), which hold the checks for their kind. discard() and
 * push() read the repository before they decide what to run, so one call can start git several
 * times.
 */
#include "Core/Plugins/CodePointOrder.h"
#include "Core/Plugins/GitRepository.h"

#include <QSet>

#include <algorithm>

namespace {

RepositoryOutcome gitRefusal(const QString &text)
{
    return {false, text};
}

// The given paths git has never tracked, in code-point order: restoring them has no meaning.
QStringList untrackedAmong(const QStringList &paths, const QList<RepositoryFile> &files)
{
    QSet<QString> untracked;
    for (const RepositoryFile &file : files)
        if (file.index == u"?" || file.worktree == u"?")
            untracked.insert(file.path);
    QStringList named;
    for (const QString &path : paths)
        if (untracked.contains(path) && !named.contains(path))
            named.append(path);
    std::ranges::sort(named, CodePointOrder::less);
    return named;
}

} // namespace

RepositoryOutcome GitRepository::changePaths(const QStringList &command, const QStringList &paths) const
{
    const std::optional<QStringList> safe = safePaths(paths);
    if (!safe)
        return gitRefusal(pathRefusal);
    // The "--" ends the options, so what follows can only be read as paths.
    return perform(command + QStringList{u"--"_qs} + *safe, limit);
}

RepositoryOutcome GitRepository::discard(const QStringList &paths) const
{
    // Checked here as well as in changePaths(), because the lookup below needs the trimmed
    // spelling that files() reports. A second check leaves an accepted path unchanged.
    const std::optional<QStringList> safe = safePaths(paths);
    if (!safe)
        return gitRefusal(pathRefusal);
    // One untracked path refuses the whole list before anything is restored.
    const QStringList untracked = untrackedAmong(*safe, files());
    if (!untracked.isEmpty())
        return gitRefusal(u"git has never seen "_qs + untracked.join(u", "_qs)
                          + u", so there is nothing to restore it to. Delete it yourself if that is what you meant."_qs);
    // Without a source, restore copies from the index, so changes already staged survive.
    return changePaths({u"restore"_qs, u"--worktree"_qs}, *safe);
}

RepositoryOutcome GitRepository::stage(const QStringList &paths) const
{
    return changePaths({u"add"_qs}, paths);
}

RepositoryOutcome GitRepository::unstage(const QStringList &paths) const
{
    // With --staged the index entry is reset from HEAD and the file on disk keeps its content.
    return changePaths({u"restore"_qs, u"--staged"_qs}, paths);
}

RepositoryOutcome GitRepository::commit(const QString &message) const
{
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty())
        return gitRefusal(u"A commit needs a message."_qs);
    // The message travels over standard input, so its length and a leading "-" don't matter. The
    // strip clean-up also drops lines starting with "#"; a message of nothing else passes the test
    // above and is then refused by git as empty.
    return perform({u"commit"_qs, u"--quiet"_qs, u"--cleanup=strip"_qs, u"--file=-"_qs}, limit, trimmed);
}

RepositoryOutcome GitRepository::push() const
{
    if (tracking())
        return perform({u"push"_qs, u"--quiet"_qs}, networkLimit);
    const QList<RepositoryRemote> known = remotes();
    if (known.isEmpty())
        return gitRefusal(u"This repository has no remote to push to."_qs);
    const auto origin = std::ranges::find(known, u"origin"_qs, &RepositoryRemote::name);
    const QString remote = origin != known.end() ? origin->name : known.first().name;
    // A name edited into the configuration by hand could still read as an option.
    if (!isValidRemoteName(remote))
        return gitRefusal(remoteRefusal);
    // Prints the bare word HEAD when detached. A failed read becomes an empty name, so both end in
    // the refusal below.
    const std::optional<QString> current = read({u"rev-parse"_qs, u"--abbrev-ref"_qs, u"HEAD"_qs});
    const QString branch = current ? current->trimmed() : QString();
    if (branch.isEmpty() || branch == u"HEAD" || !isValidBranchName(branch))
        return gitRefusal(u"The head is detached, so there is no branch to push."_qs);
    // Once this succeeds the branch has an upstream, and the next push takes the short form at the
    // top.
    return perform({u"push"_qs, u"--quiet"_qs, u"--set-upstream"_qs, remote, branch}, networkLimit);
}

RepositoryOutcome GitRepository::switchTo(const QString &branch) const
{
    if (!isValidBranchName(branch))
        return gitRefusal(branchRefusal);
    return perform({u"switch"_qs, u"--quiet"_qs, branch}, limit);
}

RepositoryOutcome GitRepository::createBranch(const QString &name) const
{
    if (!isValidBranchName(name))
        return gitRefusal(branchRefusal);
    // With --create git fails if the branch already exists, rather than moving it.
    return perform({u"switch"_qs, u"--quiet"_qs, u"--create"_qs, name}, limit);
}

RepositoryOutcome GitRepository::changeRemote(const QStringList &command, const QString &name,
                                              const std::optional<QString> &url) const
{
    // No "--" stands before the name or the URL, so it is the checks' refusal of a leading "-"
    // that keeps both from being read as options.
    if (!isValidRemoteName(name))
        return gitRefusal(remoteRefusal);
    QStringList arguments = command + QStringList{name};
    if (url) {
        const std::optional<QString> safe = safeRemoteURL(*url);
        if (!safe)
            return gitRefusal(urlRefusal);
        arguments.append(*safe);
    }
    return perform(arguments, limit);
}

RepositoryOutcome GitRepository::addRemote(const QString &name, const QString &url) const
{
    return changeRemote({u"remote"_qs, u"add"_qs}, name, url);
}

RepositoryOutcome GitRepository::setRemoteURL(const QString &name, const QString &url) const
{
    return changeRemote({u"remote"_qs, u"set-url"_qs}, name, url);
}

RepositoryOutcome GitRepository::removeRemote(const QString &name) const
{
    return changeRemote({u"remote"_qs, u"remove"_qs}, name, std::nullopt);
}
