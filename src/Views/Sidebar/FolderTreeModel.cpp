#include "Views/Sidebar/FolderTreeModel.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Find/PathKey.h"
#include "Core/Workspace/Workspace.h"

#include "Core/Folders/FolderRowsDiff.h"
#include "Core/Folders/WindowFolders.h"
#include "Platform/FilePaths.h"
#include "Platform/MainThread.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>

#include <algorithm>

struct FolderTreeModel::Node {
    FileTreeEntry entry;
    // The entry's path, its identity, kept so that finding a row never spells a URL again.
    QString path;
    QString label;
    Node *parent = nullptr;
    // The place among the siblings; valid for the first `parent->numberedRows` children.
    mutable int row = 0;
    std::vector<std::unique_ptr<Node>> children;
    QHash<QString, Node *> childByPath;
    mutable int numberedRows = 0;
    // The children as a listing compares them, kept beside them: handing a copy to the pool
    // costs nothing unless the rows change while it runs.
    QList<FolderRowsDiff::Row> shownRows;
    bool listed = false;
    // A listing was dropped when the folder closed; it lists again when it opens.
    bool relistWhenOpened = false;
    // The serial of the listing on its way or being taken in; 0 when none.
    quint64 listing = 0;
    mutable std::optional<QList<QUrl>> childUrls;

    static std::unique_ptr<Node> made(const FileTreeEntry &entry)
    {
        auto made = std::make_unique<Node>();
        made->entry = entry;
        made->path = entry.url.path();
        return made;
    }
};

// One listing back from the pool and how far the main thread has taken it in.
struct FolderTreeModel::Listing {
    quint64 serial = 0;
    QString folderPath;
    // The last of the listing's parts: the folder's listing is over once it is in.
    bool last = true;
    FolderRowsDiff diff;
    // The rows to insert, in the listing's order, made on the pool.
    std::vector<std::unique_ptr<Node>> inserted;
    // The new entries of `diff.changes`, in order.
    QList<FileTreeEntry> changed;
    qsizetype removalsDone = 0;
    qsizetype insertionsDone = 0;
    qsizetype doneWithinInsertion = 0;
    size_t insertedTaken = 0;
    // The kinds read while the rows were still being taken in, for when they all are.
    std::optional<QList<QPair<QString, int>>> kinds;
};

namespace {

// The listing of one folder, worked out on the pool against the rows it shows now.
struct FolderListingJob {
    FileTreeEntry::Lister lister;
    QList<FolderRowsDiff::Row> shown;
};

// The kinds of the files whose names left them open, read from their first bytes.
QList<QPair<QString, int>> kindsOfUndecided(const QList<FileTreeEntry> &listing, const std::atomic<bool> &stop)
{
    QList<QPair<QString, int>> kinds;
    for (const FileTreeEntry &entry : listing) {
        if (stop.load(std::memory_order_relaxed))
            return {};
        if (entry.kind == FileKind::unknown && !entry.isDirectory)
            kinds.append({entry.id(), int(FileKind::contents(FilePaths::localPath(entry.url), FileTreeEntry::kindSniffLimit))});
    }
    return kinds;
}

} // namespace

FolderTreeModel::FolderTreeModel(Workspace &workspace, QObject *parent)
    : QAbstractItemModel(parent), m_workspace(workspace), m_folders(&workspace.folders())
{
    m_pool.setMaxThreadCount(2);
    m_pump.setInterval(0);
    connect(&m_pump, &QTimer::timeout, this, &FolderTreeModel::pump);
    // The keys walk the rows as drawn, which this model has, rather than listing folders again.
    workspace.folders().setListedFolderTreeRows(WindowFolders::ListedRows{
        [this](const QUrl &folder) {
            Node *item = find(folder.path());
            return item ? childUrls(*item) : QList<QUrl>();
        },
        [this](const QUrl &folder, const QUrl &row) -> std::optional<qsizetype> {
            const Node *item = find(row.path());
            if (!item || !item->parent || item->parent->path != folder.path())
                return std::nullopt;
            return rowOf(item);
        }});
    resetRoots();
    refreshMarks();
}

