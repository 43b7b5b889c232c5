/*
 * Turns the repository's records into maps and lists whose keys are the property names a script
 * sees. The list functions all go through each(), which applies one conversion per record.
 * Optional values are handled in two ways: a missing upstream leaves its key out of the map, while
 * a missing tracking or text becomes an invalid QVariant.
 */
#include "Core/Plugins/RepositoryScriptValues.h"

namespace {

// Keeps the order and number of the records; an empty list gives an empty list. Whatever `convert`
// returns has to turn into a QVariant.
template <class Record, class Convert>
QVariantList each(const QList<Record> &records, Convert convert)
{
    QVariantList list;
    list.reserve(records.size());
    for (const Record &record : records)
        list.append(convert(record));
    return list;
}

QVariantList stringList(const QStringList &strings)
{
    return each(strings, [](const QString &string) { return QVariant(string); });
}

} // namespace

namespace RepositoryScriptValues {

QVariantList commits(const QList<RepositoryCommit> &commits)
{
    return each(commits, [](const RepositoryCommit &commit) {
        return QVariantMap{
            {u"sha"_qs, commit.sha},
            {u"shortSha"_qs, commit.sha.left(7)},
            {u"parents"_qs, stringList(commit.parents)},
            {u"subject"_qs, commit.subject},
            {u"author"_qs, commit.author},
            {u"date"_qs, commit.date},
            {u"refs"_qs, stringList(commit.refs)},
        };
    });
}

QVariantList files(const QList<RepositoryFile> &files)
{
    return each(files, [](const RepositoryFile &file) {
        // A "?" counts as untracked and never as staged, though in the worktree letter it still
        // counts as unstaged. With "?" in both letters a file is unstaged and untracked; with "M"
        // in index and an empty worktree it is staged only; with "M" in both it is staged and
        // unstaged.
        const bool untracked = file.index == u"?" || file.worktree == u"?";
        return QVariantMap{
            {u"path"_qs, file.path},
            {u"state"_qs, file.state},
            {u"index"_qs, file.index},
            {u"worktree"_qs, file.worktree},
            {u"staged"_qs, !file.index.isEmpty() && file.index != u"?"},
            {u"unstaged"_qs, !file.worktree.isEmpty()},
            {u"untracked"_qs, untracked},
        };
    });
}

QVariantList shortFiles(const QList<RepositoryFile> &files)
{
    return each(files, [](const RepositoryFile &file) {
        return QVariantMap{{u"path"_qs, file.path}, {u"state"_qs, file.state}};
    });
}

QVariant tracking(const std::optional<RepositoryTracking> &tracking)
{
    if (!tracking)
        return {};
    QVariantMap map{{u"ahead"_qs, tracking->ahead}, {u"behind"_qs, tracking->behind}};
    // The counts are there in any case; only the upstream's key depends on its being known.
    if (tracking->upstream)
        map.insert(u"upstream"_qs, *tracking->upstream);
    return map;
}

QVariantList branches(const QList<RepositoryBranch> &branches)
{
    return each(branches, [](const RepositoryBranch &branch) {
        QVariantMap map{{u"name"_qs, branch.name}, {u"current"_qs, branch.isCurrent}};
        if (branch.upstream)
            map.insert(u"upstream"_qs, *branch.upstream);
        return map;
    });
}

QVariantList remotes(const QList<RepositoryRemote> &remotes)
{
    return each(remotes, [](const RepositoryRemote &remote) {
        return QVariantMap{{u"name"_qs, remote.name}, {u"url"_qs, remote.url}};
    });
}

QVariant text(const std::optional<QString> &text)
{
    // An empty string stays a valid value, so a script can tell empty text from none.
    return text ? QVariant(*text) : QVariant();
}

QVariantMap outcome(const RepositoryOutcome &outcome)
{
    return QVariantMap{{u"ok"_qs, outcome.succeeded}, {u"output"_qs, outcome.output}};
}

} // namespace RepositoryScriptValues
