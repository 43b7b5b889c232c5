#pragma once

#include "Core/Folders/FileTreeEntry.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class Workspace;
class WindowFolders;

// The window's folders as a tree model that lists a folder only when its row is opened, keeps
// the rows of items that are still there when it lists again, and settles the kinds of files
// whose names left them open in the background.
//
// Listing never holds the main thread: a worker reads, filters, classifies and sorts a folder
// and works out what changed against the rows shown (`FolderRowsDiff`); the main thread then
// takes the changes in a few contiguous runs per turn of the event loop, within a small budget
// of time, so a folder of a hundred thousand files shows its first rows at once and the rest
// follows. A listing whose folder went, was collapsed or was asked to list again meanwhile is
// dropped.
class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        IsDirectoryRole,
        KindRole,
        // The file is open in the window: 0 not open, 1 open, 2 open with unsaved changes.
        OpenMarkRole,
    };

    // How many rows one insertion or removal takes at most, and how long the model may hold
    // one turn of the event loop taking in a listing.
    static constexpr int rowsPerRun = 2000;
    static constexpr int budgetPerTurnMs = 6;

    explicit FolderTreeModel(Workspace &workspace, QObject *parent = nullptr);
    ~FolderTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

    FileTreeEntry entry(const QModelIndex &index) const;
    bool isRoot(const QModelIndex &index) const;
    // The loaded row of a tree path, or an invalid index.
    QModelIndex indexForPath(const QString &path) const;
    bool isListed(const QModelIndex &index) const;
    // Whether a listing is on its way or still being taken in, kinds included.
    bool isListing() const;

    // Builds the roots afresh from the window's folders.
    void resetRoots();
    // Lists the folder again, keeping the rows that are still there.
    void reload(const QModelIndex &folder);
    // Lists again every folder that was listed and is expanded.
    void reloadExpanded();
    // The folder was collapsed: its listing on the way is dropped, and it lists again when it
    // opens.
    void noteCollapsed(const QModelIndex &folder);
    // The folder was opened: it lists when it never did or its listing was dropped.
    void noteExpanded(const QModelIndex &folder);
    // Redraws the open and unsaved marks.
    void refreshMarks();

signals:
    // Every listing asked for has been taken in; nothing is on its way.
    void listingsSettled();

private:
    struct Node;
    struct Listing;
    // Kinds read from files' bytes, going in a run at a time.
    struct SettlingKinds {
        QString folderPath;
        QList<QPair<QString, int>> kinds;
        qsizetype done = 0;
    };
    Node *node(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node) const;
    int rowOf(const Node *node) const;
    void list(Node &folder);
    void dropListing(Node &folder);
    void take(const std::shared_ptr<Listing> &listing);
    void takeKinds(quint64 serial, const QString &folderPath, const QList<QPair<QString, int>> &kinds);
    void settleKinds(SettlingKinds &settling, qsizetype count);
    void pump();
    // Takes in what of `listing` the time left allows; true when it is all in.
    bool advance(Listing &listing, Node &folder, qint64 deadlineNs);
    void insertChildren(Node &folder, int row, std::vector<std::unique_ptr<Node>> &nodes, size_t from, size_t count);
    void removeChildren(Node &folder, int row, int count);
    void finishJob(quint64 serial);
    void settleIfIdle();
    Node *find(const QString &path) const;
    QList<QUrl> childUrls(Node &folder) const;
    // Visits every listed folder, going into a folder's subfolders when `visit` returns true.
    template <typename Visit>
    void forEachListedFolder(Visit visit);

    Workspace &m_workspace;
    QPointer<WindowFolders> m_folders;
    std::vector<std::unique_ptr<Node>> m_roots;
    // Open files by path: 1 open, 2 with unsaved changes.
    QHash<QString, int> m_marks;
    QThreadPool m_pool;
    // The jobs on the pool by serial, with the flag that stops each.
    QHash<quint64, std::shared_ptr<std::atomic<bool>>> m_jobs;
    quint64 m_lastSerial = 0;
    // Listings back from the pool, taken in first come first.
    std::deque<std::shared_ptr<Listing>> m_arrived;
    std::deque<SettlingKinds> m_settling;
    QTimer m_pump;
};
