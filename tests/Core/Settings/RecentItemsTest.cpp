/*
 * Checks how a list of recent paths changes when a path is promoted, moved or removed, how paths
 * are compared and standardized, and how unreachable entries are dropped. Apart from the last
 * test, the list functions are called on short literal lists with a reachability test that looks
 * only at the path's text, so no files are needed. The last test uses a second thread and shared
 * flags to show that a reachability test which hangs does not block the caller.
 */
#include "Core/Settings/RecentItems.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

QStringList paths(const char *spaceSeparated)
{
    // Skipping empty parts turns "" into an empty list; otherwise it would be a list holding one
    // empty path.
    return QString::fromLatin1(spaceSeparated).split(' ', Qt::SkipEmptyParts);
}

// Reachable unless the path names a "gone" file.
bool reachable(const QString &path)
{
    return !path.contains(QLatin1String("gone"));
}

TEST(RecentItemsTest, Promotion)
{
    const struct {
        const char *path;
        const char *list;
        // The limit includes the promoted path: with 2, /x goes into /a /b /c as /x /a, and with 0
        // nothing is left.
        qsizetype limit;
        const char *expected;
    } rows[] = {
        {"/a", "", 15, "/a"},
        {"/c", "/a /b /c /d", 15, "/c /a /b /d"},
        {"/a", "/a /gone1 /b /gone2", 15, "/a /b"},
        {"/gone", "/a", 15, "/gone /a"}, // the promoted path itself is not tested
        {"/x", "/a /b /a", 15, "/x /a /b /a"},
        {"/x", "/a /b /c", 0, ""},
        {"/x", "/a /b /c", 2, "/x /a"},
        {"/p", "/1 /2 /3 /4 /5 /6 /7 /8 /9 /10 /11 /12 /13 /14 /15", 15,
         "/p /1 /2 /3 /4 /5 /6 /7 /8 /9 /10 /11 /12 /13 /14"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(RecentItems::promoting(QString::fromLatin1(row.path), paths(row.list), row.limit,
                                         reachable),
                  paths(row.expected))
            << row.path << " into " << row.list;
}

TEST(RecentItemsTest, MovesAndDeletionsRewriteExactAndNestedEntries)
{
    // /a/bc/y.txt begins with the text /a/b but lies outside that folder, so a bare prefix
    // comparison would rewrite it. /a/c is listed already, and moving onto it leaves both entries.
    const QStringList list = paths("/a/b /a/b/x.txt /a/bc/y.txt /a/c /q");
    EXPECT_EQ(RecentItems::moving(list, "/a/b", "/a/c"),
              paths("/a/c /a/c/x.txt /a/bc/y.txt /a/c /q"));
    EXPECT_EQ(RecentItems::removing(list, "/a/b"), paths("/a/bc/y.txt /a/c /q"));
    EXPECT_EQ(RecentItems::removing(list, "/nothing"), list);
}

TEST(RecentItemsTest, PathsCompareExactly)
{
    // Both spellings show the same letter, once as a single code point and once as e followed by a
    // combining accent. They count as different paths.
    const QString composed = QStringLiteral("/m/caf\u00e9");
    const QString decomposed = QStringLiteral("/m/cafe\u0301");
    const QStringList list{composed, decomposed + "/n.txt"};
    EXPECT_EQ(RecentItems::moving(list, composed, "/m/x"),
              QStringList({"/m/x", decomposed + "/n.txt"}));
    EXPECT_EQ(RecentItems::removing(list, decomposed), QStringList{composed});
    EXPECT_EQ(RecentItems::promoting(composed, {decomposed}, 15, reachable),
              QStringList({composed, decomposed}));
}

TEST(RecentItemsTest, StandardizedPathDropsDotSegmentsOnly)
{
    const std::pair<const char *, const char *> rows[] = {
        {"/a/./b", "/a/b"}, {"/a/x/../b", "/a/b"}, {"/a/b/", "/a/b"}, {"/a/b", "/a/b"}};
    for (const auto &[given, expected] : rows)
        EXPECT_EQ(RecentItems::standardizedPath(QUrl::fromLocalFile(given)),
                  QLatin1String(expected));
}

TEST(RecentItemsTest, AnUnansweredReachabilityTestDoesNotHoldUpTheCaller)
{
    // Shared, since the stuck test outlives this function.
    const auto release = std::make_shared<std::atomic_bool>(false);
    const auto hangsOnMount = [release](const QString &path) {
        if (!path.startsWith(QLatin1String("/mnt/dead")))
            return reachable(path);
        while (!*release)
            std::this_thread::sleep_for(5ms);
        return false;
    };
    // Lets the stuck test go after a minute, so that a call that waits for it fails below
    // rather than hangs.
    const auto letGoByWatchdog = std::make_shared<std::atomic_bool>(false);
    std::thread watchdog([release, letGoByWatchdog] {
        // The loop ends early once the test sets release. The outcome is stored before release is
        // raised here, since afterwards it would read false in both cases.
        for (int waited = 0; waited < 60'000 && !*release; waited += 5)
            std::this_thread::sleep_for(5ms);
        *letGoByWatchdog = !*release;
        *release = true;
    });
    // Long enough for the tests that answer to come in on a busy machine.
    const QStringList kept = RecentItems::keepingReachable(
        paths("/a /mnt/dead/x /gone /b"), hangsOnMount, 2s);
    // These checks must not return early: destroying a thread that is still joinable ends the
    // program.
    EXPECT_FALSE(*letGoByWatchdog) << "the call waited for the stuck test";
    // Unanswered counts as reachable: the entry stays until an answer says otherwise.
    EXPECT_EQ(kept, paths("/a /mnt/dead/x /b"));
    *release = true;
    watchdog.join();
}

} // namespace
