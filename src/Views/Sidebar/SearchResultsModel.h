#pragma once

#include "Core/Find/FileSearchHit.h"
#include "Views/Sidebar/SearchResultCheck.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QString>

class FindInFilesModel;

// The window's find-in-files results as a two-level list: one row per file, in the order its
// files first occur among the results, holding that file's results in result order. It keeps
// no state of its own beyond this grouping of `FindInFilesModel::hits`, and follows the list as
// it grows batch by batch without rebuilding what it shows already.
class SearchResultsModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        // The file's path for a file row, empty for a result row.
        pathRole = Qt::UserRole + 1,
        // 1-based line of a result; 0 for a file row.
        lineRole,
        // The `SearchResultCheck` of the row, as an int.
        checkRole,
    };

    struct Group {
        QString path;
        QList<FileSearchHit> hits;
    };

    explicit SearchResultsModel(FindInFilesModel &results, QObject *parent = nullptr);

    // The groups of `hits`, by path as written, in order of first occurrence.
    static QList<Group> grouped(const QList<FileSearchHit> &hits);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    bool isFile(const QModelIndex &index) const;
    const Group *group(const QModelIndex &index) const;
    const FileSearchHit *hit(const QModelIndex &index) const;
    // The results a row stands for: a file's, or the one.
    QList<FileSearchHit> hitsOf(const QModelIndex &index) const;
    SearchResultCheck check(const QModelIndex &index) const;
    const QList<Group> &groups() const { return m_groups; }

private:
    void follow();
    void append(const QList<FileSearchHit> &added);
    // Appends the run of `added` from `from` that belongs to the file at `row`, or the run of
    // files not shown yet; returns where the run ends.
    qsizetype appendToGroup(int row, const QList<FileSearchHit> &added, qsizetype from);
    qsizetype appendGroups(const QList<FileSearchHit> &added, qsizetype from);
    void ticksChanged();

    FindInFilesModel &m_results;
    QList<Group> m_groups;
    QHash<QString, int> m_groupOfPath;
    // The ids of the results shown, in list order, to tell growth from replacement.
    QList<QUuid> m_shown;
};
