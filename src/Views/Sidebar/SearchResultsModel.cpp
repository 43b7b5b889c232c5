/*
 * Presents the flat list of find results as a tree of files with their results beneath. Each
 * hitsChanged leads to follow, which appends when the new list merely extends the shown one and
 * resets otherwise. m_groups, m_groupOfPath and m_shown describe the same results and have to
 * change together. Reading goes the other way: the internal id of an index leads group and hit to
 * the entry, and data, check and hitsOf build on those two. Ticks are not stored, but worked out
 * from the unchecked ids in FindInFilesModel.
 */
#include "Views/Sidebar/SearchResultsModel.h"

#include "Core/Find/FindInFilesModel.h"

#include <QFileInfo>

namespace {

// File rows carry no internal id; a result row carries its file's row plus one.
constexpr quintptr fileRow = 0;

} // namespace

SearchResultsModel::SearchResultsModel(FindInFilesModel &results, QObject *parent)
    : QAbstractItemModel(parent), m_results(results)
{
    connect(&results, &FindInFilesModel::hitsChanged, this, &SearchResultsModel::follow);
    connect(&results, &FindInFilesModel::uncheckedHitsChanged, this, &SearchResultsModel::ticksChanged);
    // Takes in results that were there before the connections were made.
    follow();
}

QList<SearchResultsModel::Group> SearchResultsModel::grouped(const QList<FileSearchHit> &hits)
{
    QList<Group> groups;
    QHash<QString, int> indexOf;
    for (const FileSearchHit &hit : hits) {
        auto found = indexOf.constFind(hit.path);
        // A path seen before joins its earlier group even when other files lie between: a, b, a
        // gives a with two results, then b with one.
        if (found == indexOf.constEnd()) {
            found = indexOf.insert(hit.path, int(groups.size()));
            groups.append(Group{hit.path, {}});
        }
        groups[*found].hits.append(hit);
    }
    return groups;
}

void SearchResultsModel::follow()
{
    const QList<FileSearchHit> &hits = m_results.hits();
    // Testing the size first keeps hits[i] in range. Only ids are compared: with 1, 2 shown, the
    // list 1, 2, 3 appends 3, while 1, 3 or an empty list resets. An unchanged list counts as
    // growth by nothing and emits no signals.
    bool grows = hits.size() >= m_shown.size();
    for (qsizetype i = 0; grows && i < m_shown.size(); ++i)
        grows = hits[i].id == m_shown[i];
    if (grows) {
        append(hits.sliced(m_shown.size()));
        return;
    }
    beginResetModel();
    m_groups.clear();
    m_groupOfPath.clear();
    m_shown.clear();
    for (const Group &group : grouped(hits)) {
        // The size before the append is the row the group is about to get, so the hash always maps
        // a path to its position in m_groups.
        m_groupOfPath.insert(group.path, int(m_groups.size()));
        m_groups.append(group);
    }
    for (const FileSearchHit &hit : hits)
        m_shown.append(hit.id);
    endResetModel();
}

void SearchResultsModel::append(const QList<FileSearchHit> &added)
{
    // A file's results arrive together, so a batch is mostly files not shown yet: each run of
    // them goes in as one block of rows, their results with them, and each run of results of a
    // file already shown as one block under it. A view then lays out once per block, not once
    // per result.
    for (qsizetype at = 0; at < added.size();) {
        // Both helpers consume at least the result at `at`, so the loop ends. With a shown and a,
        // a, b, c, a added, the blocks are two results under a, the new files b and c, then one
        // more under a.
        const auto found = m_groupOfPath.constFind(added[at].path);
        if (found != m_groupOfPath.constEnd()) {
            at = appendToGroup(*found, added, at);
            continue;
        }
        at = appendGroups(added, at);
    }
    for (const FileSearchHit &hit : added)
        m_shown.append(hit.id);
}

qsizetype SearchResultsModel::appendToGroup(int row, const QList<FileSearchHit> &added, qsizetype from)
{
    Group &group = m_groups[row];
    qsizetype end = from;
    while (end < added.size() && added[end].path == group.path)
        ++end;
    const int first = int(group.hits.size());
    // The last row is inclusive: with 3 results present and 2 added, the rows are 3 to 4. The
    // group may change only between the begin and end calls, as views rely on the old count until
    // then.
    beginInsertRows(index(row, 0), first, first + int(end - from) - 1);
    group.hits.append(added.sliced(from, end - from));
    endInsertRows();
    // The file row's tick may now be mixed.
    const QModelIndex file = index(row, 0);
    emit dataChanged(file, file, {checkRole});
    return end;
}

