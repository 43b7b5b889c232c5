/*
 * Walks the folder tree in drawn order by working out each step from paths and from the callbacks,
 * so no flattened list of rows has to be kept. Going down enters an open folder or else climbs
 * until an ancestor has a next sibling; going up takes the previous sibling's deepest last row or
 * else the parent. Both steps find a row's place through its parent's listing, and top-level rows
 * use the roots instead.
 */
#include "Core/Folders/FileTreeNavigator.h"

#include <algorithm>

namespace {

qsizetype indexOf(const QList<QUrl> &rows, const QUrl &row)
{
    const QString path = row.path();
    for (qsizetype index = 0; index < rows.size(); ++index)
        if (rows[index].path() == path)
            return index;
    return -1;
}

QUrl withoutLastComponent(const QUrl &url)
{
    QString path = url.path();
    // Keeping at least one character leaves the slash of the top folder: "/a/b" gives "/a", "/a"
    // gives "/", and "/" stays "/", which is how `parent` knows that the climb has ended.
    path.truncate(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 1));
    QUrl parent = url;
    parent.setPath(path);
    return parent;
}

} // namespace

FileTreeNavigator::FileTreeNavigator(QList<QUrl> roots, IsExpanded isExpanded, Children children, Position position)
    : m_roots(std::move(roots)), m_isExpanded(std::move(isExpanded)), m_children(std::move(children)),
      m_position(std::move(position))
{
}

// A folder of many rows is not searched when its rows' places are known.
qsizetype FileTreeNavigator::indexAmong(const QList<QUrl> &rows, const std::optional<QUrl> &parent, const QUrl &row) const
{
    if (parent && m_position)
        if (const std::optional<qsizetype> index = m_position(*parent, row); index && *index < rows.size())
            return *index;
    return indexOf(rows, row);
}

std::optional<QUrl> FileTreeNavigator::parent(const QUrl &row) const
{
    if (indexOf(m_roots, row) >= 0)
        return std::nullopt;
    // A row outside every root climbs no further than the top of the file system.
    const QUrl up = withoutLastComponent(row);
    if (up.path() == row.path())
        return std::nullopt;
    return up;
}

QList<QUrl> FileTreeNavigator::siblings(const std::optional<QUrl> &parent) const
{
    return parent ? m_children(*parent) : m_roots;
}

std::optional<QUrl> FileTreeNavigator::row(const QUrl &after) const
{
    if (m_isExpanded(after))
        if (const QList<QUrl> children = m_children(after); !children.isEmpty())
            return children.first();
    QUrl current = after;
    for (;;) {
        const std::optional<QUrl> up = parent(current);
        const QList<QUrl> rows = siblings(up);
        const qsizetype index = indexAmong(rows, up, current);
        // A row its parent no longer lists has index -1 and is passed over like a last child, so
        // the walk goes on below its parent.
        if (index >= 0 && index + 1 < rows.size())
            return rows[index + 1];
        if (!up)
            return std::nullopt;
        current = *up;
    }
}

std::optional<QUrl> FileTreeNavigator::rowBefore(const QUrl &row) const
{
    const std::optional<QUrl> up = parent(row);
    const QList<QUrl> rows = siblings(up);
    const qsizetype index = indexAmong(rows, up, row);
    // Covers a first child and a row that is not listed: both step to the parent, which is none at
    // the top level.
    if (index <= 0)
        return up;
    QUrl deepest = rows[index - 1];
    while (m_isExpanded(deepest)) {
        const QList<QUrl> children = m_children(deepest);
        if (children.isEmpty())
            break;
        deepest = children.last();
    }
    return deepest;
}
