#include "Core/Workspace/ExternalOpeningQueue.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// A batch ends after this long, or after this many files, whichever comes first: well within
// a frame, and few enough that the tabs they add are laid out at once. The first few files of
// a batch open whatever the clock says, so a hand-over of a few files opens them all at once
// even when the first file of a run pays for loading what every file needs.
constexpr qint64 externalBatchBudgetMs = 8;
constexpr qsizetype externalBatchLimit = 32;
constexpr qsizetype externalBatchMinimum = 4;

} // namespace

ExternalOpeningQueue::ExternalOpeningQueue(BookmarkStore &bookmarks, Steps steps, QObject *parent)
    : QObject(parent), m_bookmarks(bookmarks), m_steps(std::move(steps)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &ExternalOpeningQueue::openBatch);
}

ExternalOpeningQueue::~ExternalOpeningQueue()
{
    // A worker may still be looking at the bookmarks, which can outlive no window's queue.
    for (Classifying &pending : m_classifying)
        pending.cancelled->store(true);
    for (Classifying &pending : m_classifying)
        pending.items.waitForFinished();
}

QList<ExternalOpeningQueue::Item> ExternalOpeningQueue::projectsFirst(const QList<Item> &items)
{
    QList<Item> ordered = items;
    std::stable_partition(ordered.begin(), ordered.end(), [](const Item &item) { return item.kind != Kind::file; });
    return ordered;
}

void ExternalOpeningQueue::enqueueClassifying(const QList<QUrl> &urls, Classify classify)
{
    if (urls.size() <= classifiedInPlaceLimit && m_classifying.empty()) {
        QList<Item> items;
        for (const QUrl &url : urls)
            items << classify(url);
        enqueue(projectsFirst(items));
        return;
    }
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    QFuture<QList<Item>> future = QtConcurrent::run([urls, classify = std::move(classify), cancelled] {
        QList<Item> items;
        items.reserve(urls.size());
        for (const QUrl &url : urls) {
            if (cancelled->load())
                return QList<Item>();
            items << classify(url);
        }
        return projectsFirst(items);
    });
    auto *watcher = new QFutureWatcher<QList<Item>>(this);
    connect(watcher, &QFutureWatcher<QList<Item>>::finished, this, [this, watcher] {
        watcher->deleteLater();
        enqueueClassified();
    });
    watcher->setFuture(future);
    m_classifying.push_back({future, std::move(cancelled)});
}

// Queues the hand-overs told apart so far, in the order they came: a later one that a worker
// finished first waits for those before it.
void ExternalOpeningQueue::enqueueClassified()
{
    while (!m_classifying.empty() && m_classifying.front().items.isFinished()) {
        const Classifying done = m_classifying.front();
        m_classifying.pop_front();
        if (done.cancelled->load())
            continue;
        const QList<Item> items = done.items.result();
        if (!items.isEmpty()) {
            enqueue(items);
        } else if (!isOpening()) {
            m_bookmarkBatch.reset();
            emit finished();
        }
    }
}

void ExternalOpeningQueue::enqueue(const QList<Item> &items)
{
    if (items.isEmpty())
        return;
    const bool wasIdle = m_queue.empty() && !m_isAwaitingWorkspace;
    m_queue.insert(m_queue.end(), items.cbegin(), items.cend());
    // Each file is kept for access; the table is written once, when the queue is done.
    if (!m_bookmarkBatch)
        m_bookmarkBatch = std::make_unique<BookmarkStore::Batch>(m_bookmarks);
    // A queue that runs already keeps its order.
    if (wasIdle)
        openBatch();
}

void ExternalOpeningQueue::openBatch()
{
    // A question asked while opening runs an event loop of its own: no batch starts in it.
    if (m_isOpeningBatch)
        return;
    m_isOpeningBatch = true;
    m_batch.emplace();
    QElapsedTimer clock;
    clock.start();
    qsizetype opened = 0;
    while (!m_queue.empty() && !m_isAwaitingWorkspace && opened < externalBatchLimit
           && (opened < externalBatchMinimum || clock.elapsed() < externalBatchBudgetMs)) {
        const Item item = m_queue.front();
        m_queue.pop_front();
        switch (item.kind) {
        case Kind::folder: m_steps.openFolder(item.url); break;
        case Kind::workspaceFile:
            m_isAwaitingWorkspace = true;
            m_steps.readWorkspaceFile(item.url, [self = QPointer<ExternalOpeningQueue>(this), generation = m_generation] {
                if (self && self->m_generation == generation)
                    self->workspaceRead();
            });
            break;
        case Kind::file:
            m_steps.openFile(item.url);
            ++opened;
            break;
        }
    }
    finishBatch();
    m_isOpeningBatch = false;
    if (!m_queue.empty() && !m_isAwaitingWorkspace) {
        m_timer->start();
    } else if (!isOpening()) {
        m_bookmarkBatch.reset();
        emit finished();
    }
}

void ExternalOpeningQueue::finishBatch()
{
    const std::optional<Batch> batch = std::exchange(m_batch, std::nullopt);
    if (batch)
        m_steps.finishBatch(*batch);
}

void ExternalOpeningQueue::workspaceRead()
{
    m_isAwaitingWorkspace = false;
    if (!m_isOpeningBatch)
        openBatch();
}

void ExternalOpeningQueue::cancel()
{
    const bool wasOpening = isOpening();
    ++m_generation;
    m_queue.clear();
    // Their workers stop at the next address; what they found is dropped.
    for (Classifying &pending : m_classifying)
        pending.cancelled->store(true);
    m_classifying.clear();
    m_isAwaitingWorkspace = false;
    m_timer->stop();
    if (m_isOpeningBatch || !wasOpening)
        return;
    m_bookmarkBatch.reset();
    emit finished();
}
