#pragma once

#include "Core/Find/CandidateWalk.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Looks at the candidates of a walk on several threads and hands the outcomes back on the
// calling thread one by one, in walk order, while the walk goes on. Each worker makes its own
// scanner first (`makeScanner`), so that what a scanner holds (a compiled pattern, a matcher,
// a buffer) is never shared between threads; it is handed the test that says the scan is over
// (taken in full, or cancelled), for the scanner to end a long file early.
//
// Files go to the workers a batch at a time: most files of a walk are read and rejected in a
// few microseconds, less than it costs to wake a thread for each, and a machine busy with other
// work makes every wake dearer still.
//
// `take` runs on the calling thread and returns false to end the scan: files not yet looked at
// are then never looked at. `isCancelled` is asked on every thread, before each file; a file in
// flight is not waited for beyond what its scanner does with the same test.
template <typename Outcome>
class ParallelFileScan {
public:
    using Scanner = std::function<Outcome(const QString &path)>;

    // Past eight threads a search of many small files gains nothing: they wait on the file
    // system's shared locks and, on a busy machine, on each other's turns.
    static int workerCount() { return std::clamp(QThread::idealThreadCount(), 1, 8); }

    // The files of a walk handed to a worker at once.
    static constexpr size_t walkBatch = 16;

    using ScannerFactory = std::function<Scanner(std::function<bool()> isOver)>;

    using Take = std::function<bool(const QString &path, Outcome &&outcome)>;

    // The walk's files are not measured on its thread: the scanner must refuse one over the
    // walk's size limit itself, as `CandidateFile::read` does.
    static void run(const CandidateWalk &walk, const ScannerFactory &makeScanner, const Take &take,
                    const std::function<bool()> &isCancelled)
    {
        runOver([&walk](const std::function<bool(const QString &)> &add) { walk.visitUnmeasured(add); }, makeScanner,
                take, isCancelled, workerCount(), walkBatch);
    }

    // The same over a list of paths, on `workers` threads, one file at a time: work that waits
    // on the disk (a write and its sync) gains from more threads than there are processors.
    static void run(const QStringList &paths, const ScannerFactory &makeScanner, const Take &take,
                    const std::function<bool()> &isCancelled, int workers = workerCount())
    {
        runOver(
            [&paths](const std::function<bool(const QString &)> &add) {
                for (const QString &path : paths) {
                    if (!add(path))
                        return;
                }
            },
            makeScanner, take, isCancelled, workers, 1);
    }

private:
    static void runOver(const std::function<void(const std::function<bool(const QString &)> &add)> &source,
                        const ScannerFactory &makeScanner, const Take &take, const std::function<bool()> &isCancelled,
                        int workers, size_t batch)
    {
        ParallelFileScan scan(makeScanner, isCancelled, batch);
        scan.start(std::max(workers, 1));
        source([&](const QString &path) {
            if (!scan.add(path))
                return true;
            return !isCancelled() && scan.deliverReady(take, false);
        });
        scan.publish();
        scan.finishWalk();
        scan.deliverReady(take, true);
        scan.stop();
    }

    struct Slot {
        QString path;
        std::optional<Outcome> outcome;
    };

    ParallelFileScan(const ScannerFactory &makeScanner, const std::function<bool()> &isCancelled, size_t batch)
        : m_makeScanner(makeScanner), m_isCancelled(isCancelled), m_batch(std::max<size_t>(batch, 1))
    {
    }

    // Asked on any thread.
    bool isOver() const { return m_over.load(std::memory_order_relaxed) || m_isCancelled(); }
    std::function<bool()> overTest() const
    {
        return [this] { return isOver(); };
    }

    void start(int workers)
    {
        try {
            for (int worker = 0; worker < workers; ++worker)
                m_workers.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
            // The threads that did start do the work; without any, the walk's thread does it.
        }
        if (m_workers.empty())
            m_inlineScanner = m_makeScanner(overTest());
    }

