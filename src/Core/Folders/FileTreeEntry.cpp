/*
 * Reads folders from disk and turns their items into tree entries, folders ahead of files. In
 * `rows`, `listFolder` gives names and types, hidden and filtered items drop out, and the rest are
 * sorted before their entries are made. `list` takes URLs instead, with no type known, so each one
 * costs a `stat`. A folder that cannot be opened gives an empty result, with no error.
 */
#include "Core/Folders/FileTreeEntry.h"

#include "Core/Folders/HiddenNames.h"
#include "Core/Folders/NaturalNameOrder.h"
#include "Platform/FilePaths.h"

#include <QFile>

#include <algorithm>
#include <vector>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// One item as the directory listing gave it, with the type it reported when it did.
struct ListedItem {
    QString name;
    unsigned char type = DT_UNKNOWN;
};

QList<ListedItem> listFolder(const QString &folder, const std::atomic<bool> *stop)
{
    QList<ListedItem> items;
    // opendir follows a link to the folder itself; the names stay under the path as given.
    DIR *directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory)
        return items;
    while (const dirent *entry = ::readdir(directory)) {
        // The flag is read only when the count is a multiple of 1024 (0, 1024, 2048), which keeps
        // the loop cheap. The partial list goes back as it is; `rows` tests the flag again and
        // drops it.
        if (stop && (items.size() & 1023) == 0 && stop->load(std::memory_order_relaxed))
            break;
        const char *name = entry->d_name;
        // Skips exactly "." and ".."; names such as ".git" or "..x" go through, and hiding them is
        // left to the caller.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // The name is decoded into a string of its own because the next `readdir` may overwrite
        // the entry.
        items.append(ListedItem{QFile::decodeName(name), entry->d_type});
    }
    ::closedir(directory);
    return items;
}

QString childPath(const QString &folder, const QString &name)
{
    // The root already ends in a slash: "/" and "etc" give "/etc", not "//etc".
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
}

// Whether the item is a folder. A link counts as what it points to; a link that points nowhere
// is a file. The listing's own type saves a look at the disk for everything but links.
bool isFolder(const QString &path, unsigned char type)
{
    if (type == DT_DIR)
        return true;
    // Some file systems report no type, and `list` has none to give; both arrive as DT_UNKNOWN and
    // need the `stat` below.
    if (type != DT_LNK && type != DT_UNKNOWN)
        return false;
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

FileTreeEntry classified(const QString &path, const QString &name, unsigned char type)
{
    if (isFolder(path, type))
        return FileTreeEntry{QUrl::fromLocalFile(path), true, FileKind::text};
    return FileTreeEntry{QUrl::fromLocalFile(path), false, FileKind::named(name)};
}

} // namespace

QString FileTreeEntry::name() const
{
    return url.fileName();
}

// Unlike `rows`, this keeps hidden names and leaves the items in the order the directory gave
// them.
QList<QUrl> FileTreeEntry::contents(const QUrl &folder)
{
    const QString path = FilePaths::localPath(folder);
    QList<QUrl> urls;
    for (const ListedItem &item : listFolder(path, nullptr))
        urls.append(QUrl::fromLocalFile(childPath(path, item.name)));
    return urls;
}

QList<FileTreeEntry> FileTreeEntry::list(const QList<QUrl> &urls)
{
    QList<FileTreeEntry> entries;
    entries.reserve(urls.size());
    for (const QUrl &url : urls)
        entries.append(classified(FilePaths::localPath(url), url.fileName(), DT_UNKNOWN));
    sort(entries);
    return entries;
}

