/*
 * Reads the repository's state by running git with output meant for parsing, then cutting that
 * text at fixed separators into plain values. A run that fails gives nothing or an empty list, and
 * the parsers skip a piece of unexpected shape instead of giving up the rest. files() joins two
 * runs, the tracked paths and the status, and relies on both sides being in CodePointOrder. Some
 * results also steer changes: discard() depends on the "?" marks from files(), push() on
 * tracking() and remotes().
 */
#include "Core/Plugins/CodePointOrder.h"
#include "Core/Plugins/GitRepository.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

constexpr QChar gitUnitSeparator(0x1f);
constexpr QChar gitRecordSeparator(0x1e);

// Six fields a commit, U+001F between them and U+001E after each.
const QString gitLogFormat = u"--pretty=format:%H%x1f%P%x1f%s%x1f%an%x1f%ad%x1f%D%x1e"_qs;
// for-each-ref writes a byte as %1f where log needs %x1f. %(HEAD) gives "*" for the current branch
// and a space for the others.
const QString gitBranchFormat = u"--format=%(refname:short)%1f%(upstream:short)%1f%(HEAD)"_qs;

// A repository's own configuration must not start a program when its diff is only read.
const QStringList gitDiffArguments = {u"diff"_qs, u"--no-color"_qs, u"--no-ext-diff"_qs, u"--no-textconv"_qs};

QStringList gitLogRefs(QStringView decoration)
{
    QStringList refs;
    if (decoration.isEmpty())
        return refs;
    // "HEAD -> main, tag: v1, origin/main" becomes main, v1 and origin/main. A detached head stays
    // in the list as HEAD.
    for (QStringView part : decoration.split(u", ")) {
        QString ref = part.toString().remove(u"HEAD -> "_qs).remove(u"tag: "_qs);
        ref = ref.trimmed();
        if (!ref.isEmpty())
            refs.append(ref);
    }
    return refs;
}

std::optional<RepositoryCommit> gitLogCommit(QStringView piece)
{
    // Trimming removes the newline git puts between records. U+001F is not white space to Qt, so
    // an empty last field survives and the count is still six. A subject that itself contains
    // U+001F yields more fields, and that commit is skipped.
    const QList<QStringView> fields = piece.trimmed().split(gitUnitSeparator);
    if (fields.size() != 6 || fields[0].isEmpty())
        return std::nullopt;
    QStringList parents;
    // A root commit has an empty field here; skipping empty parts gives it no parents instead of
    // one empty hash.
    for (QStringView parent : fields[1].split(u' ', Qt::SkipEmptyParts))
        parents.append(parent.toString());
    return RepositoryCommit{fields[0].toString(), parents,          fields[2].toString(),
                            fields[3].toString(), fields[4].toString(), gitLogRefs(fields[5])};
}

struct GitStatusEntry {
    QString state;
    QString index;
    QString worktree;
};

QString gitStatusLetter(QChar letter)
{
    return letter == u' ' ? QString() : QString(letter);
}

// `status --porcelain -z`: "XY path" entries ended by NUL, a rename or copy followed by its
// old path as an entry of its own. Names come as they are, never quoted.
QHash<QString, GitStatusEntry> gitStatusTable(const QString &output)
{
    QHash<QString, GitStatusEntry> table;
    const QList<QStringView> entries = QStringView(output).split(QChar(0));
    for (qsizetype at = 0; at < entries.size(); ++at) {
        const QStringView entry = entries[at];
        // The shortest entry is two letters, a space and one character. This also drops the empty
        // piece after the last NUL.
        if (entry.size() < 4)
            continue;
        const QChar index = entry[0];
        const QChar worktree = entry[1];
        // Steps over the old path that follows: for "R  new", NUL, "old", only new enters the
        // table. Without this, "old" would be parsed as an entry of its own.
        if (index == u'R' || index == u'C' || worktree == u'R' || worktree == u'C')
            ++at;
        const QString path = entry.sliced(3).toString();
        // Even with every untracked file asked for, git reports a nested repository as a folder
        // ending in "/"; that is no file to list.
        if (path.endsWith(u'/'))
            continue;
        QString state = entry.first(2).toString().trimmed();
        table.insert(path, {state.isEmpty() ? u"M"_qs : state, gitStatusLetter(index), gitStatusLetter(worktree)});
    }
    return table;
}

