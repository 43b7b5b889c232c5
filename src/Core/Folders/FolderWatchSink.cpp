/*
 * Runs one background thread that waits for folder events, classifies them, feeds them to the
 * coalescer and calls `m_deliver` when a change is due. The coalescer and `m_checkAt` are used on
 * that thread alone once it runs and so need no lock, while the mutex guards the flag that tells
 * waiters the first watches are set. Deliveries arrive on the watching thread, not on the one that
 * made the sink.
 */
#include "Core/Folders/FolderWatchSink.h"

#include "Core/Folders/FolderWatchRules.h"
#include "Core/Folders/FolderWatchTree.h"
#include "Platform/LogCategories.h"

#include <QLoggingCategory>

#include <cmath>
#include <cstring>

#include <pthread.h>

FolderWatchSink::FolderWatchSink(QStringList roots, FolderChangeCoalescer coalescer, Deliver deliver)
    : m_coalescer(std::move(coalescer))
    , m_deliver(std::move(deliver))
{
    auto inotify = Inotify::open();
    if (!inotify) {
        static std::once_flag reported;
        std::call_once(reported, [error = inotify.error()] {
            qCWarning(lcFolders) << "Folders are not watched for changes:" << std::strerror(error);
        });
        // No thread will start to set this, so it is set here to let `waitUntilWatching` return at
        // once instead of running into its timeout.
        m_watching = true;
        return;
    }
    m_inotify.emplace(std::move(*inotify));
    m_thread = std::thread([this, roots = std::move(roots)] { run(roots); });
}

FolderWatchSink::~FolderWatchSink()
{
    // Set before the wake, so that the woken thread sees it and leaves rather than waiting again.
    // After the join no delivery can come.
    m_stop = true;
    if (m_inotify)
        m_inotify->wake();
    if (m_thread.joinable())
        m_thread.join();
}

bool FolderWatchSink::waitUntilWatching(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_watchingChanged.wait_for(lock, timeout, [this] { return m_watching; });
}

void FolderWatchSink::markWatching()
{
    {
        std::lock_guard lock(m_mutex);
        m_watching = true;
    }
    m_watchingChanged.notify_all();
}

void FolderWatchSink::run(QStringList roots)
{
    pthread_setname_np(pthread_self(), "folder-watch");
    FolderWatchTree tree(*m_inotify, roots, m_stop);
    tree.watchRoots();
    // Stored before waiters are released, so they find the count of the first watches.
    m_watchCount = tree.watchCount();
    markWatching();
    while (!m_stop.load()) {
        // Asked before each wait, so a limit met while the roots were being watched schedules its
        // reload before the thread first sleeps.
        if (tree.takeLimitReached()) {
            // Watched in part from now on: one full reload, so nothing is shown stale.
            reportLimitOnce();
            note(FolderChange::structure() | FolderChange::contents(), Clock::now());
        }
        const auto wakening = m_inotify->wait(waitMilliseconds(Clock::now()));
        if (m_stop.load())
            return;
        const Clock::time_point now = Clock::now();
        if (wakening == Inotify::Wakening::events) {
            for (const FolderEvent &event : tree.takeEvents())
                note(FolderWatchRules::kinds(event, roots), now);
            m_watchCount = tree.watchCount();
        }
        checkIfDue(now);
    }
}

void FolderWatchSink::note(const FolderChange &kinds, Clock::time_point now)
{
    if (kinds.isEmpty())
        return;
    m_coalescer.note(kinds, now);
    scheduleCheck(now);
}

// A check already due stays where it is, even when events came meanwhile: one that finds the
// folders not yet quiet delivers nothing and sets the next from the newer events.
void FolderWatchSink::scheduleCheck(Clock::time_point now)
{
    if (m_checkAt)
        return;
    if (const auto delay = m_coalescer.checkDelay(now))
        m_checkAt = now + std::chrono::duration_cast<Clock::duration>(*delay);
}

void FolderWatchSink::checkIfDue(Clock::time_point now)
{
    if (!m_checkAt || now < *m_checkAt)
        return;
    // Cleared first, because `scheduleCheck` leaves a set time alone. With a quiet period of 0.5
    // s, events at 0 and 0.3 s and no earlier delivery, the check at 0.5 finds 0.2 s of quiet,
    // delivers nothing and sets the next for 0.8.
    m_checkAt.reset();
    if (const auto change = m_coalescer.deliverable(now))
        m_deliver(*change);
    scheduleCheck(now);
}

int FolderWatchSink::waitMilliseconds(Clock::time_point now) const
{
    if (!m_checkAt)
        return -1;
    const std::chrono::duration<double, std::milli> left = *m_checkAt - now;
    // Rounded up: 0.2 ms left waits 1 ms, where rounding down would give waits of 0 and spin until
    // the check is due.
    return left.count() <= 0 ? 0 : int(std::ceil(left.count()));
}

void FolderWatchSink::reportLimitOnce()
{
    static std::once_flag reported;
    std::call_once(reported, [] {
        qCWarning(lcFolders) << "The system's limit of watched folders is reached"
                                " (/proc/sys/fs/inotify/max_user_watches): some folders are not watched"
                                " for changes.";
    });
}