FolderTreeModel::~FolderTreeModel()
{
    if (m_folders)
        m_folders->setListedFolderTreeRows(std::nullopt);
    for (const auto &stop : std::as_const(m_jobs))
        stop->store(true);
    m_pool.waitForDone();
}

FolderTreeModel::Node *FolderTreeModel::node(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

int FolderTreeModel::rowOf(const Node *item) const
{
    if (!item->parent) {
        for (size_t index = 0; index < m_roots.size(); ++index)
            if (m_roots[index].get() == item)
                return int(index);
        return -1;
    }
    // Rows are numbered again only as far as an insertion or removal left them stale.
    const Node &folder = *item->parent;
    if (item->row >= folder.numberedRows || folder.children[size_t(item->row)].get() != item) {
        for (size_t index = size_t(folder.numberedRows); index < folder.children.size(); ++index)
            folder.children[index]->row = int(index);
        folder.numberedRows = int(folder.children.size());
    }
    return item->row;
}

QModelIndex FolderTreeModel::indexOf(Node *item) const
{
    if (!item)
        return {};
    return createIndex(rowOf(item), 0, item);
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
    return item && item->entry.isDirectory && !item->listed && item->listing == 0;
}

void FolderTreeModel::fetchMore(const QModelIndex &parent)
{
    if (Node *item = node(parent); item && item->entry.isDirectory && !item->listed && item->listing == 0)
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
        return item->path;
    case IsDirectoryRole:
        return entry.isDirectory;
    case KindRole:
        return int(entry.kind);
    case OpenMarkRole: {
        if (entry.isDirectory)
            return 0;
        return m_marks.value(item->path, 0);
    }
    default:
        return {};
    }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    const Qt::ItemFlags shared = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return node(index)->entry.isDirectory ? shared : shared | Qt::ItemNeverHasChildren;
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
    for (const auto &stop : std::as_const(m_jobs))
        stop->store(true);
    m_arrived.clear();
    m_settling.clear();
    beginResetModel();
    m_roots.clear();
    for (const WorkspaceFolder &folder : m_workspace.folders().workspaceFolders()) {
        auto root = Node::made(FileTreeEntry{folder.url, true, FileKind::text});
        root->label = folder.name.value_or(QFileInfo(folder.url.toLocalFile()).fileName());
        m_roots.push_back(std::move(root));
    }
    endResetModel();
}

// The folder's rows as they stand are copied for the pool to compare the listing with; a
// listing already on its way for the folder is dropped.
void FolderTreeModel::list(Node &folder)
{
    dropListing(folder);
    folder.relistWhenOpened = false;
    const quint64 serial = ++m_lastSerial;
    folder.listing = serial;
    FolderListingJob job{m_workspace.folders().folderTreeLister(folder.entry.url), {}};
    job.shown = folder.shownRows;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_jobs.insert(serial, stop);
    QPointer<FolderTreeModel> self(this);
    m_pool.start([self, serial, folderPath = folder.path, job = std::move(job), stop]() mutable {
        const auto hand = [&](QList<FileTreeEntry> &entries, bool last) {
            auto listing = std::make_shared<Listing>();
            listing->serial = serial;
            listing->folderPath = folderPath;
            listing->last = last;
            listing->diff = FolderRowsDiff::between(job.shown, entries);
            // The copy of the shown rows goes before the main thread changes them, so that it
            // need never copy them.
            job.shown = QList<FolderRowsDiff::Row>();
            for (const FolderRowsDiff::Run &run : std::as_const(listing->diff.insertions))
                for (qsizetype index = run.row; index < run.row + run.count; ++index)
                    listing->inserted.push_back(Node::made(entries[index]));
            for (const qsizetype index : std::as_const(listing->diff.changes))
                listing->changed.append(entries[index]);
            MainThread::post([self, listing] {
                if (self)
                    self->take(listing);
            });
        };
        // A folder listed for the first time shows its first rows before the rest are sorted;
        // the rest then follow them.
        FileTreeEntry::Head head{};
        if (job.shown.isEmpty()) {
            head.count = rowsPerRun;
            head.take = [&](const QList<FileTreeEntry> &first) {
                QList<FileTreeEntry> rows = first;
                hand(rows, false);
                job.shown = FolderRowsDiff::rowsOf(first);
            };
        }
        QList<FileTreeEntry> entries = job.lister(*stop, head);
        if (!stop->load())
            hand(entries, true);
        // The rows show first; the files their names left open are read after.
        QList<QPair<QString, int>> kinds = FileTreeEntry::hasUnknownKinds(entries) ? kindsOfUndecided(entries, *stop)
                                                                                    : QList<QPair<QString, int>>();
        MainThread::post([self, serial, folderPath, kinds = std::move(kinds)] {
            if (!self)
                return;
            if (!kinds.isEmpty())
                self->takeKinds(serial, folderPath, kinds);
            self->finishJob(serial);
        });
    });
}

