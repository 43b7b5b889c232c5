/*
 * Finds the git working copy a plug-in is to act on and runs git reads and changes against it. The
 * folder the script selected wins while it is still open in the window; otherwise the window's own
 * root folder is used. Calls then take one of three paths: readNow for cached answers, readLater
 * for promises of data, and write for promises of an outcome, which first passes the permission
 * checks in writeRefusal. Script values are converted to plain Qt values before any of these
 * starts, because the work itself receives only a repository and its captured copies.
 */
#include "Core/Plugins/PluginHostBridge.h"

#include "Core/Find/PathKey.h"
#include "Core/Plugins/PluginQuotedName.h"
#include "Core/Plugins/PluginRuntime.h"
#include "Core/Plugins/RepositoryScriptValues.h"
#include "Platform/JavaScript/ScriptConversion.h"

#include <JavaScriptCore/JavaScript.h>

#include <QDir>

#include <algorithm>

// The host object's methods on the window's git working copy. The driver blocks its thread
// until git ends, so it never runs on the main thread: the promise methods run it on the pool
// through the plug-in's event loop, the synchronous reads through RepositoryReadCache, which
// waits for them at most a frame.

namespace {

// Shared by writeRefusal and write, so both rejections read the same.
const QString notARepository = QStringLiteral("The open folder is not inside a git repository.");
const QString cancelled = QStringLiteral("Cancelled.");

// Spaces, tabs and line breaks at both ends.
QString trimmedPath(const QString &path)
{
    // Only these four characters count as blank; other Unicode spaces stay part of the path.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    qsizetype first = 0;
    qsizetype last = path.size();
    // For " /a b\n", six characters long, first stops at 1 and last at 5, so mid(1, 4) gives "/a
    // b" with its inner space kept. A path of blanks alone moves first up to last, the second loop
    // does not run, and the result is empty.
    while (first < last && blank(path[first]))
        ++first;
    while (last > first && blank(path[last - 1]))
        --last;
    return path.mid(first, last - first);
}

// The first workspace folder that is `path`, however spelled, in the window's order.
std::optional<QString> workspaceFolderAt(const QList<std::pair<QString, QString>> &folders, const QString &path)
{
    // Both sides are compared in canonical form, but the folder is returned in the window's own
    // spelling, merely cleaned, not in the one the caller passed.
    const QString wanted = PathKey::canonicalPath(path);
    for (const auto &[name, folder] : folders)
        if (PathKey::canonicalPath(folder) == wanted)
            return QDir::cleanPath(folder);
    return std::nullopt;
}

// Follows JavaScript truthiness: a missing property is false, while 1 or any non-empty string,
// even "false", is true.
bool booleanProperty(JSContextRef context, JSValueRef options, const char *name)
{
    const JSValueRef value = ScriptConversion::property(context, options, name);
    return value && JSValueToBoolean(context, value);
}

} // namespace

// Checks the selection against the open folders on every call. A folder that has left the window
// yields nothing, but the stored selection is not cleared, so it takes effect again if the folder
// is reopened.
std::optional<QString> PluginHostBridge::boundRepositoryFolder() const
{
    if (!m_selectedRepositoryFolder || !m_handlers.workspaceFolders)
        return std::nullopt;
    return workspaceFolderAt(m_handlers.workspaceFolders(), *m_selectedRepositoryFolder);
}

std::optional<GitRepository> PluginHostBridge::repository() const
{
    std::optional<QString> folder = boundRepositoryFolder();
    // The window's root is a fallback only for a missing selection. If a selected folder is open
    // but lies in no repository, the result is empty and the root is not tried.
    if (!folder && m_handlers.folderRoot)
        folder = m_handlers.folderRoot();
    return folder ? GitRepository::discover(*folder) : std::nullopt;
}

// Serves the synchronous reads from m_repositoryReads. The script gets `empty` when there is no
// runtime or repository, and also when the cache has no valid answer to give.
JSValueRef PluginHostBridge::readNow(const Call &call, const QString &key, const QVariant &empty,
                                     std::function<QVariant(const GitRepository &)> read)
{
    const std::optional<GitRepository> found = m_runtime ? repository() : std::nullopt;
    if (!found)
        return call.value(empty);
    // The root is part of the key so that two working copies never share an answer: in /w/app, the
    // last five commits are kept under "/w/app", a line break and "log 5". The repository and the
    // read are captured by value because the read may still be running after this method has
    // stopped waiting for it.
    const QVariant answer = m_repositoryReads.answer(found->root() + u'\n' + key, [repository = *found, read] {
        return read(repository);
    });
    return call.value(answer.isValid() ? answer : empty);
}