// `ls-files -z`: the tracked paths, each once (a conflicted file comes once per stage), in
// code-point order. git keeps its index in byte order, which for UTF-8 is that order already.
QList<RepositoryFile> gitTrackedFiles(const QString &output)
{
    QList<RepositoryFile> files;
    const QList<QStringView> paths = QStringView(output).split(QChar(0), Qt::SkipEmptyParts);
    files.reserve(paths.size());
    for (QStringView path : paths)
        if (files.isEmpty() || files.last().path != path)
            files.append({path.toString(), {}, {}, {}});
    // files() searches this list by halving, so the order must hold. Sorting can bring together
    // equal paths that were apart before, hence the second removal of repeats.
    if (!std::ranges::is_sorted(files, CodePointOrder::less, &RepositoryFile::path)) {
        std::ranges::stable_sort(files, CodePointOrder::less, &RepositoryFile::path);
        const auto repeated = std::ranges::unique(files, {}, &RepositoryFile::path);
        files.erase(repeated.begin(), repeated.end());
    }
    return files;
}

} // namespace

std::optional<QString> GitRepository::head() const
{
    // A detached head prints the bare word HEAD here, so the short hash is asked for instead.
    // Before the first commit both runs fail and the result is nothing.
    if (const std::optional<QString> branch = read({u"rev-parse"_qs, u"--abbrev-ref"_qs, u"HEAD"_qs})) {
        const QString name = branch->trimmed();
        if (!name.isEmpty() && name != u"HEAD")
            return name;
    }
    if (const std::optional<QString> commit = read({u"rev-parse"_qs, u"--short"_qs, u"HEAD"_qs})) {
        const QString id = commit->trimmed();
        if (!id.isEmpty())
            return id;
    }
    return std::nullopt;
}

QList<RepositoryCommit> GitRepository::log(int limit) const
{
    // 0 becomes 1 and 5000 becomes 2000. The parameter hides the class's time limit of the same
    // name, but read() still applies that one.
    const int count = std::clamp(limit, 1, mostLogCommits);
    // No signature checks: log.showSignature would start the repository's gpg.program.
    const std::optional<QString> output = read({u"log"_qs, u"--max-count="_qs + QString::number(count),
                                                u"--date=short"_qs, u"--no-show-signature"_qs, gitLogFormat});
    QList<RepositoryCommit> commits;
    if (!output)
        return commits;
    commits.reserve(count);
    for (QStringView piece : QStringView(*output).split(gitRecordSeparator, Qt::SkipEmptyParts))
        if (std::optional<RepositoryCommit> commit = gitLogCommit(piece))
            commits.append(std::move(*commit));
    return commits;
}

QList<RepositoryFile> GitRepository::files() const
{
    const std::optional<QString> status =
        read({u"status"_qs, u"--porcelain"_qs, u"--untracked-files=all"_qs, u"-z"_qs});
    // Either run may fail alone: without the status, tracked files come back with no state;
    // without ls-files, only the status entries remain.
    const QHash<QString, GitStatusEntry> table = status ? gitStatusTable(*status) : QHash<QString, GitStatusEntry>();
    const std::optional<QString> tracked = read({u"ls-files"_qs, u"-z"_qs});
    QList<RepositoryFile> files = tracked ? gitTrackedFiles(*tracked) : QList<RepositoryFile>();

    // The status names few files beside thousands of tracked ones: each is looked up in the
    // sorted list, and those it does not hold are merged in.
    QList<RepositoryFile> others;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // Replacing an entry keeps its path, so the list stays sorted for the next search. New
        // paths are held back in others because inserting them here would shift the tail each
        // time.
        const auto at = std::ranges::lower_bound(files, it.key(), CodePointOrder::less, &RepositoryFile::path);
        RepositoryFile file{it.key(), it->state, it->index, it->worktree};
        if (at != files.end() && at->path == it.key())
            *at = std::move(file);
        else
            others.append(std::move(file));
    }
    // The hash table yields its entries in no useful order, and the merge below needs both halves
    // sorted.
    std::ranges::sort(others, CodePointOrder::less, &RepositoryFile::path);
    // Marks where the second half begins, so it must be taken before the append. Tracked a, c and
    // other b become a, c, b, and the merge gives a, b, c.
    const qsizetype trackedCount = files.size();
    files.append(std::move(others));
    std::inplace_merge(files.begin(), files.begin() + trackedCount, files.end(),
                       [](const RepositoryFile &a, const RepositoryFile &b) { return CodePointOrder::less(a.path, b.path); });
    return files;
}