void FolderTreeModel::dropListing(Node &folder)
{
    if (folder.listing == 0)
        return;
    if (const auto job = m_jobs.constFind(folder.listing); job != m_jobs.constEnd())
        (*job)->store(true);
    folder.listing = 0;
}

void FolderTreeModel::finishJob(quint64 serial)
{
    m_jobs.remove(serial);
    settleIfIdle();
}

void FolderTreeModel::settleIfIdle()
{
    if (!isListing())
        emit listingsSettled();
}

bool FolderTreeModel::isListing() const
{
    return !m_jobs.isEmpty() || !m_arrived.empty() || !m_settling.empty();
}

void FolderTreeModel::take(const std::shared_ptr<Listing> &listing)
{
    const Node *folder = find(listing->folderPath);
    if (!folder || folder->listing != listing->serial)
        return;
    m_arrived.push_back(listing);
    // The first rows go in now; the rest with the turns that follow.
    pump();
}

void FolderTreeModel::pump()
{
    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = qint64(budgetPerTurnMs) * 1'000'000;
    while (!m_arrived.empty() && clock.nsecsElapsed() < deadline) {
        Listing &listing = *m_arrived.front();
        Node *folder = find(listing.folderPath);
        // A folder that went, or lists again, drops what is left of this listing.
        if (folder && folder->listing == listing.serial && !advance(listing, *folder, deadline - clock.nsecsElapsed()))
            break;
        if (folder && folder->listing == listing.serial && listing.last)
            folder->listing = 0;
        const std::shared_ptr<Listing> done = m_arrived.front();
        m_arrived.pop_front();
        if (folder && done->kinds)
            m_settling.push_back(SettlingKinds{done->folderPath, *done->kinds, 0});
    }
    while (m_arrived.empty() && !m_settling.empty() && clock.nsecsElapsed() < deadline) {
        settleKinds(m_settling.front(), rowsPerRun);
        if (m_settling.front().done >= m_settling.front().kinds.size())
            m_settling.pop_front();
    }
    if (m_arrived.empty() && m_settling.empty()) {
        m_pump.stop();
        settleIfIdle();
    } else if (!m_pump.isActive()) {
        m_pump.start();
    }
}

