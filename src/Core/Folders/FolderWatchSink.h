#pragma once

#include "Core/Folders/FolderChange.h"
#include "Core/Folders/FolderChangeCoalescer.h"
#include "Platform/Inotify.h"

#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// One watching of one list of folders, on a thread of its own: it sets up the watches, turns
// the kernel's events into kinds of change, holds them in its own coalescer, and hands each
// change that the coalescer lets through to `deliver`, on its thread. Made and ended by
// `FolderWatcher`; ending it stops the thread and drops whatever is still pending.
class FolderWatchSink {
public:
    using Deliver = std::function<void(FolderChange)>;

    // `roots` are canonical paths. Without an inotify instance (the user's limit of instances
    // is reached) nothing is watched, which the log says once.
    FolderWatchSink(QStringList roots, FolderChangeCoalescer coalescer, Deliver deliver);
    ~FolderWatchSink();

    FolderWatchSink(const FolderWatchSink &) = delete;
    FolderWatchSink &operator=(const FolderWatchSink &) = delete;

    // Waits until every folder is watched (or watching gave up); false when `timeout` passed first.
    bool waitUntilWatching(std::chrono::milliseconds timeout);
    qsizetype watchCount() const { return m_watchCount.load(); }

private:
    using Clock = std::chrono::steady_clock;

    void run(QStringList roots);
    void markWatching();
    void note(const FolderChange &kinds, Clock::time_point now);
    void checkIfDue(Clock::time_point now);
    void scheduleCheck(Clock::time_point now);
    int waitMilliseconds(Clock::time_point now) const;
    static void reportLimitOnce();

    std::optional<Inotify> m_inotify;
    FolderChangeCoalescer m_coalescer;
    const Deliver m_deliver;
    // On the sink's thread only: when the next check of the coalescer is due.
    std::optional<Clock::time_point> m_checkAt;
    std::atomic<bool> m_stop = false;
    std::atomic<qsizetype> m_watchCount = 0;
    std::mutex m_mutex;
    std::condition_variable m_watchingChanged;
    bool m_watching = false;
    std::thread m_thread;
};
