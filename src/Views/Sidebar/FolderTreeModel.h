#pragma once

#include "Core/Folders/FileTreeEntry.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <vector>

class Workspace;

// The window's folders as a tree model that lists a folder only when its row is opened, keeps
// the rows of items that are still there when it lists again, and settles the kinds of files
// whose names left them open in the background.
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

    // Builds the roots afresh from the window's folders.
    void resetRoots();
    // Lists the folder again, keeping the rows that are still there.
    void reload(const QModelIndex &folder);
    // Lists again every folder that was listed and is expanded.
    void reloadExpanded();
    // Redraws the open and unsaved marks.
    void refreshMarks();

private:
    struct Node;
    Node *node(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node) const;
    void list(Node &folder);
    void apply(Node &folder, const QList<FileTreeEntry> &entries);
    void settleKinds(const QString &folderPath, const QList<FileTreeEntry> &entries);
    Node *find(const QString &path) const;
    // Visits every listed folder, going into a folder's subfolders when `visit` returns true.
    template <typename Visit>
    void forEachListedFolder(Visit visit);

    Workspace &m_workspace;
    std::vector<std::unique_ptr<Node>> m_roots;
    // Open files by path: 1 open, 2 with unsaved changes.
    QHash<QString, int> m_marks;
};
