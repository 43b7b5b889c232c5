#include "Core/Folders/FolderWatcher.h"

#include "support/IsolatedTest.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const FolderChange bothChanges = FolderChange::structure() | FolderChange::contents();

// A real tree in the test's folder, watched with short coalescer times so a test takes a second
// or two; the rules are the same as a window's.
class FolderWatcherTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        tree = pathFor(QStringLiteral("tree"));
        ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/a/b")));
        ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/c")));
        write(QStringLiteral("a/b/f.txt"), "one");
    }

    void write(const QString &relative, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile file(tree + u'/' + relative);
        ASSERT_TRUE(file.open(mode));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    bool mkpath(const QString &relative) { return QDir().mkpath(tree + u'/' + relative); }

    // Runs `action` and gathers what is delivered until the watcher has been still for a while;
    // none when nothing came at all.
    std::optional<FolderChange> after(const std::function<void()> &action)
    {
        delivered.clear();
        action();
        if (!QTest::qWaitFor([this] { return !delivered.isEmpty(); }, 30'000))
            return std::nullopt;
        QTest::qWait(300);
        FolderChange change;
        for (const FolderChange &each : std::as_const(delivered))
            change |= each;
        return change;
    }

    bool nothingWithin(int milliseconds)
    {
        delivered.clear();
        QTest::qWait(milliseconds);
        return delivered.isEmpty();
    }

    QString tree;
    QList<FolderChange> delivered;
    FolderWatcher watcher{FolderChangeCoalescer(0.05s, 0.3s, 0.1s), [this](FolderChange change) { delivered << change; }};
};

TEST_F(FolderWatcherTest, FollowsFilesAndFoldersMadeRenamedAndDeleted)
{
    watcher.watch({QUrl::fromLocalFile(tree)});
    ASSERT_TRUE(watcher.waitUntilWatching(30s));
    EXPECT_EQ(watcher.watchCount(), 4) << "tree, a, a/b, c";

    EXPECT_EQ(after([&] { write(QStringLiteral("a/b/new.txt"), "x"); }), bothChanges);
    EXPECT_EQ(after([&] { write(QStringLiteral("a/b/f.txt"), "two", QIODevice::Append); }), FolderChange::contents());

    // Folders made at once, a file in the deepest: each new folder is watched from then on.
    EXPECT_EQ(after([&] {
        ASSERT_TRUE(mkpath(QStringLiteral("n1/n2/n3")));
        write(QStringLiteral("n1/n2/n3/early.txt"), "x");
    }), bothChanges);
    EXPECT_EQ(watcher.watchCount(), 7);
    EXPECT_EQ(after([&] { write(QStringLiteral("n1/n2/n3/late.txt"), "x"); }), bothChanges);

    // A renamed folder is followed under its new name; the old name is forgotten.
    EXPECT_EQ(after([&] { ASSERT_TRUE(QDir(tree).rename(QStringLiteral("c"), QStringLiteral("c2"))); }), bothChanges);
    EXPECT_EQ(after([&] { write(QStringLiteral("c2/inside.txt"), "x"); }), bothChanges);
    EXPECT_EQ(watcher.watchCount(), 7);

    EXPECT_EQ(after([&] { ASSERT_TRUE(QDir(tree + QStringLiteral("/n1")).removeRecursively()); }), bothChanges);
    EXPECT_EQ(watcher.watchCount(), 4);
    EXPECT_EQ(after([&] { ASSERT_TRUE(QFile::remove(tree + QStringLiteral("/a/b/new.txt"))); }), bothChanges);
}

TEST_F(FolderWatcherTest, WatchesRepositoryFoldersAtTheirTopOnly)
{
    ASSERT_TRUE(mkpath(QStringLiteral(".git/objects/ab")));
    watcher.watch({QUrl::fromLocalFile(tree)});
    ASSERT_TRUE(watcher.waitUntilWatching(30s));
    EXPECT_EQ(watcher.watchCount(), 5) << "tree, a, a/b, c, .git";

    EXPECT_EQ(after([&] { write(QStringLiteral(".git/index"), "x"); }), FolderChange::contents());
    EXPECT_EQ(after([&] { ASSERT_TRUE(mkpath(QStringLiteral(".git/refs/heads"))); }), FolderChange::contents());
    EXPECT_EQ(watcher.watchCount(), 5);
    write(QStringLiteral(".git/objects/ab/cdef"), "x");
    EXPECT_TRUE(nothingWithin(400));
    EXPECT_EQ(after([&] { write(QStringLiteral(".env"), "x"); }), bothChanges);
}

TEST_F(FolderWatcherTest, ARootThatGoesAndAnEmptyListEndTheWatching)
{
    const QString second = pathFor(QStringLiteral("second"));
    ASSERT_TRUE(QDir().mkpath(second));
    watcher.watch({QUrl::fromLocalFile(tree), QUrl::fromLocalFile(second + QStringLiteral("/../second/."))});
    ASSERT_TRUE(watcher.waitUntilWatching(30s));
    EXPECT_EQ(watcher.watchedPaths(), (QStringList{tree, second}));
    EXPECT_EQ(watcher.watchCount(), 5);

    // The same folders spelled otherwise leave the watching as it is.
    watcher.watch({QUrl::fromLocalFile(tree + QStringLiteral("/.")), QUrl::fromLocalFile(second)});
    EXPECT_EQ(watcher.watchCount(), 5);

    EXPECT_EQ(after([&] { ASSERT_TRUE(QDir(second).removeRecursively()); }), bothChanges);

    watcher.watch({});
    EXPECT_EQ(watcher.watchCount(), 0);
    write(QStringLiteral("a/unwatched.txt"), "x");
    EXPECT_TRUE(nothingWithin(300));
}

TEST_F(FolderWatcherTest, AChangeHeldBackWhenTheListChangesIsDropped)
{
    // Long enough times that the change is still held back when the list changes.
    FolderWatcher slow(FolderChangeCoalescer(1s, 3s, 1s), [this](FolderChange change) { delivered << change; });
    slow.watch({QUrl::fromLocalFile(tree)});
    ASSERT_TRUE(slow.waitUntilWatching(30s));
    write(QStringLiteral("c/x.txt"), "x");
    QTest::qWait(200);
    slow.watch({QUrl::fromLocalFile(tree + QStringLiteral("/a"))});
    ASSERT_TRUE(slow.waitUntilWatching(30s));
    EXPECT_TRUE(nothingWithin(1500));
}

} // namespace
