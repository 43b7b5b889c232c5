#include "Core/Find/BufferSearch.h"

#include "Text/TextStorage.h"

#include <atomic>
#include <mutex>

// What the main thread and the worker of one run share. The worker holds `reading` for as
// long as it may read the text; the main thread, to stop a run, sets `cancelled` and then
// takes `reading`, after which the worker neither reads nor posts anything more.
struct BufferSearch::Shared {
    std::mutex reading;
    std::atomic<bool> cancelled{false};
    QStringView text;
    quint64 serial = 0;
};

BufferSearch::Run::Run(std::shared_ptr<Shared> shared, BufferSearch *search)
    : m_shared(std::move(shared)), m_search(search)
{
}

QStringView BufferSearch::Run::text() const
{
    return m_shared->text;
}

bool BufferSearch::Run::isCancelled() const
{
    return m_shared->cancelled.load(std::memory_order_relaxed);
}

std::function<bool()> BufferSearch::Run::cancellation() const
{
    return [shared = m_shared] { return shared->cancelled.load(std::memory_order_relaxed); };
}

void BufferSearch::Run::post(std::function<void()> work)
{
    // The main thread cannot be past `stop` while this worker holds `reading` uncancelled, so
    // the search is still there to queue to.
    if (isCancelled())
        return;
    QMetaObject::invokeMethod(
        m_search, [search = m_search, serial = m_shared->serial, work = std::move(work)] { search->deliver(serial, false, work); },
        Qt::QueuedConnection);
}

void BufferSearch::Run::finish(std::function<void()> work)
{
    if (isCancelled())
        return;
    QMetaObject::invokeMethod(
        m_search, [search = m_search, serial = m_shared->serial, work = std::move(work)] { search->deliver(serial, true, work); },
        Qt::QueuedConnection);
}

BufferSearch::BufferSearch(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleDelay);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        std::function<void()> resume = std::exchange(m_pendingResume, {});
        forgetText();
        if (resume)
            resume();
    });
}

BufferSearch::~BufferSearch()
{
    m_pendingResume = {};
    m_handlers = {};
    stop(Stop::replaced);
    forgetText();
}

void BufferSearch::start(TextStorage &storage, const QObject &textOwner, Work work, Handlers handlers)
{
    cancel();
    // Nothing listens to the storage now: gathering the text, which may move it, stops nobody.
    const QStringView text = storage.contiguousText();
    auto shared = std::make_shared<Shared>();
    shared->text = text;
    shared->serial = ++m_serial;
    m_current = shared;
    m_handlers = std::move(handlers);
    m_textChanges = connect(&storage, &TextStorage::willChangeCharacters, this, [this] {
        if (m_current)
            stop(Stop::edited);
        else if (m_pendingResume)
            m_settle.start();
    });
    m_ownerGone = connect(&textOwner, &QObject::destroyed, this, [this] {
        m_pendingResume = {};
        m_settle.stop();
        stop(Stop::textGone);
        forgetText();
    });
    m_pool.start([shared, work = std::move(work), this] {
        const std::lock_guard reading(shared->reading);
        if (shared->cancelled.load())
            return;
        Run run(shared, this);
        work(run);
    });
    emit runningChanged();
}

void BufferSearch::cancel()
{
    m_pendingResume = {};
    m_settle.stop();
    stop(Stop::replaced);
    forgetText();
}

void BufferSearch::stop(Stop why)
{
    if (!m_current)
        return;
    m_current->cancelled.store(true);
    {
        // Waits for the worker to let go of the text: it looks at the cancellation at least
        // once a chunk.
        const std::lock_guard letGo(m_current->reading);
    }
    m_current.reset();
    Handlers handlers = std::exchange(m_handlers, {});
    if (why == Stop::edited && handlers.resumeAfterEdits) {
        // The storage stays watched: each further edit puts the search off again.
        m_pendingResume = std::move(handlers.resumeAfterEdits);
        m_settle.start();
    } else {
        forgetText();
    }
    emit runningChanged();
    if (handlers.stopped)
        handlers.stopped(why);
}

void BufferSearch::forgetText()
{
    if (m_pendingResume)
        return;
    disconnect(m_textChanges);
    disconnect(m_ownerGone);
}

void BufferSearch::deliver(quint64 serial, bool last, const std::function<void()> &work)
{
    if (!m_current || m_current->serial != serial || m_current->cancelled.load())
        return;
    if (last) {
        // The worker posts its last report as the last thing it does with the text.
        m_current.reset();
        m_handlers = {};
        forgetText();
        emit runningChanged();
    }
    work();
}
