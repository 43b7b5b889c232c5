#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Watches a window's root folders so the folder tree can follow what changes in them.
class FolderWatcher : public QObject {
    Q_OBJECT

public:
    explicit FolderWatcher(QObject *parent = nullptr) : QObject(parent) {}

    // Replaces the watched folders by `folders`, in order.
    void watch(const QList<QUrl> &folders) { m_folders = folders; }
    const QList<QUrl> &folders() const { return m_folders; }

private:
    QList<QUrl> m_folders;
};
