#include "Platform/SerialQueue.h"

#include <pthread.h>

namespace {

thread_local SerialQueue *runningQueue = nullptr;

// Linux keeps 15 bytes of a thread's name. Our labels share the "com.halvenor." prefix, so the
// part after it is the part worth keeping.
constexpr int threadNameLength = 15;

} // namespace

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
{
    m_thread = std::thread([this] { run(); });
    const QByteArray name = threadName(m_label).toUtf8();
    ::pthread_setname_np(m_thread.native_handle(), name.constData());
}

SerialQueue::~SerialQueue()
{
    Q_ASSERT_X(!isCurrent(), "SerialQueue", "a queue cannot end itself from its own worker");
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_workArrived.notify_one();
    m_thread.join();
}

void SerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_workArrived.notify_one();
}

SerialQueue::Delayed SerialQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    Delayed delayed = 0;
    {
        std::lock_guard lock(m_mutex);
        delayed = m_nextDelayed++;
        m_delayed.emplace(std::pair(std::chrono::steady_clock::now() + delay, delayed), std::move(work));
    }
    m_workArrived.notify_one();
    return delayed;
}

void SerialQueue::cancel(Delayed delayed)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_delayed, [delayed](const auto &entry) { return entry.first.second == delayed; });
}

void SerialQueue::takeDueWork()
{
    const auto now = std::chrono::steady_clock::now();
    while (!m_delayed.empty() && m_delayed.begin()->first.first <= now) {
        m_work.push_back(std::move(m_delayed.begin()->second));
        m_delayed.erase(m_delayed.begin());
    }
}

void SerialQueue::waitUntilDrained()
{
    if (isCurrent())
        return;
    std::unique_lock lock(m_mutex);
    m_drained.wait(lock, [this] { return m_work.empty() && !m_busy; });
}

bool SerialQueue::isCurrent() const
{
    return runningQueue == this;
}

SerialQueue *SerialQueue::current()
{
    return runningQueue;
}

void SerialQueue::run()
{
    runningQueue = this;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Sleeps until the earliest delayed work is due, or anything new arrives (maybe due sooner).
        while (!m_stopping && m_work.empty() && !m_delayed.empty()) {
            m_workArrived.wait_until(lock, m_delayed.begin()->first.first);
            takeDueWork();
        }
        m_workArrived.wait(lock, [this] { return !m_work.empty() || m_stopping || !m_delayed.empty(); });
        takeDueWork();
        if (m_work.empty() && !m_stopping)
            continue; // delayed work arrived, not yet due
        if (m_work.empty())
            break; // stopping, and everything queued has run
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        m_busy = true;
        lock.unlock();
        work();
        work = nullptr; // release what the work captured before the queue counts as drained
        lock.lock();
        m_busy = false;
        if (m_work.empty())
            m_drained.notify_all();
    }
    runningQueue = nullptr;
}

QString SerialQueue::threadName(const QString &label)
{
    static const QString sharedPrefix = QStringLiteral("com.halvenor.");
    const QString name = label.startsWith(sharedPrefix) ? label.mid(sharedPrefix.size()) : label;
    // Cut by bytes, not characters, and never inside a UTF-8 sequence.
    QString cut = name.left(threadNameLength);
    while (!cut.isEmpty() && (cut.toUtf8().size() > threadNameLength || cut.back().isHighSurrogate()))
        cut.chop(1);
    return cut;
}
