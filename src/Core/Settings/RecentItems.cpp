/*
 * Works on lists of recent paths as plain values: each list function returns a new list and leaves
 * its argument unchanged. Reachability is judged by a function the caller supplies, run on worker
 * threads while the caller waits up to a time budget. Promotion builds on that test, whereas
 * moving and removing compare text alone and so need paths spelled alike, as `standardizedPath`
 * makes them.
 */
#include "Core/Settings/RecentItems.h"

#include <QDir>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Tests stuck on an unresponsive mount keep their threads; a pool of its own keeps them from
// starving the application's global pool, and its bound keeps them from piling up.
QThreadPool &reachabilityPool()
{
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(8);
        return created;
    }();
    return *pool;
}

// Shared by the waiting caller and its queued tests, so a test that ends after the deadline still
// writes to live memory.
struct Answers {
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<char> reachable; // 1 reachable, 0 not, -1 no answer yet
    qsizetype pending = 0;
};

} // namespace

namespace RecentItems {

QStringList keepingReachable(const QStringList &paths, const Reachability &isReachable,
                             std::chrono::milliseconds budget)
{
    if (paths.isEmpty() || !isReachable)
        return paths;
    auto answers = std::make_shared<Answers>();
    answers->reachable.assign(static_cast<size_t>(paths.size()), -1);
    answers->pending = paths.size();
    // One deadline covers the whole list: with a 500 ms budget, twenty stuck paths cost one wait
    // of about 500 ms, not twenty.
    const auto deadline = std::chrono::steady_clock::now() + budget;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        reachabilityPool().start([answers, isReachable, path = paths.at(i), i] {
            const bool reachable = isReachable(path);
            std::lock_guard lock(answers->mutex);
            answers->reachable[static_cast<size_t>(i)] = reachable ? 1 : 0;
            if (--answers->pending == 0)
                answers->answered.notify_all();
        });
    }
    std::vector<char> reachable;
    {
        std::unique_lock lock(answers->mutex);
        answers->answered.wait_until(lock, deadline, [&] { return answers->pending == 0; });
        // Copied under the lock because late tests may still write to the original.
        reachable = answers->reachable;
    }
    QStringList kept;
    // Only a definite 0 drops a path; answers of 1, 0, -1 keep the first and third.
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (reachable[static_cast<size_t>(i)] != 0)
            kept.append(paths.at(i));
    return kept;
}

QStringList promoting(const QString &path, const QStringList &list, qsizetype limit,
                      const Reachability &isReachable, std::chrono::milliseconds budget)
{
    QStringList others;
    for (const QString &entry : list)
        if (entry != path)
            others.append(entry);
    QStringList promoted{path};
    promoted.append(keepingReachable(others, isReachable, budget));
    // Cut after the test, so unreachable entries take no places. `mid` would return everything for
    // a negative length, hence the clamp to 0.
    return promoted.mid(0, std::max<qsizetype>(limit, 0));
}

QStringList moving(const QStringList &list, const QString &oldPath, const QString &newPath)
{
    // The slash keeps siblings apart: `/a/b` matches `/a/b/c` but not `/a/bc`.
    const QString inside = oldPath + QLatin1Char('/');
    QStringList moved;
    moved.reserve(list.size());
    for (const QString &entry : list) {
        if (entry == oldPath)
            moved.append(newPath);
        else if (entry.startsWith(inside))
            moved.append(newPath + entry.mid(oldPath.size()));
        else
            moved.append(entry);
    }
    return moved;
}

QStringList removing(const QStringList &list, const QString &deletedPath)
{
    const QString inside = deletedPath + QLatin1Char('/');
    QStringList kept;
    for (const QString &entry : list)
        if (entry != deletedPath && !entry.startsWith(inside))
            kept.append(entry);
    return kept;
}

QString standardizedPath(const QUrl &url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

} // namespace RecentItems
