#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>

// The upkeep of the recent-file and recent-project lists: plain functions over lists of path
// strings, most recent first. Paths compare exactly, unit by unit: on Linux two spellings of a
// name that Unicode counts as equivalent (composed and decomposed accents) are two files.
namespace RecentItems {

// How many entries a promotion leaves at most.
inline constexpr qsizetype limit = 15;

using Reachability = std::function<bool(const QString &path)>;

// How long the reachability tests of one list may hold up the caller. A test that has not
// answered by then (a dead network mount can block for minutes) counts as reachable: the entry
// stays, and is tested again next time.
inline constexpr std::chrono::milliseconds reachabilityBudget{500};

// The entries that `isReachable` accepts, in their order. The tests run off the calling thread,
// all at once, and the call returns after `budget` at the latest. Without a test every entry
// is kept.
QStringList keepingReachable(const QStringList &paths, const Reachability &isReachable,
                             std::chrono::milliseconds budget = reachabilityBudget);

// `path` in front of the other entries of `list` that differ from it and are reachable, cut to
// `limit` entries. The path is taken as given and not itself tested.
QStringList promoting(const QString &path, const QStringList &list, qsizetype limit,
                      const Reachability &isReachable,
                      std::chrono::milliseconds budget = reachabilityBudget);

// Each entry equal to `oldPath` becomes `newPath`, and each inside it (`oldPath` + "/" …) moves
// along with it; order and length stay.
QStringList moving(const QStringList &list, const QString &oldPath, const QString &newPath);

// Without `deletedPath` and everything inside it; the rest keep their order.
QStringList removing(const QStringList &list, const QString &deletedPath);

// The path of a file URL with "." and ".." segments removed; links are not resolved.
QString standardizedPath(const QUrl &url);

} // namespace RecentItems