std::optional<QString> GitRepository::show(const QString &path) const
{
    // The path becomes part of an object name, not a pathspec. Its "./" makes git resolve it from
    // the folder it runs in, which invoke() sets to the root.
    if (path.isEmpty() || path.startsWith(u'-'))
        return std::nullopt;
    // The committed bytes as they are: a textconv filter would be the repository's program.
    return read({u"show"_qs, u"--no-textconv"_qs, u"HEAD:./"_qs + path});
}

std::optional<RepositoryTracking> GitRepository::tracking() const
{
    // "@{u}" names the current branch's upstream. git fails when there is none or the head is
    // detached, and that gives nothing.
    const std::optional<QString> upstream =
        read({u"rev-parse"_qs, u"--abbrev-ref"_qs, u"--symbolic-full-name"_qs, u"@{u}"_qs});
    if (!upstream || upstream->trimmed().isEmpty())
        return std::nullopt;
    RepositoryTracking tracking{upstream->trimmed(), 0, 0};
    // Three dots select the commits only one side has: left those of HEAD, right those of the
    // upstream. An output of 2, a tab and 5 means ahead 2, behind 5. No network is used, so the
    // upstream is as the last fetch or push left it.
    const std::optional<QString> counts = read({u"rev-list"_qs, u"--left-right"_qs, u"--count"_qs, u"HEAD...@{u}"_qs});
    // The upstream is known even if counting fails, so it is still returned, with both counts 0.
    if (!counts)
        return tracking;
    static const QRegularExpression blanks(u"[ \t\n]+"_qs);
    const QStringList pieces = counts->split(blanks, Qt::SkipEmptyParts);
    if (pieces.size() == 2) {
        tracking.ahead = pieces[0].toInt();
        tracking.behind = pieces[1].toInt();
    }
    return tracking;
}

QList<RepositoryBranch> GitRepository::branches() const
{
    QList<RepositoryBranch> branches;
    const std::optional<QString> output = read({u"for-each-ref"_qs, gitBranchFormat, u"refs/heads"_qs});
    if (!output)
        return branches;
    for (QStringView line : QStringView(*output).split(u'\n', Qt::SkipEmptyParts)) {
        const QList<QStringView> fields = line.split(gitUnitSeparator);
        if (fields.size() != 3 || fields[0].isEmpty())
            continue;
        // An empty upstream field becomes nothing, so a branch without one can be told from a
        // named one.
        branches.append({fields[0].toString(),
                         fields[1].isEmpty() ? std::nullopt : std::optional<QString>(fields[1].toString()),
                         fields[2] == u"*"});
    }
    return branches;
}

QList<RepositoryRemote> GitRepository::remotes() const
{
    QList<RepositoryRemote> remotes;
    const std::optional<QString> output = read({u"remote"_qs, u"-v"_qs});
    if (!output)
        return remotes;
    QSet<QString> seen;
    for (QStringView line : QStringView(*output).split(u'\n', Qt::SkipEmptyParts)) {
        // Each remote normally comes twice, as name, tab, URL and then "(fetch)" or "(push)". The
        // first line seen for a name wins, and cutting at the first space drops the suffix.
        const QList<QStringView> fields = line.split(u'\t');
        if (fields.size() != 2 || seen.contains(fields[0].toString()))
            continue;
        seen.insert(fields[0].toString());
        const qsizetype space = fields[1].indexOf(u' ');
        remotes.append({fields[0].toString(), fields[1].first(space < 0 ? fields[1].size() : space).toString()});
    }
    return remotes;
}

std::optional<QString> GitRepository::diff(const std::optional<QString> &path, bool staged) const
{
    QStringList arguments = gitDiffArguments;
    if (staged)
        arguments.append(u"--cached"_qs);
    if (path) {
        const std::optional<QString> safe = safePath(*path);
        if (!safe)
            return std::nullopt;
        // After "--" the value can't be taken for a revision, even if a branch has the same name.
        arguments << u"--"_qs << *safe;
    }
    return read(arguments);
}

std::optional<QString> GitRepository::diffUntracked(const QString &path) const
{
    const std::optional<QString> safe = safePath(path);
    if (!safe)
        return std::nullopt;
    // With --no-index git compares two files directly and exits with 1 when they differ. That is
    // the expected result here, so it is accepted beside 0; higher codes are errors.
    return read(gitDiffArguments + QStringList{u"--no-index"_qs, u"--"_qs, u"/dev/null"_qs, *safe}, {0, 1});
}
