#include "Views/Plugins/PanelTreeRows.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace {

struct TreeEntry {
    QString path;
    QString name;
    // Each component by its place in the name order: distinct names, distinct places.
    std::vector<int> order;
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

// The distinct names of a tree and, for each, its place in the collator's order, so that
// sorting the entries compares integers. The names are ordered by their collation keys, which
// compare as bytes, rather than by a collator comparison each time; names the collator takes
// as equal keep their code point order.
class TreeNames {
public:
    int idOf(const QString &name)
    {
        const auto found = m_ids.constFind(name);
        if (found != m_ids.cend())
            return *found;
        m_names.append(name);
        return *m_ids.insert(name, int(m_names.size() - 1));
    }

    // The place of every id in the name order.
    std::vector<int> places() const
    {
        const QCollator collator = nameCollator();
        std::vector<std::pair<QCollatorSortKey, int>> keyed;
        keyed.reserve(size_t(m_names.size()));
        for (qsizetype id = 0; id < m_names.size(); ++id)
            keyed.emplace_back(collator.sortKey(m_names[id]), int(id));
        std::ranges::sort(keyed, [this](const auto &a, const auto &b) {
            const int byKey = a.first.compare(b.first);
            return byKey != 0 ? byKey < 0 : m_names[a.second] < m_names[b.second];
        });
        std::vector<int> places(keyed.size());
        for (size_t place = 0; place < keyed.size(); ++place)
            places[size_t(keyed[place].second)] = int(place);
        return places;
    }

private:
    QHash<QString, int> m_ids;
    QStringList m_names;
};

// Whether `a` comes before `b`: at the first component where they differ, a folder (a folder
// entry, or any component before an entry's last) before a file, else by name; a parent
// before what lies inside it.
bool comesBefore(const TreeEntry &a, const TreeEntry &b)
{
    const size_t shared = std::min(a.order.size(), b.order.size());
    for (size_t i = 0; i < shared; ++i) {
        if (a.order[i] == b.order[i])
            continue;
        const bool leftFolder = a.isFolder || i != a.order.size() - 1;
        const bool rightFolder = b.isFolder || i != b.order.size() - 1;
        if (leftFolder != rightFolder)
            return leftFolder;
        return a.order[i] < b.order[i];
    }
    return a.order.size() < b.order.size();
}

// One entry per folder the paths pass through, then one per item, each component as its id.
std::vector<TreeEntry> treeEntries(const QList<PanelTreeItem> &items, TreeNames &names)
{
    std::vector<TreeEntry> folders;
    std::vector<TreeEntry> files;
    files.reserve(size_t(items.size()));
    QSet<QString> known;
    for (const PanelTreeItem &item : items) {
        const QStringList components = item.path.split(u'/');
        if (components.size() > PanelTreeRows::mostComponents)
            continue;
        std::vector<int> ids;
        ids.reserve(size_t(components.size()));
        for (const QString &component : components)
            ids.push_back(names.idOf(component));
        qsizetype end = -1;
        for (qsizetype i = 0; i + 1 < components.size(); ++i) {
            end += components[i].size() + 1;
            const QString prefix = item.path.left(end);
            if (!known.contains(prefix)) {
                known.insert(prefix);
                folders.push_back({prefix, components[i], std::vector<int>(ids.begin(), ids.begin() + i + 1), true,
                                   std::nullopt, std::nullopt});
            }
        }
        files.push_back({item.path, components.last(), std::move(ids), false, item.badge, item.badgeTint});
    }
    // Folders first, so that the stable sort puts a folder before a file of the same path.
    folders.insert(folders.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    return folders;
}

} // namespace

namespace PanelTreeRows {

std::vector<Row> ordered(const QList<PanelTreeItem> &items)
{
    TreeNames names;
    std::vector<TreeEntry> sorted = treeEntries(items, names);
    const std::vector<int> places = names.places();
    for (TreeEntry &entry : sorted)
        for (int &component : entry.order)
            component = places[size_t(component)];
    std::ranges::stable_sort(sorted, comesBefore);
    std::vector<Row> rows;
    rows.reserve(sorted.size());
    for (TreeEntry &entry : sorted)
        rows.push_back({std::move(entry.path), std::move(entry.name), int(entry.order.size() - 1), entry.isFolder,
                        std::move(entry.badge), entry.badgeTint});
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
