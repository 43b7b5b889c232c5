#pragma once

#include "Core/FileAccess/BookmarkStore.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class EditorDocument;
class QTimer;

// Files handed to a window from outside (the command line, a later launch), many at a time.
// They open a batch per turn of the event loop, so that the window paints and takes input
// between batches. What each opening leaves behind (the recent files, the symbol list, the
// empty untitled tab) is done once a batch, and the access table is written once, when the
// queue is done. A workspace file holds the files after it until its folders are in. Main thread
// only.
class ExternalOpeningQueue : public QObject {
    Q_OBJECT

public:
    enum class Kind { folder, workspaceFile, file };
    struct Item {
        QUrl url;
        Kind kind = Kind::file;
    };
    // What the files opened in one batch leave to its end.
    struct Batch {
        QList<QUrl> recentFiles;
        QPointer<EditorDocument> lastOpened;
    };
    // How the window opens each kind of item. `readWorkspaceFile` calls its second argument once
    // the file's folders are in (or it failed); the queue waits for that.
    struct Steps {
        std::function<void(const QUrl &)> openFolder;
        std::function<void(const QUrl &, std::function<void()>)> readWorkspaceFile;
        std::function<void(const QUrl &)> openFile;
        std::function<void(const Batch &)> finishBatch;
    };

    // What an address handed over is, and where it leads: it looks at the disk, and may run on
    // a worker, so it touches nothing of the main thread's.
    using Classify = std::function<Item(const QUrl &)>;
    // More addresses than this at once are told apart on a worker: each takes a look at the
    // disk, and thousands of looks would hold the window past a frame.
    static constexpr qsizetype classifiedInPlaceLimit = 64;

    ExternalOpeningQueue(BookmarkStore &bookmarks, Steps steps, QObject *parent = nullptr);
    ~ExternalOpeningQueue() override;

    // Queues `items` behind what is queued. A queue that was idle opens its first batch before
    // this returns, so a hand-over of a few files opens them all at once.
    void enqueue(const QList<Item> &items);
    // Queues what `urls` lead to, folders and workspace files first (so that the files open into
    // the window's final folders), behind everything handed over before them.
    void enqueueClassifying(const QList<QUrl> &urls, Classify classify);
    // Forgets what is still to open: the window closes or lets them all go.
    void cancel();
    bool isOpening() const { return !m_queue.empty() || m_isAwaitingWorkspace || !m_classifying.empty(); }
    // The batch being opened, for the opening of a file to leave its traces in; none outside one.
    Batch *currentBatch() { return m_batch ? &*m_batch : nullptr; }

signals:
    // Everything queued is open (or was let go).
    void finished();

private:
    // Opens what is queued until the batch's budget is spent or a workspace file is awaited.
    void openBatch();
    void finishBatch();
    void workspaceRead();
    void enqueueClassified();
    static QList<Item> projectsFirst(const QList<Item> &items);

    BookmarkStore &m_bookmarks;
    Steps m_steps;
    std::deque<Item> m_queue;
    // Hand-overs still being told apart on workers, in the order they came.
    struct Classifying {
        QFuture<QList<Item>> items;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    std::deque<Classifying> m_classifying;
    std::optional<Batch> m_batch;
    std::unique_ptr<BookmarkStore::Batch> m_bookmarkBatch;
    QTimer *m_timer = nullptr;
    bool m_isOpeningBatch = false;
    bool m_isAwaitingWorkspace = false;
    // Counts cancellations: a workspace read that ends after one no longer holds the queue.
    quint64 m_generation = 0;
};
