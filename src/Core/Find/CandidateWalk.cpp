/*
 * Walks a folder tree depth-first through directory descriptors and hands the path of each file
 * that passes the gates to a callback. The public visits go through `visitFrom`, which opens the
 * root and starts the recursive `walk`; the flag in `Visitor` says whether sizes must be measured.
 * The constructor works out once where the root lies below the exclusion root, and `exclusionPath`
 * puts that in front of each entry's path. A false from the callback comes back through every
 * level of `walk` and ends the whole visit.
 */
#include "Core/Find/CandidateWalk.h"

#include "Core/Find/PathKey.h"
#include "Core/Folders/HiddenNames.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Deeper trees are cut off rather than walked at the cost of the stack.
constexpr int deepestFolder = 256;

struct DirCloser {
    void operator()(DIR *folder) const { closedir(folder); }
};

// Keeps the name twice: the raw bytes for system calls and sorting, the decoded text for paths and
// for matching against names, patterns and the filter.
struct Entry {
    QByteArray rawName;
    QString name;
    // The listing's word on the entry's kind (DT_DIR, DT_REG…); DT_UNKNOWN where it has none.
    unsigned char type = DT_UNKNOWN;
};

// The folder's entries by name; names that do not survive the trip through text are left out,
// since a path made from them would name another file or none.
std::vector<Entry> entriesOf(int folder)
{
    std::vector<Entry> entries;
    // `fdopendir` takes over the descriptor it is given and `closedir` closes it, so the listing
    // gets a duplicate and the caller's `folder` stays open for `fstatat` and `openat`. When
    // `fdopendir` fails it has taken nothing over, and the duplicate is closed by hand.
    const int own = ::dup(folder);
    if (own < 0)
        return entries;
    std::unique_ptr<DIR, DirCloser> listing(::fdopendir(own));
    if (!listing) {
        ::close(own);
        return entries;
    }
    while (const dirent *entry = ::readdir(listing.get())) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) != raw)
            continue;
        entries.push_back(Entry{raw, std::move(name), entry->d_type});
    }
    // `readdir` promises no order. Comparing raw bytes gives the same order whatever the locale:
    // "B" comes before "a".
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.rawName < b.rawName; });
    return entries;
}

} // namespace

CandidateWalk::CandidateWalk(const QString &root, QStringView fileFilter, const QStringList &excludedPaths,
                             const std::optional<QString> &exclusionRoot)
    : m_root(PathKey::canonicalPath(root)), m_filter(fileFilter), m_exclusions(excludedPaths)
{
    // Without patterns the prefix is never needed: `walk` asks `isEmpty` before it calls
    // `exclusionPath`.
    if (m_exclusions.isEmpty())
        return;
    const QString base = exclusionRoot ? PathKey::canonicalPath(*exclusionRoot) : m_root;
    // The root "/w/app/src" with the base "/w/app" gives "src/". The "/" added to the base before
    // comparing keeps "/w/app2" from counting as below "/w/app". When both are one folder, the
    // prefix is an empty string rather than no value, so paths are still matched whole.
    if (m_root == base)
        m_rootBelowExclusionRoot = QString();
    else if (m_root.startsWith(base == QLatin1String("/") ? base : base + QLatin1Char('/')))
        m_rootBelowExclusionRoot = m_root.mid(base == QLatin1String("/") ? 1 : base.size() + 1) + QLatin1Char('/');
}

const QStringList &CandidateWalk::skippedNames()
{
    static const QStringList names{QStringLiteral(".git"),        QStringLiteral(".svn"),
                                   QStringLiteral("node_modules"), QStringLiteral(".build"),
                                   QStringLiteral("build"),        QStringLiteral("DerivedData"),
                                   QStringLiteral(".venv"),        QStringLiteral("__pycache__")};
    return names;
}

bool CandidateWalk::isSkippedName(QStringView name)
{
    const QStringList &names = skippedNames();
    return HiddenNames::contains(name)
        || std::any_of(names.cbegin(), names.cend(), [name](const QString &skipped) { return skipped == name; });
}

// With the prefix "src/" the entry "a/b.txt" is matched as "src/a/b.txt". With no prefix only
// "b.txt" is matched, so a pattern such as "*.txt" then applies at every depth.
QString CandidateWalk::exclusionPath(const QString &relative, QStringView name) const
{
    if (!m_rootBelowExclusionRoot)
        return name.toString();
    return *m_rootBelowExclusionRoot + relative;
}

void CandidateWalk::visit(const std::function<bool(const QString &path)> &visit) const
{
    visitFrom(visit, true);
}

void CandidateWalk::visitUnmeasured(const std::function<bool(const QString &path)> &visit) const
{
    visitFrom(visit, false);
}

void CandidateWalk::visitFrom(const std::function<bool(const QString &path)> &visit, bool measured) const
{
    const int folder = ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    // The root "/" is passed on as an empty path, since `walk` puts a "/" before each name: "/etc"
    // rather than "//etc".
    walk(folder, m_root == QLatin1String("/") ? QString() : m_root, QString(), 0, {visit, measured});
    ::close(folder);
}

// Returns false only when the visitor asked to stop; a folder that cannot be opened or listed
// counts as done. `folder` stays the caller's to close.
bool CandidateWalk::walk(int folder, const QString &path, const QString &relative, int depth, const Visitor &visitor) const
{
    for (const Entry &entry : entriesOf(folder)) {
        if (isSkippedName(entry.name))
            continue;
        // A file's size needs its status; the kind alone the listing mostly tells.
        const bool listed = !visitor.measured && (entry.type == DT_DIR || entry.type == DT_REG);
        struct stat status {};
        const bool known = listed || ::fstatat(folder, entry.rawName.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        const bool isFolder = listed ? entry.type == DT_DIR : known && S_ISDIR(status.st_mode);
        // An entry whose kind the listing does not tell gets a status call even in an unmeasured
        // visit, and its size is then checked too. A symbolic link comes out as neither folder nor
        // file and is dropped below.
        const bool isFile = listed ? entry.type == DT_REG : known && S_ISREG(status.st_mode) && status.st_size <= sizeLimit;
        const QString entryRelative = relative + entry.name;
        // An excluded folder is never opened, so everything beneath it goes with it.
        if (!known || (!m_exclusions.isEmpty() && m_exclusions.excludes(exclusionPath(entryRelative, entry.name), isFolder)))
            continue;
        const QString entryPath = path + QLatin1Char('/') + entry.name;
        if (isFolder) {
            // The root is at depth 0, so folders down to depth 255 are listed. Every level also
            // holds its descriptor open until its subtree is done.
            if (depth + 1 >= deepestFolder)
                continue;
            // Opened relative to its parent and without following links, so a folder swapped for a
            // link since the listing is passed over.
            const int child = ::openat(folder, entry.rawName.constData(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;
            const bool goOn = walk(child, entryPath, entryRelative + QLatin1Char('/'), depth + 1, visitor);
            ::close(child);
            if (!goOn)
                return false;
            continue;
        }
        if (!isFile || !m_filter.passes(entry.name))
            continue;
        if (!visitor.visit(entryPath))
            return false;
    }
    return true;
}

QStringList CandidateWalk::candidateFiles() const
{
    QStringList files;
    visit([&files](const QString &path) {
        files.append(path);
        return true;
    });
    return files;
}
