/*
 * Replaces the running sink when the list of folders differs, and carries its changes from the
 * sink's thread to the main thread.
 */
#include "Core/Folders/FolderWatcher.h"

#include "Core/Find/PathKey.h"
#include "Core/Folders/FolderWatchSink.h"
#include "Platform/MainThread.h"

#include <QDir>
#include <QPointer>

FolderWatcher::FolderWatcher(FolderChangeCoalescer coalescer, Deliver deliver, QObject *parent)
    : QObject(parent)
    , m_coalescer(std::move(coalescer))
    , m_deliver(std::move(deliver))
{
}

// Defined here, where `FolderWatchSink` is complete; the header only declares it, and `unique_ptr`
// needs the whole type to delete it.
FolderWatcher::~FolderWatcher() = default;

void FolderWatcher::watch(const QList<QUrl> &folders)
{
    QStringList paths;
    for (const QUrl &folder : folders)
        paths << QDir::cleanPath(folder.isLocalFile() ? folder.toLocalFile() : folder.path());
    if (paths == m_watchedPaths)
        return;
    m_sink.reset();
    m_watchedPaths = paths;
    // Ending the sink can't take back changes already posted. One posted under generation 3 finds
    // 4 here and is dropped.
    const quint64 generation = ++m_generation;
    if (paths.isEmpty())
        return;
    // Events are matched by the folders' real paths, which are the ones the kernel watches.
    QStringList roots;
    for (const QString &path : paths)
        roots << PathKey::canonicalPath(path);
    m_sink = std::make_unique<FolderWatchSink>(roots, m_coalescer, [self = QPointer(this), generation](FolderChange change) {
        // `self` is tested inside the posted job, as the watcher may be gone by the time it runs.
        MainThread::post([self, generation, change] {
            if (self && self->m_generation == generation)
                self->m_deliver(change);
        });
    });
}

bool FolderWatcher::waitUntilWatching(std::chrono::milliseconds timeout) const
{
    return !m_sink || m_sink->waitUntilWatching(timeout);
}

qsizetype FolderWatcher::watchCount() const
{
    return m_sink ? m_sink->watchCount() : 0;
}