bool FolderTreeModel::advance(Listing &listing, Node &folder, qint64 budgetNs)
{
    QElapsedTimer clock;
    clock.start();
    const auto timeLeft = [&] { return clock.nsecsElapsed() < budgetNs; };
    const bool firstListing = !folder.listed;
    folder.listed = true;
    auto &removals = listing.diff.removals;
    for (; listing.removalsDone < removals.size(); ++listing.removalsDone) {
        FolderRowsDiff::Run &run = removals[listing.removalsDone];
        // A long run goes from its end, a piece per step, so its start keeps its numbering.
        while (run.count > 0) {
            if (!timeLeft())
                return false;
            const qsizetype piece = std::min<qsizetype>(run.count, rowsPerRun);
            removeChildren(folder, int(run.row + run.count - piece), int(piece));
            run.count -= piece;
        }
    }
    const auto &insertions = listing.diff.insertions;
    // The lookup table grows once, not step by step in the middle of a turn.
    if (listing.insertedTaken == 0 && !listing.inserted.empty())
        folder.childByPath.reserve(qsizetype(folder.children.size() + listing.inserted.size()));
    for (; listing.insertionsDone < insertions.size(); ++listing.insertionsDone) {
        const FolderRowsDiff::Run &run = insertions[listing.insertionsDone];
        while (listing.doneWithinInsertion < run.count) {
            if (!timeLeft())
                return false;
            const qsizetype piece = std::min<qsizetype>(run.count - listing.doneWithinInsertion, rowsPerRun);
            insertChildren(folder, int(run.row + listing.doneWithinInsertion), listing.inserted, listing.insertedTaken,
                           size_t(piece));
            listing.insertedTaken += size_t(piece);
            listing.doneWithinInsertion += piece;
        }
        listing.doneWithinInsertion = 0;
    }
    const QModelIndex parent = indexOf(&folder);
    for (qsizetype index = 0; index < listing.diff.changes.size(); ++index) {
        const int row = int(listing.diff.changes[index]);
        folder.children[size_t(row)]->entry = listing.changed[index];
        folder.shownRows[row].kind = listing.changed[index].kind;
        emit dataChanged(this->index(row, 0, parent), this->index(row, 0, parent));
    }
    listing.diff.changes.clear();
    // An empty folder shows it has nothing to open.
    if (firstListing && folder.children.empty())
        emit dataChanged(parent, parent);
    return true;
}

void FolderTreeModel::insertChildren(Node &folder, int row, std::vector<std::unique_ptr<Node>> &nodes, size_t from, size_t count)
{
    beginInsertRows(indexOf(&folder), row, row + int(count) - 1);
    for (size_t index = from; index < from + count; ++index) {
        Node &child = *nodes[index];
        child.parent = &folder;
        folder.childByPath.insert(child.path, &child);
    }
    QList<FolderRowsDiff::Row> rows;
    rows.reserve(qsizetype(count));
    for (size_t index = from; index < from + count; ++index)
        rows.append(FolderRowsDiff::Row{nodes[index]->path, nodes[index]->entry.isDirectory, nodes[index]->entry.kind});
    folder.shownRows.insert(row, qsizetype(count), FolderRowsDiff::Row());
    std::move(rows.begin(), rows.end(), folder.shownRows.begin() + row);
    folder.children.insert(folder.children.begin() + row, std::make_move_iterator(nodes.begin() + qsizetype(from)),
                           std::make_move_iterator(nodes.begin() + qsizetype(from + count)));
    folder.numberedRows = std::min(folder.numberedRows, row);
    folder.childUrls.reset();
    endInsertRows();
}

void FolderTreeModel::removeChildren(Node &folder, int row, int count)
{
    beginRemoveRows(indexOf(&folder), row, row + count - 1);
    const auto first = folder.children.begin() + row;
    for (auto child = first; child != first + count; ++child) {
        folder.childByPath.remove((*child)->path);
        // What the gone rows still had on the way is of no more use.
        std::vector<Node *> pending{child->get()};
        while (!pending.empty()) {
            Node *gone = pending.back();
            pending.pop_back();
            dropListing(*gone);
            for (const auto &grandchild : gone->children)
                pending.push_back(grandchild.get());
        }
    }
    folder.children.erase(first, first + count);
    folder.shownRows.remove(row, count);
    folder.numberedRows = std::min(folder.numberedRows, row);
    folder.childUrls.reset();
    endRemoveRows();
}

// Kinds wait for the rows of their own listing to be all in, then go in with the turns, a run
// at a time.
void FolderTreeModel::takeKinds(quint64 serial, const QString &folderPath, const QList<QPair<QString, int>> &kinds)
{
    for (const auto &arrived : m_arrived)
        if (arrived->serial == serial) {
            arrived->kinds = kinds;
            return;
        }
    m_settling.push_back(SettlingKinds{folderPath, kinds, 0});
    if (!m_pump.isActive())
        m_pump.start();
}