    // Keeps the walk's file for the next batch; true when a batch went to the workers.
    bool add(const QString &path)
    {
        m_pending.push_back(path);
        if (m_pending.size() < m_batch)
            return false;
        publish();
        return true;
    }

    // Hands the files kept so far to the workers (or, without any, looks at them here).
    void publish()
    {
        if (m_pending.empty())
            return;
        if (m_inlineScanner) {
            for (QString &path : m_pending) {
                Outcome outcome = m_isCancelled() ? Outcome{} : (*m_inlineScanner)(path);
                std::lock_guard lock(m_mutex);
                m_slots.push_back(Slot{std::move(path), std::move(outcome)});
                ++m_claimed;
            }
            m_pending.clear();
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            for (QString &path : m_pending)
                m_slots.push_back(Slot{std::move(path), std::nullopt});
        }
        m_pending.clear();
        m_workAvailable.notify_one();
    }

    void finishWalk()
    {
        {
            std::lock_guard lock(m_mutex);
            m_walkDone = true;
        }
        m_workAvailable.notify_all();
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_workAvailable.notify_all();
        for (std::thread &worker : m_workers)
            worker.join();
    }

    // Hands over the outcomes that are next in order; with `wait`, every outcome to the end.
    bool deliverReady(const Take &take, bool wait)
    {
        std::vector<Slot> ready;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                if (wait)
                    m_outcomeReady.wait(lock, [this] { return m_stopped || m_delivered >= m_slots.size() || m_slots[m_delivered].outcome; });
                if (m_stopped)
                    return false;
                for (; m_delivered < m_slots.size() && m_slots[m_delivered].outcome; ++m_delivered)
                    ready.push_back(std::move(m_slots[m_delivered]));
                if (ready.empty())
                    return true;
            }
            for (Slot &slot : ready) {
                if (m_isCancelled() || !take(slot.path, std::move(*slot.outcome))) {
                    std::lock_guard stopping(m_mutex);
                    m_stopped = true;
                    m_over = true;
                    m_workAvailable.notify_all();
                    return false;
                }
            }
            ready.clear();
            if (!wait)
                return true;
        }
    }

    void work()
    {
        const Scanner scan = m_makeScanner(overTest());
        std::vector<QString> paths;
        std::vector<Outcome> outcomes;
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_workAvailable.wait(lock, [this] { return m_stopped || m_claimed < m_slots.size() || m_walkDone; });
            if (m_stopped || m_claimed >= m_slots.size())
                return;
            const size_t first = m_claimed;
            const size_t end = std::min(first + m_batch, m_slots.size());
            m_claimed = end;
            paths.clear();
            for (size_t index = first; index < end; ++index)
                paths.push_back(m_slots[index].path);
            lock.unlock();

            outcomes.clear();
            for (const QString &path : paths)
                outcomes.push_back(m_isCancelled() ? Outcome{} : scan(path));

            lock.lock();
            for (size_t index = first; index < end; ++index)
                m_slots[index].outcome = std::move(outcomes[index - first]);
            // The delivery waits for the next outcome in order only.
            const bool awaited = m_delivered >= first && m_delivered < end;
            lock.unlock();
            if (awaited)
                m_outcomeReady.notify_one();
        }
    }

    const ScannerFactory &m_makeScanner;
    const std::function<bool()> &m_isCancelled;
    const size_t m_batch;
    std::vector<std::thread> m_workers;
    std::optional<Scanner> m_inlineScanner;
    // The walk's files not handed to the workers yet (the walk's thread only).
    std::vector<QString> m_pending;
    std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::condition_variable m_outcomeReady;
    // Slots are appended by the walk and emptied in order by the delivery; a deque keeps the
    // ones in flight where they are.
    std::deque<Slot> m_slots;
    size_t m_claimed = 0;
    size_t m_delivered = 0;
    bool m_walkDone = false;
    bool m_stopped = false;
    std::atomic<bool> m_over = false;
};
