#pragma once

#include "Core/Folders/FolderEvent.h"
#include "Platform/Inotify.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <optional>
#include <vector>

// The kernel's watches over a few folder trees: one watch per folder, since inotify watches a
// folder's own entries only. Folders that appear are watched and listed at once (what was made
// in them before their watch is found by the listing), folders that go are forgotten with
// everything below them. A folder with one of the hidden names (".git") is watched at its top
// only: a repository's thousands of object folders would use up the user's watches for changes
// the tree never shows. Symbolic links to folders are not followed. Used on one thread only.
class FolderWatchTree {
public:
    // `stop` is looked at between folders, so a long listing ends soon when it is set.
    FolderWatchTree(Inotify &inotify, QStringList roots, const std::atomic<bool> &stop);

    // Watches every folder of every root.
    void watchRoots();

    // The events waiting now, with the watches brought in step with them.
    std::vector<FolderEvent> takeEvents();

    // True once after the user's watch limit first stopped a watch from being made; from then
    // on the trees are watched only in part.
    bool takeLimitReached();

    qsizetype watchCount() const { return m_paths.size(); }

private:
    void watchTree(const QString &top);
    bool watchFolder(const QString &folder);
    void forgetTree(const QString &top);
    void forgetWatch(int watch);
    std::optional<FolderEvent> event(const Inotify::Event &raw);
    // A folder whose own name is hidden and that is no root: its subfolders go unwatched.
    bool isWatchedAtTopOnly(const QString &folder) const;

    Inotify &m_inotify;
    const QStringList m_roots;
    const std::atomic<bool> &m_stop;
    QHash<int, QString> m_paths;
    // Ordered by path, so that the folders below one are one range.
    std::map<QString, int> m_watches;
    bool m_limitReached = false;
    bool m_limitReported = false;
};