// Returns a promise for a read. Having no repository is not an error here: the promise resolves
// with `empty`, whereas write rejects in the same situation.
JSValueRef PluginHostBridge::readLater(const Call &call, const QVariant &empty,
                                       std::function<QVariant(const GitRepository &)> read)
{
    if (!m_runtime)
        return call.undefined();
    const std::optional<GitRepository> found = repository();
    if (!found)
        return m_runtime->loop().resolved(empty);
    // The work runs after this method has returned, so it must own copies of the repository and
    // the read; references would dangle.
    return m_runtime->loop().perform([repository = *found, read]() -> PluginEventLoop::Result { return read(repository); });
}

// Gives the first reason why a change is not allowed, or nothing when it is. It dereferences
// m_runtime, so callers must test that first. The manifest is checked before the user's switch, so
// a plug-in that never declared write access is not told to have it turned on.
std::optional<QString> PluginHostBridge::writeRefusal() const
{
    if (m_runtime->bundle().manifest.git != PluginGitAccess::write)
        return pluginQuotedName(pluginName()) + u" does not declare \"git\": \"write\" in its manifest, so it cannot change this repository."_qs;
    // A missing handler counts as switched off, so permission has to be given explicitly.
    if (!m_handlers.gitWriteAllowed || !m_handlers.gitWriteAllowed())
        return u"Changing git is switched off for "_qs + pluginQuotedName(pluginName()) + u". Turn it on in Manage Plugins."_qs;
    if (!repository())
        return notARepository;
    return std::nullopt;
}

// A refusal rejects the promise before any git work is queued. Once the change has run, its
// outcome, good or bad, is handed back as a value that the script has to inspect.
JSValueRef PluginHostBridge::write(const Call &call, std::function<RepositoryOutcome(const GitRepository &)> change)
{
    if (!m_runtime)
        return call.undefined();
    if (const std::optional<QString> refusal = writeRefusal())
        return m_runtime->rejected(*refusal);
    // writeRefusal reports only that a repository was found, not which one, so it is looked up
    // again here for the copy the work will own. The second test covers a repository that is gone
    // by then.
    const std::optional<GitRepository> found = repository();
    if (!found)
        return m_runtime->rejected(notARepository);
    return m_runtime->loop().perform([repository = *found, change]() -> PluginEventLoop::Result {
        return QVariant(RepositoryScriptValues::outcome(change(repository)));
    });
}

// Asks the user first and only then goes on to write, which checks the permissions again, so a
// switch turned off while the question was open still counts.
JSValueRef PluginHostBridge::confirmedWrite(const Call &call, const QString &title, const QString &message,
                                            std::function<RepositoryOutcome(const GitRepository &)> change)
{
    // No confirm handler is treated as the user saying no. Declining is an ordinary outcome, not a
    // rejection, so the script receives a resolved promise with the "Cancelled." message.
    if (!m_handlers.confirm || !m_handlers.confirm(title, message) || !m_runtime)
        return m_runtime ? writeSettled({false, cancelled}) : call.undefined();
    return write(call, std::move(change));
}

// Settles a promise without running git. m_runtime must be set, which callers make sure of
// beforehand.
JSValueRef PluginHostBridge::writeSettled(const RepositoryOutcome &outcome)
{
    return m_runtime->loop().resolved(RepositoryScriptValues::outcome(outcome));
}

// Which working copy

JSValueRef PluginHostBridge::repoIsAvailable(const Call &call)
{
    return call.boolean(m_runtime && repository());
}

JSValueRef PluginHostBridge::repoSelectFolder(const Call &call)
{
    const QString path = trimmedPath(call.text(0));
    // A blank path drops the selection, so later calls use the window's root folder again.
    if (path.isEmpty()) {
        m_selectedRepositoryFolder.reset();
        return call.boolean(true);
    }
    if (!m_handlers.workspaceFolders)
        return call.boolean(false);
    const std::optional<QString> folder = workspaceFolderAt(m_handlers.workspaceFolders(), path);
    // An unknown folder returns false and leaves the earlier selection in force.
    if (folder)
        m_selectedRepositoryFolder = folder;
    return call.boolean(folder.has_value());
}

JSValueRef PluginHostBridge::repoSelectedFolder(const Call &call)
{
    // Undefined means either that nothing was selected or that the selected folder is no longer
    // open; git calls use the root folder in both cases.
    const std::optional<QString> bound = boundRepositoryFolder();
    return bound ? call.string(*bound) : call.undefined();
}

