#include "Views/Plugins/PanelTreeRows.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace {

struct TreeEntry {
    QStringList components;
    // Each component's place in the name order; equal names share one.
    std::vector<int> ranks;
    bool isFolder = false;
    std::optional<QString> badge;
    std::optional<PanelTint> badgeTint;
};

QCollator nameCollator()
{
    // The C locale's collation compares code points and ignores numeric mode; a system
    // without a locale of its own gets the common one instead.
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator{locale};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Every distinct component ranked once by the collator, so that sorting compares integers: a
// collator comparison costs far more than the walk over the components.
QHash<QString, int> nameRanks(const std::vector<TreeEntry> &entries)
{
    QHash<QString, int> ranks;
    for (const TreeEntry &entry : entries)
        for (const QString &component : entry.components)
            ranks.insert(component, 0);
    QStringList names = ranks.keys();
    const QCollator collator = nameCollator();
    std::ranges::sort(names, [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    int rank = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0 && collator.compare(names[i - 1], names[i]) != 0)
            ++rank;
        ranks[names[i]] = rank;
    }
    return ranks;
}

// Whether `a` comes before `b`: at the first component where they differ, a folder (a folder
// entry, or any component before an entry's last) before a file, else by name; a parent
// before what lies inside it.
bool comesBefore(const TreeEntry &a, const TreeEntry &b)
{
    const qsizetype shared = std::min(a.components.size(), b.components.size());
    for (qsizetype i = 0; i < shared; ++i) {
        if (a.components[i] == b.components[i])
            continue;
        const bool leftFolder = a.isFolder || i != a.components.size() - 1;
        const bool rightFolder = b.isFolder || i != b.components.size() - 1;
        if (leftFolder != rightFolder)
            return leftFolder;
        return a.ranks[size_t(i)] < b.ranks[size_t(i)];
    }
    return a.components.size() < b.components.size();
}

std::vector<TreeEntry> treeEntries(const QList<PanelTreeItem> &items)
{
    std::vector<TreeEntry> found;
    QSet<QString> folders;
    QList<QStringList> split;
    split.reserve(items.size());
    for (const PanelTreeItem &item : items) {
        split.append(item.path.split(u'/'));
        const QStringList &components = split.last();
        if (components.size() > PanelTreeRows::mostComponents)
            continue;
        QString prefix;
        for (qsizetype i = 0; i + 1 < components.size(); ++i) {
            prefix = i == 0 ? components[0] : prefix + u'/' + components[i];
            if (!folders.contains(prefix)) {
                folders.insert(prefix);
                found.push_back({components.mid(0, i + 1), {}, true, std::nullopt, std::nullopt});
            }
        }
    }
    for (qsizetype i = 0; i < items.size(); ++i)
        if (split[i].size() <= PanelTreeRows::mostComponents)
            found.push_back({split[i], {}, false, items[i].badge, items[i].badgeTint});
    return found;
}

} // namespace

namespace PanelTreeRows {

std::vector<Row> ordered(const QList<PanelTreeItem> &items)
{
    std::vector<TreeEntry> sorted = treeEntries(items);
    const QHash<QString, int> ranks = nameRanks(sorted);
    for (TreeEntry &entry : sorted) {
        entry.ranks.reserve(size_t(entry.components.size()));
        for (const QString &component : std::as_const(entry.components))
            entry.ranks.push_back(ranks.value(component));
    }
    std::ranges::stable_sort(sorted, comesBefore);
    std::vector<Row> rows;
    rows.reserve(sorted.size());
    for (TreeEntry &entry : sorted)
        rows.push_back({entry.components.join(u'/'), entry.components.last(), int(entry.components.size() - 1),
                        entry.isFolder, std::move(entry.badge), entry.badgeTint});
    return rows;
}

std::vector<Row> visible(const std::vector<Row> &ordered, const QSet<QString> &collapsed)
{
    if (collapsed.isEmpty())
        return ordered;
    std::vector<Row> rows;
    // The order puts everything inside a folder right after it (after the file of the same
    // path, if there is one), so a collapsed folder hides the run of rows that follows it
    // inside its path; a folder hidden in there hides nothing more.
    std::optional<QString> hiding;
    for (const Row &row : ordered) {
        if (hiding && row.path.startsWith(*hiding))
            continue;
        const bool twin = hiding && row.path.size() + 1 == hiding->size() && hiding->startsWith(row.path);
        if (!twin)
            hiding.reset();
        rows.push_back(row);
        if (row.isFolder && collapsed.contains(row.path))
            hiding = row.path + u'/';
    }
    return rows;
}

} // namespace PanelTreeRows