QList<FileTreeEntry> FileTreeEntry::rows(const QUrl &folder, const Filter &isVisible, const std::atomic<bool> *stop, const Head &head)
{
    const QString path = FilePaths::localPath(folder);
    // Sorted on names and folder flags alone; an item's URL and kind are made once it has its
    // place, so the first rows can go before the rest are made.
    struct Sortable {
        QString name;
        unsigned char type = DT_UNKNOWN;
        bool isDirectory = false;
    };
    std::vector<Sortable> items;
    for (ListedItem &item : listFolder(path, stop)) {
        // The name test comes first because it needs no path; the folder test comes last because
        // it may go to the disk.
        if (HiddenNames::contains(item.name))
            continue;
        const QString itemPath = childPath(path, item.name);
        if (isVisible && !isVisible(QUrl::fromLocalFile(itemPath)))
            continue;
        const bool directory = isFolder(itemPath, item.type);
        items.push_back(Sortable{std::move(item.name), item.type, directory});
    }
    // Makes the same entry as `classified`, but from the folder flag already found, so no link is
    // looked up twice.
    const auto entryFor = [&path](const Sortable &item) {
        const QUrl url = QUrl::fromLocalFile(childPath(path, item.name));
        return item.isDirectory ? FileTreeEntry{url, true, FileKind::text} : FileTreeEntry{url, false, FileKind::named(item.name)};
    };
    const auto before = [](const Sortable &a, const Sortable &b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return isListedBefore(a.name, b.name);
    };
    QList<FileTreeEntry> entries;
    // A stopped listing may be incomplete, so nothing of it is returned or handed to `head.take`.
    if (stop && stop->load())
        return entries;
    entries.reserve(qsizetype(items.size()));
    auto rest = items.begin();
    // With 1000 items and a count of 50, `nth_element` brings the 50 that come first to the front,
    // and only those are sorted and handed over early. When the items do not exceed the count,
    // `take` is not called and the returned list is the only delivery.
    if (head.take && qsizetype(items.size()) > head.count) {
        rest = items.begin() + head.count;
        std::nth_element(items.begin(), rest, items.end(), before);
        std::sort(items.begin(), rest, before);
        for (auto item = items.begin(); item != rest; ++item)
            entries.append(entryFor(*item));
        head.take(entries);
    }
    // Nothing here belongs before the head, so sorting this part alone completes the order.
    // Without a head it covers all items.
    std::sort(rest, items.end(), before);
    for (auto item = rest; item != items.end(); ++item)
        entries.append(entryFor(*item));
    return entries;
}

bool FileTreeEntry::isListedBefore(QStringView a, QStringView b)
{
    // Names the natural order calls equal are told apart by plain comparison, so different names
    // never tie and the unstable sorts in `rows` give one fixed order.
    const int order = NaturalNameOrder::compare(a, b);
    return order != 0 ? order < 0 : a < b;
}

// Works on a copy and keeps the order; entries whose kind is already known pass through without a
// look at their file.
QList<FileTreeEntry> FileTreeEntry::resolvingUnknownKinds(const QList<FileTreeEntry> &entries)
{
    QList<FileTreeEntry> resolved = entries;
    for (FileTreeEntry &entry : resolved) {
        if (entry.kind != FileKind::unknown)
            continue;
        entry.isDirectory = false;
        entry.kind = FileKind::contents(FilePaths::localPath(entry.url), kindSniffLimit);
    }
    return resolved;
}

void FileTreeEntry::sort(QList<FileTreeEntry> &entries)
{
    // Names are taken out of the URLs once, not at every comparison.
    struct Keyed {
        QString name;
        FileTreeEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(entries.size()));
    // The braces evaluate left to right, so the name is read before the entry is moved away.
    for (FileTreeEntry &entry : entries)
        keyed.push_back(Keyed{entry.url.fileName(), std::move(entry)});
    // Stable, so entries that compare equal stay in the order they were given.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.entry.isDirectory != b.entry.isDirectory)
            return a.entry.isDirectory;
        return NaturalNameOrder::lessThan(a.name, b.name);
    });
    for (qsizetype index = 0; index < entries.size(); ++index)
        entries[index] = std::move(keyed[size_t(index)].entry);
}

// Tells whether `resolvingUnknownKinds` would have anything to do, without touching the disk.
bool FileTreeEntry::hasUnknownKinds(const QList<FileTreeEntry> &entries)
{
    return std::any_of(entries.cbegin(), entries.cend(),
                       [](const FileTreeEntry &entry) { return entry.kind == FileKind::unknown; });
}