JSValueRef PluginHostBridge::repoRoot(const Call &call)
{
    const std::optional<GitRepository> found = m_runtime ? repository() : std::nullopt;
    return found ? call.string(found->root()) : call.undefined();
}

// Reads at once

JSValueRef PluginHostBridge::repoHead(const Call &call)
{
    return readNow(call, u"head"_qs, {}, [](const GitRepository &repository) {
        return RepositoryScriptValues::text(repository.head());
    });
}

JSValueRef PluginHostBridge::repoLog(const Call &call)
{
    // Clamped before the key is built, so requests for 0, -3 or no number all become 1 and share
    // the entry "log 1", and larger ones stop at mostLogCommits.
    const int limit = std::clamp(ScriptConversion::integer(call.context, call.argument(0)).value_or(1), 1,
                                 GitRepository::mostLogCommits);
    return readNow(call, u"log "_qs + QString::number(limit), QVariantList(), [limit](const GitRepository &repository) {
        return QVariant(RepositoryScriptValues::commits(repository.log(limit)));
    });
}

JSValueRef PluginHostBridge::repoFiles(const Call &call)
{
    return readNow(call, u"files"_qs, QVariantList(), [](const GitRepository &repository) {
        return QVariant(RepositoryScriptValues::files(repository.files()));
    });
}

JSValueRef PluginHostBridge::repoShow(const Call &call)
{
    const QString path = call.text(0);
    // The path is part of the key, which gives each file an entry of its own.
    return readNow(call, u"show "_qs + path, {}, [path](const GitRepository &repository) {
        return RepositoryScriptValues::text(repository.show(path));
    });
}

JSValueRef PluginHostBridge::repoTracking(const Call &call)
{
    return readNow(call, u"tracking"_qs, {}, [](const GitRepository &repository) {
        return RepositoryScriptValues::tracking(repository.tracking());
    });
}

JSValueRef PluginHostBridge::repoBranches(const Call &call)
{
    return readNow(call, u"branches"_qs, QVariantList(), [](const GitRepository &repository) {
        return QVariant(RepositoryScriptValues::branches(repository.branches()));
    });
}

JSValueRef PluginHostBridge::repoRemotes(const Call &call)
{
    return readNow(call, u"remotes"_qs, QVariantList(), [](const GitRepository &repository) {
        return QVariant(RepositoryScriptValues::remotes(repository.remotes()));
    });
}

JSValueRef PluginHostBridge::repoCanWrite(const Call &call)
{
    // Runs the same checks a change would, so a script can find out beforehand whether write would
    // reject. The runtime test has to come first, because writeRefusal relies on it.
    return call.boolean(m_runtime && !writeRefusal());
}

// Reads later

JSValueRef PluginHostBridge::repoLogAsync(const Call &call)
{
    const int limit = ScriptConversion::integer(call.context, call.argument(0)).value_or(1);
    return readLater(call, QVariantList(), [limit](const GitRepository &repository) {
        return QVariant(RepositoryScriptValues::commits(repository.log(limit)));
    });
}

JSValueRef PluginHostBridge::repoFilesAsync(const Call &call)
{
    // Converts with shortFiles where repoFiles converts with files, so scripts should not count on
    // the same fields from both.
    return readLater(call, QVariantList(), [](const GitRepository &repository) {
        return QVariant(RepositoryScriptValues::shortFiles(repository.files()));
    });
}

JSValueRef PluginHostBridge::repoShowAsync(const Call &call)
{
    const QString path = call.text(0);
    return readLater(call, {}, [path](const GitRepository &repository) {
        return RepositoryScriptValues::text(repository.show(path));
    });
}

JSValueRef PluginHostBridge::repoDiffAsync(const Call &call)
{
    // The options are unpacked here, while the call's context is at hand, and the lambda carries
    // only plain copies. Anything but an object means no path and both flags false, which asks for
    // the unstaged diff without a path.
    const JSValueRef options = call.argument(0);
    const bool isObject = options && ScriptConversion::object(call.context, options);
    const std::optional<QString> path = isObject ? ScriptConversion::string(call.context, ScriptConversion::property(call.context, options, "path"))
                                                 : std::nullopt;
    const bool staged = isObject && booleanProperty(call.context, options, "staged");
    const bool untracked = isObject && booleanProperty(call.context, options, "untracked");
    return readLater(call, {}, [path, staged, untracked](const GitRepository &repository) {
        // With a path, untracked wins over staged. Without one it is ignored, so {untracked: true}
        // alone ends in diff(nullopt, false).
        if (path && untracked)
            return RepositoryScriptValues::text(repository.diffUntracked(*path));
        return RepositoryScriptValues::text(repository.diff(path, staged));
    });
}

