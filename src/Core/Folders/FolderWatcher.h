#pragma once

#include "Core/Folders/FolderChange.h"
#include "Core/Folders/FolderChangeCoalescer.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class FolderWatchSink;

// Watches a window's root folders so the folder tree can follow what changes in them, without
// polling: the kernel reports each change (inotify), a watching thread sorts and holds the
// changes back while a burst goes on (`FolderChangeCoalescer`), and each change let through is
// handed to `deliver` on the main thread. Watching is silent and best effort: a folder that
// cannot be watched is simply not followed. Main thread only.
class FolderWatcher : public QObject {
    Q_OBJECT

public:
    using Deliver = std::function<void(FolderChange)>;

    FolderWatcher(FolderChangeCoalescer coalescer, Deliver deliver, QObject *parent = nullptr);
    ~FolderWatcher() override;

    // Watches exactly `folders`, in order: the same folders again (by standardized path) change
    // nothing; other ones end the current watching, with whatever it still held back, and start
    // anew; none end it.
    void watch(const QList<QUrl> &folders);

    // The standardized paths last asked for.
    const QStringList &watchedPaths() const { return m_watchedPaths; }

    // For tests and benchmarks: waits until every folder of the current list is watched; false
    // when `timeout` passed first.
    bool waitUntilWatching(std::chrono::milliseconds timeout) const;
    // How many folders the kernel watches for the current list.
    qsizetype watchCount() const;

private:
    const FolderChangeCoalescer m_coalescer;
    const Deliver m_deliver;
    QStringList m_watchedPaths;
    // Changes of an earlier list that were on their way when the list changed are dropped.
    quint64 m_generation = 0;
    std::unique_ptr<FolderWatchSink> m_sink;
};
