#include "Views/Sidebar/FolderTreeModel.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Find/PathKey.h"
#include "Core/Workspace/Workspace.h"

#include <QFileInfo>
#include <QMimeData>
#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

struct FolderTreeModel::Node {
    FileTreeEntry entry;
    QString label;
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    bool listed = false;

    int row(const std::vector<std::unique_ptr<Node>> &roots) const
    {
        const auto &siblings = parent ? parent->children : roots;
        for (size_t index = 0; index < siblings.size(); ++index)
            if (siblings[index].get() == this)
                return int(index);
        return -1;
    }
};

FolderTreeModel::FolderTreeModel(Workspace &workspace, QObject *parent) : QAbstractItemModel(parent), m_workspace(workspace)
{
    resetRoots();
    refreshMarks();
}

FolderTreeModel::~FolderTreeModel() = default;

FolderTreeModel::Node *FolderTreeModel::node(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

QModelIndex FolderTreeModel::indexOf(Node *item) const
{
    if (!item)
        return {};
    return createIndex(item->row(m_roots), 0, item);
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const auto &rows = parent.isValid() ? node(parent)->children : m_roots;
    if (column != 0 || row < 0 || size_t(row) >= rows.size())
        return {};
    return createIndex(row, 0, rows[size_t(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    const Node *item = node(child);
    return item ? indexOf(item->parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(parent.isValid() ? node(parent)->children.size() : m_roots.size());
}

int FolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !m_roots.empty();
    const Node *item = node(parent);
    return item->entry.isDirectory && (!item->listed || !item->children.empty());
}

bool FolderTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *item = node(parent);
    return item && item->entry.isDirectory && !item->listed;
}

void FolderTreeModel::fetchMore(const QModelIndex &parent)
{
    if (Node *item = node(parent); item && !item->listed)
        list(*item);
}

bool FolderTreeModel::isListed(const QModelIndex &index) const
{
    const Node *item = node(index);
    return item && item->listed;
}

FileTreeEntry FolderTreeModel::entry(const QModelIndex &index) const
{
    const Node *item = node(index);
    return item ? item->entry : FileTreeEntry{};
}

bool FolderTreeModel::isRoot(const QModelIndex &index) const
{
    const Node *item = node(index);
    return item && !item->parent;
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *item = node(index);
    if (!item)
        return {};
    const FileTreeEntry &entry = item->entry;
    switch (role) {
    case Qt::DisplayRole:
        return item->label.isEmpty() ? entry.name() : item->label;
    case Qt::ToolTipRole: {
        const QString path = entry.url.toLocalFile();
        return entry.kind == FileKind::binary ? path + QStringLiteral(" — not a text file") : path;
    }
    case PathRole:
        return entry.url.path();
    case IsDirectoryRole:
        return entry.isDirectory;
    case KindRole:
        return int(entry.kind);
    case OpenMarkRole: {
        if (entry.isDirectory)
            return 0;
        return m_marks.value(entry.url.path(), 0);
    }
    default:
        return {};
    }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList FolderTreeModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData *FolderTreeModel::mimeData(const QModelIndexList &indexes) const
{
    QList<QUrl> urls;
    for (const QModelIndex &index : indexes)
        if (const Node *item = node(index))
            urls << item->entry.url;
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

Qt::DropActions FolderTreeModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions FolderTreeModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

// --- Listing --------------------------------------------------------------------------------

void FolderTreeModel::resetRoots()
{
    beginResetModel();
    m_roots.clear();
    for (const WorkspaceFolder &folder : m_workspace.folders().workspaceFolders()) {
        auto root = std::make_unique<Node>();
        root->entry = FileTreeEntry{folder.url, true, FileKind::text};
        root->label = folder.name.value_or(QFileInfo(folder.url.toLocalFile()).fileName());
        m_roots.push_back(std::move(root));
    }
    endResetModel();
}

void FolderTreeModel::list(Node &folder)
{
    const QList<FileTreeEntry> entries = m_workspace.folders().folderTreeRows(folder.entry.url);
    apply(folder, entries);
    if (FileTreeEntry::hasUnknownKinds(entries))
        settleKinds(folder.entry.url.path(), entries);
}

// The rows of items that are still there stay, so that their own rows and expansion survive.
void FolderTreeModel::apply(Node &folder, const QList<FileTreeEntry> &entries)
{
    const QModelIndex parent = indexOf(&folder);
    const bool firstListing = !folder.listed;
    folder.listed = true;
    QSet<QString> wanted;
    for (const FileTreeEntry &entry : entries)
        wanted.insert(entry.id());
    for (int row = int(folder.children.size()) - 1; row >= 0; --row)
        if (!wanted.contains(folder.children[size_t(row)]->entry.id())) {
            beginRemoveRows(parent, row, row);
            folder.children.erase(folder.children.begin() + row);
            endRemoveRows();
        }
    if (firstListing && !entries.isEmpty()) {
        // The common case, a folder opened for the first time, takes one insertion.
        beginInsertRows(parent, 0, int(entries.size()) - 1);
        for (const FileTreeEntry &entry : entries) {
            auto child = std::make_unique<Node>();
            child->entry = entry;
            child->parent = &folder;
            folder.children.push_back(std::move(child));
        }
        endInsertRows();
        return;
    }
    for (int row = 0; row < entries.size(); ++row) {
        const FileTreeEntry &entry = entries[row];
        auto &children = folder.children;
        const auto found = std::find_if(children.begin() + row, children.end(),
                                        [&entry](const auto &child) { return child->entry.id() == entry.id(); });
        if (found == children.end()) {
            beginInsertRows(parent, row, row);
            auto child = std::make_unique<Node>();
            child->entry = entry;
            child->parent = &folder;
            children.insert(children.begin() + row, std::move(child));
            endInsertRows();
            continue;
        }
        const int from = int(found - children.begin());
        if (from != row) {
            beginMoveRows(parent, from, from, parent, row);
            auto moving = std::move(children[size_t(from)]);
            children.erase(children.begin() + from);
            children.insert(children.begin() + row, std::move(moving));
            endMoveRows();
        }
        Node &kept = *children[size_t(row)];
        if (kept.entry != entry) {
            kept.entry = entry;
            if (!entry.isDirectory && !kept.children.empty()) {
                beginRemoveRows(index(row, 0, parent), 0, int(kept.children.size()) - 1);
                kept.children.clear();
                endRemoveRows();
            }
            if (!entry.isDirectory)
                kept.listed = false;
            const QModelIndex changed = index(row, 0, parent);
            emit dataChanged(changed, changed);
        }
    }
}

void FolderTreeModel::settleKinds(const QString &folderPath, const QList<FileTreeEntry> &entries)
{
    QPointer<FolderTreeModel> self(this);
    // Files are read on the pool; the answer counts only if the folder still lists these paths.
    (void)QtConcurrent::run([self, folderPath, entries] {
        const QList<FileTreeEntry> resolved = FileTreeEntry::resolvingUnknownKinds(entries);
        QMetaObject::invokeMethod(qApp, [self, folderPath, resolved] {
            if (!self)
                return;
            Node *folder = self->find(folderPath);
            if (!folder || folder->children.size() != size_t(resolved.size()))
                return;
            for (size_t index = 0; index < folder->children.size(); ++index)
                if (folder->children[index]->entry.id() != resolved[qsizetype(index)].id())
                    return;
            for (size_t index = 0; index < folder->children.size(); ++index)
                folder->children[index]->entry.kind = resolved[qsizetype(index)].kind;
            const QModelIndex parent = self->indexOf(folder);
            emit self->dataChanged(self->index(0, 0, parent), self->index(int(folder->children.size()) - 1, 0, parent));
        });
    });
}

FolderTreeModel::Node *FolderTreeModel::find(const QString &path) const
{
    for (const auto &root : m_roots) {
        Node *current = root.get();
        const QString rootPath = current->entry.url.path();
        if (path != rootPath && !path.startsWith(rootPath.endsWith(u'/') ? rootPath : rootPath + u'/'))
            continue;
        while (current && current->entry.url.path() != path) {
            Node *next = nullptr;
            for (const auto &child : current->children) {
                const QString childPath = child->entry.url.path();
                if (path == childPath || path.startsWith(childPath + u'/')) {
                    next = child.get();
                    break;
                }
            }
            current = next;
        }
        if (current)
            return current;
    }
    return nullptr;
}

QModelIndex FolderTreeModel::indexForPath(const QString &path) const
{
    return indexOf(find(path));
}

void FolderTreeModel::reload(const QModelIndex &folder)
{
    if (Node *item = node(folder); item && item->entry.isDirectory)
        list(*item);
}

void FolderTreeModel::reloadExpanded()
{
    forEachListedFolder([this](Node &folder) {
        if (!m_workspace.folders().isFolderExpanded(folder.entry.url.path()))
            return false;
        list(folder);
        return true;
    });
}

template <typename Visit>
void FolderTreeModel::forEachListedFolder(Visit visit)
{
    std::vector<Node *> pending;
    for (const auto &root : m_roots)
        pending.push_back(root.get());
    while (!pending.empty()) {
        Node *folder = pending.back();
        pending.pop_back();
        if (!folder->listed || !visit(*folder))
            continue;
        for (const auto &child : folder->children)
            if (child->entry.isDirectory)
                pending.push_back(child.get());
    }
}

void FolderTreeModel::refreshMarks()
{
    QHash<QString, int> marks;
    for (const EditorDocument *document : m_workspace.documents())
        if (document->url()) {
            const int mark = document->isDirty() ? 2 : 1;
            marks.insert(document->url()->path(), mark);
            marks.insert(PathKey::canonicalPath(*document->url()), mark);
        }
    if (marks == m_marks)
        return;
    m_marks = marks;
    forEachListedFolder([this](Node &folder) {
        if (!folder.children.empty()) {
            const QModelIndex parent = indexOf(&folder);
            emit dataChanged(index(0, 0, parent), index(int(folder.children.size()) - 1, 0, parent), {OpenMarkRole});
        }
        return true;
    });
}