// Kinds count for the rows still there that have not settled otherwise; one signal covers the
// rows of a piece.
void FolderTreeModel::settleKinds(SettlingKinds &settling, qsizetype count)
{
    const qsizetype end = std::min(settling.kinds.size(), settling.done + count);
    const qsizetype from = std::exchange(settling.done, end);
    Node *folder = find(settling.folderPath);
    if (!folder)
        return;
    int first = -1;
    int last = -1;
    for (qsizetype index = from; index < end; ++index) {
        const auto &[path, kind] = settling.kinds[index];
        Node *child = folder->childByPath.value(path);
        if (!child || child->entry.kind != FileKind::unknown)
            continue;
        child->entry.kind = FileKind::Kind(kind);
        const int row = rowOf(child);
        folder->shownRows[row].kind = child->entry.kind;
        first = first < 0 ? row : std::min(first, row);
        last = std::max(last, row);
    }
    if (first < 0)
        return;
    const QModelIndex parent = indexOf(folder);
    emit dataChanged(index(first, 0, parent), index(last, 0, parent));
}

FolderTreeModel::Node *FolderTreeModel::find(const QString &path) const
{
    for (const auto &root : m_roots) {
        const QString &rootPath = root->path;
        if (path == rootPath)
            return root.get();
        const qsizetype start = rootPath.endsWith(u'/') ? rootPath.size() : rootPath.size() + 1;
        if (!path.startsWith(rootPath) || (!rootPath.endsWith(u'/') && path.size() > rootPath.size() && path[rootPath.size()] != u'/'))
            continue;
        // Each step down takes the next component of the path.
        Node *current = root.get();
        qsizetype from = start;
        while (current) {
            const qsizetype slash = path.indexOf(u'/', from);
            Node *child = current->childByPath.value(slash < 0 ? path : path.left(slash));
            if (!child || slash < 0) {
                current = child;
                break;
            }
            current = child;
            from = slash + 1;
        }
        if (current)
            return current;
    }
    return nullptr;
}

QList<QUrl> FolderTreeModel::childUrls(Node &folder) const
{
    if (!folder.childUrls) {
        QList<QUrl> urls;
        urls.reserve(qsizetype(folder.children.size()));
        for (const auto &child : folder.children)
            urls.append(child->entry.url);
        folder.childUrls = std::move(urls);
    }
    return *folder.childUrls;
}

void FolderTreeModel::noteCollapsed(const QModelIndex &folder)
{
    Node *item = node(folder);
    if (!item || item->listing == 0)
        return;
    dropListing(*item);
    // A folder listed before keeps its rows until it opens again; one never listed lists then.
    item->relistWhenOpened = item->listed;
}

void FolderTreeModel::noteExpanded(const QModelIndex &folder)
{
    Node *item = node(folder);
    if (!item || !item->entry.isDirectory || item->listing != 0)
        return;
    if (!item->listed || item->relistWhenOpened)
        list(*item);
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
        if (!m_workspace.folders().isFolderExpanded(folder.path))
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
        // Folders come first among the rows.
        for (const auto &child : folder->children) {
            if (!child->entry.isDirectory)
                break;
            pending.push_back(child.get());
        }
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
    // Only the rows whose mark changed are told, not every row of every open folder.
    QSet<QString> changed;
    for (auto mark = marks.cbegin(); mark != marks.cend(); ++mark)
        if (m_marks.value(mark.key()) != mark.value())
            changed.insert(mark.key());
    for (auto mark = m_marks.cbegin(); mark != m_marks.cend(); ++mark)
        if (!marks.contains(mark.key()))
            changed.insert(mark.key());
    m_marks = marks;
    for (const QString &path : std::as_const(changed))
        if (const QModelIndex row = indexForPath(path); row.isValid())
            emit dataChanged(row, row, {OpenMarkRole});
}
