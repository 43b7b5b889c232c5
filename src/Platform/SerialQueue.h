#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

// A labelled worker that runs the work given to it one item at a time, in the order given, on
// its own thread: the stand-in for a serial dispatch queue. Services keep their blocking I/O
// here and hand results back with `MainThread::post`.
class SerialQueue {
public:
    // `label` names the queue, e.g. "com.halvenor.folder-watch"; the thread carries as much of
    // it as the system allows, so the worker can be told apart in a debugger or `top -H`.
    explicit SerialQueue(QString label);
    // Names a piece of delayed work so that it can be cancelled before it runs.
    using Delayed = std::uint64_t;

    // Runs whatever is still queued, then ends the worker; delayed work not yet due is dropped.
    // Must not run on the worker itself.
    ~SerialQueue();

    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    const QString &label() const { return m_label; }

    // Queues `work` behind everything queued before it and returns at once.
    void async(std::function<void()> work);

    // Queues `work` once `delay` has passed, behind whatever is queued by then; returns at once.
    Delayed asyncAfter(std::chrono::milliseconds delay, std::function<void()> work);
    // Drops delayed work that has not started yet; nothing when it ran or was cancelled already.
    void cancel(Delayed delayed);

    // Runs `work` on the worker and waits for its result. Called from the worker itself it runs
    // at once, in place: waiting for the queue there would wait forever.
    template<typename Work>
    std::invoke_result_t<Work> sync(Work &&work)
    {
        using Result = std::invoke_result_t<Work>;
        if (isCurrent())
            return std::forward<Work>(work)();
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Work>(work));
        std::future<Result> result = task->get_future();
        async([task] { (*task)(); });
        return result.get();
    }

    // Returns once everything queued so far (and anything it queued meanwhile) has run. On the
    // worker itself there is nothing it could wait for, so it returns at once.
    void waitUntilDrained();

    // Whether the calling code runs on this queue's worker.
    bool isCurrent() const;

    // The queue whose worker runs the calling code, or none.
    static SerialQueue *current();

private:
    void run();
    // Moves the delayed work that is due to the queue. Called with the mutex held.
    void takeDueWork();
    static QString threadName(const QString &label);

    const QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_workArrived;
    std::condition_variable m_drained;
    std::deque<std::function<void()>> m_work;
    // Delayed work by when it is due, then by its number (the order it was given in).
    std::map<std::pair<std::chrono::steady_clock::time_point, Delayed>, std::function<void()>> m_delayed;
    Delayed m_nextDelayed = 1;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};