qsizetype SearchResultsModel::appendGroups(const QList<FileSearchHit> &added, qsizetype from)
{
    // New files are gathered on the side first, because beginInsertRows needs their number before
    // m_groups changes.
    QList<Group> fresh;
    QHash<QString, int> freshRow;
    qsizetype end = from;
    for (; end < added.size(); ++end) {
        const QString &path = added[end].path;
        if (m_groupOfPath.contains(path))
            break;
        auto row = freshRow.constFind(path);
        if (row == freshRow.constEnd()) {
            row = freshRow.insert(path, int(fresh.size()));
            fresh.append(Group{path, {}});
        }
        fresh[*row].hits.append(added[end]);
    }
    const int first = int(m_groups.size());
    beginInsertRows({}, first, first + int(fresh.size()) - 1);
    for (Group &group : fresh) {
        // The path has to be read before the group is moved from on the next line.
        m_groupOfPath.insert(group.path, int(m_groups.size()));
        m_groups.append(std::move(group));
    }
    endInsertRows();
    return end;
}

void SearchResultsModel::ticksChanged()
{
    // Without files the last row below would be -1, which gives an invalid index.
    if (m_groups.isEmpty())
        return;
    emit dataChanged(index(0, 0), index(int(m_groups.size()) - 1, 0), {checkRole});
    // One dataChanged can span only rows with the same parent, so each file's results need their
    // own. A group is created together with its first result, so the last row is never -1.
    for (int row = 0; row < m_groups.size(); ++row) {
        const QModelIndex file = index(row, 0);
        emit dataChanged(index(0, 0, file), index(int(m_groups[row].hits.size()) - 1, 0, file), {checkRole});
    }
}

QModelIndex SearchResultsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_groups.size() ? createIndex(row, 0, fileRow) : QModelIndex();
    if (!isFile(parent) || row >= m_groups[parent.row()].hits.size())
        return {};
    // The result's id is its file's row plus one, so results of file row 2 carry 3 and 0 stays
    // free to mark file rows.
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex SearchResultsModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == fileRow)
        return {};
    // Undoes the encoding in index: id 3 leads back to file row 2.
    return createIndex(int(child.internalId() - 1), 0, fileRow);
}

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_groups.size());
    return isFile(parent) ? int(m_groups[parent.row()].hits.size()) : 0;
}

int SearchResultsModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool SearchResultsModel::isFile(const QModelIndex &index) const
{
    // The row is checked too, so an index kept from a longer list is not taken for a file.
    return index.isValid() && index.internalId() == fileRow && index.row() < m_groups.size();
}

const SearchResultsModel::Group *SearchResultsModel::group(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    // Works for both kinds of row: a file row is its own group, a result row finds its file
    // through the id. The pointer reaches into m_groups and should not be kept across a change of
    // the list.
    const qsizetype row = index.internalId() == fileRow ? index.row() : qsizetype(index.internalId() - 1);
    return row < m_groups.size() ? &m_groups[row] : nullptr;
}

const FileSearchHit *SearchResultsModel::hit(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() == fileRow)
        return nullptr;
    const Group *file = group(index);
    return file && index.row() < file->hits.size() ? &file->hits[index.row()] : nullptr;
}

QList<FileSearchHit> SearchResultsModel::hitsOf(const QModelIndex &index) const
{
    // Returned by value, so the caller's list survives later changes here. An invalid index gives
    // an empty list.
    if (const FileSearchHit *one = hit(index))
        return {*one};
    const Group *file = group(index);
    return file ? file->hits : QList<FileSearchHit>();
}

SearchResultCheck SearchResultsModel::check(const QModelIndex &index) const
{
    const QList<FileSearchHit> hits = hitsOf(index);
    const QSet<QUuid> &unchecked = m_results.uncheckedHits();
    // A result counts as ticked unless its id is in the unchecked set. With one of a file's three
    // results unchecked, of(2, 3) gives mixed.
    const qsizetype ticked = std::count_if(hits.cbegin(), hits.cend(),
                                           [&unchecked](const FileSearchHit &each) { return !unchecked.contains(each.id); });
    return SearchResultChecks::of(ticked, hits.size());
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    const Group *file = group(index);
    if (!file)
        return {};
    const FileSearchHit *one = hit(index);
    switch (role) {
    case Qt::DisplayRole:
        return one ? one->lineText : QFileInfo(file->path).fileName();
    case Qt::ToolTipRole:
        return one ? QVariant() : file->path;
    case pathRole:
        return one ? QString() : file->path;
    case lineRole:
        return one ? one->line : 0;
    case checkRole:
        // On a file row each call walks all of the file's results, as the count is not cached.
        return int(check(index));
    case Qt::AccessibleDescriptionRole:
        return SearchResultChecks::accessibleValue(check(index));
    default:
        return {};
    }
}