// Changes

JSValueRef PluginHostBridge::repoStageAsync(const Call &call)
{
    const QStringList paths = ScriptConversion::strings(call.context, call.argument(0));
    return write(call, [paths](const GitRepository &repository) { return repository.stage(paths); });
}

JSValueRef PluginHostBridge::repoUnstageAsync(const Call &call)
{
    const QStringList paths = ScriptConversion::strings(call.context, call.argument(0));
    return write(call, [paths](const GitRepository &repository) { return repository.unstage(paths); });
}

JSValueRef PluginHostBridge::repoCommitAsync(const Call &call)
{
    const QString message = call.text(0);
    return write(call, [message](const GitRepository &repository) { return repository.commit(message); });
}

JSValueRef PluginHostBridge::repoFetchAsync(const Call &call)
{
    return write(call, [](const GitRepository &repository) {
        return repository.perform({u"fetch"_qs, u"--quiet"_qs}, GitRepository::networkLimit);
    });
}

JSValueRef PluginHostBridge::repoPullAsync(const Call &call)
{
    return write(call, [](const GitRepository &repository) {
        // With --ff-only git refuses to pull when the branches have diverged, so a plug-in's pull
        // cannot create a merge commit or leave conflicts behind.
        return repository.perform({u"pull"_qs, u"--ff-only"_qs, u"--quiet"_qs}, GitRepository::networkLimit);
    });
}

JSValueRef PluginHostBridge::repoPushAsync(const Call &call)
{
    return write(call, [](const GitRepository &repository) { return repository.push(); });
}

JSValueRef PluginHostBridge::repoSwitchAsync(const Call &call)
{
    const QString branch = call.text(0);
    return write(call, [branch](const GitRepository &repository) { return repository.switchTo(branch); });
}

JSValueRef PluginHostBridge::repoCreateBranchAsync(const Call &call)
{
    const QString name = call.text(0);
    return write(call, [name](const GitRepository &repository) { return repository.createBranch(name); });
}

JSValueRef PluginHostBridge::repoDiscardAsync(const Call &call)
{
    const QStringList paths = ScriptConversion::strings(call.context, call.argument(0));
    if (!m_runtime)
        return call.undefined();
    // Checked before the question is put, so the user is not asked to confirm something that would
    // then be refused.
    if (const std::optional<QString> refusal = writeRefusal())
        return m_runtime->rejected(*refusal);
    if (paths.isEmpty())
        return writeSettled({false, u"Nothing to discard."_qs});
    // A single path is named and several are counted, so three paths ask "Discard changes to 3
    // files?".
    const QString subject = paths.size() == 1 ? pluginQuotedName(paths.first()) : QString::number(paths.size()) + u" files"_qs;
    return confirmedWrite(call, u"Discard changes to "_qs + subject + u'?', u"The edits are not committed, so this cannot be undone."_qs,
                          [paths](const GitRepository &repository) { return repository.discard(paths); });
}

JSValueRef PluginHostBridge::repoAddRemoteAsync(const Call &call)
{
    const QString name = call.text(0);
    const QString url = call.text(1);
    return write(call, [name, url](const GitRepository &repository) { return repository.addRemote(name, url); });
}

JSValueRef PluginHostBridge::repoSetRemoteURLAsync(const Call &call)
{
    const QString name = call.text(0);
    const QString url = call.text(1);
    return write(call, [name, url](const GitRepository &repository) { return repository.setRemoteURL(name, url); });
}

JSValueRef PluginHostBridge::repoRemoveRemoteAsync(const Call &call)
{
    const QString name = call.text(0);
    if (!m_runtime)
        return call.undefined();
    if (const std::optional<QString> refusal = writeRefusal())
        return m_runtime->rejected(*refusal);
    // A name that cannot belong to a remote settles with a failed outcome before the user is asked
    // anything. The branch name rules are reused here, with "." excluded on top of them.
    if (!GitRepository::isValidBranchName(name) || name == u".")
        return writeSettled({false, GitRepository::remoteRefusal});
    return confirmedWrite(call, u"Remove remote "_qs + pluginQuotedName(name) + u'?',
                          u"Local files, branches and commits stay in place. Only this repository's saved remote name and URL are removed."_qs,
                          [name](const GitRepository &repository) { return repository.removeRemote(name); });
}
