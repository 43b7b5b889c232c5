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
#include <vector>

// Looks at the candidates of a walk on several threads and hands the outcomes back on the
// calling thread one by one, in walk order, while the walk goes on. Each worker makes its own
// scanner first (`makeScanner`), so that what a scanner holds (a compiled pattern, a matcher)
// is never shared between threads; it is handed the test that says the scan is over (taken
// in full, or cancelled), for the scanner to end a long file early.
//
// `take` runs on the calling thread and returns false to end the scan: files not yet looked at
// are then never looked at. `isCancelled` is asked on every thread, before each file; a file in
// flight is not waited for beyond what its scanner does with the same test.
template <typename Outcome>
class ParallelFileScan {
public:
    using Scanner = std::function<Outcome(const QString &path)>;

    static int workerCount() { return std::clamp(QThread::idealThreadCount(), 1, 16); }

    using ScannerFactory = std::function<Scanner(std::function<bool()> isOver)>;

    using Take = std::function<bool(const QString &path, Outcome &&outcome)>;

    // The walk's files are not measured on its thread: the scanner must refuse one over the
    // walk's size limit itself, as `CandidateFile::read` does.
    static void run(const CandidateWalk &walk, const ScannerFactory &makeScanner, const Take &take,
                    const std::function<bool()> &isCancelled)
    {
        runOver([&walk](const std::function<bool(const QString &)> &add) { walk.visitUnmeasured(add); }, makeScanner,
                take, isCancelled, workerCount());
    }

    // The same over a list of paths, on `workers` threads: work that waits on the disk (a write
    // and its sync) gains from more threads than there are processors.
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
            makeScanner, take, isCancelled, workers);
    }

private:
    static void runOver(const std::function<void(const std::function<bool(const QString &)> &add)> &source,
                        const ScannerFactory &makeScanner, const Take &take, const std::function<bool()> &isCancelled,
                        int workers)
    {
        ParallelFileScan scan(makeScanner, isCancelled);
        scan.start(std::max(workers, 1));
        source([&](const QString &path) {
            scan.add(path);
            return scan.deliverReady(take, false);
        });
        scan.finishWalk();
        scan.deliverReady(take, true);
        scan.stop();
    }

    struct Slot {
        QString path;
        std::optional<Outcome> outcome;
    };

    ParallelFileScan(const ScannerFactory &makeScanner, const std::function<bool()> &isCancelled)
        : m_makeScanner(makeScanner), m_isCancelled(isCancelled)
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

    void add(const QString &path)
    {
        if (m_inlineScanner) {
            std::lock_guard lock(m_mutex);
            m_slots.push_back(Slot{path, m_isCancelled() ? Outcome{} : (*m_inlineScanner)(path)});
            ++m_claimed;
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_slots.push_back(Slot{path, std::nullopt});
        }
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
    bool deliverReady(const std::function<bool(const QString &, Outcome &&)> &take, bool wait)
    {
        for (;;) {
            std::unique_lock lock(m_mutex);
            if (wait)
                m_outcomeReady.wait(lock, [this] { return m_delivered >= m_slots.size() || m_slots[m_delivered].outcome || m_stopped; });
            if (m_stopped || m_delivered >= m_slots.size() || !m_slots[m_delivered].outcome)
                return !m_stopped;
            Slot slot = std::move(m_slots[m_delivered]);
            ++m_delivered;
            lock.unlock();
            if (m_isCancelled() || !take(slot.path, std::move(*slot.outcome))) {
                std::lock_guard stopping(m_mutex);
                m_stopped = true;
                m_over = true;
                m_workAvailable.notify_all();
                return false;
            }
        }
    }

    void work()
    {
        const Scanner scan = m_makeScanner(overTest());
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_workAvailable.wait(lock, [this] { return m_stopped || m_claimed < m_slots.size() || m_walkDone; });
            if (m_stopped || m_claimed >= m_slots.size())
                return;
            const size_t index = m_claimed++;
            const QString path = m_slots[index].path;
            lock.unlock();
            Outcome outcome = m_isCancelled() ? Outcome{} : scan(path);
            lock.lock();
            m_slots[index].outcome = std::move(outcome);
            if (index == m_delivered)
                m_outcomeReady.notify_one();
        }
    }

    const ScannerFactory &m_makeScanner;
    const std::function<bool()> &m_isCancelled;
    std::vector<std::thread> m_workers;
    std::optional<Scanner> m_inlineScanner;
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
