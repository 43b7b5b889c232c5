#include "Core/FileAccess/BookmarkStore.h"

#include "Core/Find/PathKey.h"
#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent>

#include <barrier>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

const QString key = QStringLiteral("securityScopedBookmarks");

class BookmarkStoreTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        defaults = std::make_unique<UserDefaults>(QStringLiteral("com.halvenor.bookmark-test"));
    }
    void TearDown() override
    {
        defaults.reset();
        IsolatedTest::TearDown();
    }

    // A file under the test's root, made with some text; its canonical path.
    QString makeFile(const QString &name)
    {
        const QString path = pathFor(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text");
        return PathKey::canonicalPath(path);
    }
    QStringList storedPaths() const
    {
        const auto stored = defaults->dictionaryForKey(key);
        return stored ? QStringList(stored->keys()) : QStringList();
    }
    static QUrl url(const QString &path) { return QUrl::fromLocalFile(path); }

    std::unique_ptr<UserDefaults> defaults;
};

TEST_F(BookmarkStoreTest, OnlyADictionaryOfDataIsLoaded)
{
    const QVariantMap valid{{"/var/folders/x", QByteArray("a")}, {"/home/me/b", QByteArray("b")}};
    QVariantMap oneString = valid;
    oneString.insert("/home/me/c", QStringLiteral("not data"));
    const struct {
        const char *what;
        QVariant stored;
        bool loads;
    } rows[] = {
        {"data only", valid, true},
        {"one value that is not data", oneString, false},
        {"a list", QVariantList{QByteArray("a")}, false},
        {"data alone", QByteArray("a"), false},
    };
    for (const auto &row : rows) {
        defaults->set(row.stored, key);
        const BookmarkStore store(*defaults, key);
        EXPECT_EQ(store.isReachable("/var/folders/x"), row.loads) << row.what;
        // Another spelling of a kept location shares its entry.
        EXPECT_EQ(store.isReachable("/private/var/folders/x"), row.loads) << row.what;
        EXPECT_EQ(store.isReachable("/home/me/./b"), row.loads) << row.what;
    }
}

TEST_F(BookmarkStoreTest, ALocationIsReachableThroughTheStoreOrOnDisk)
{
    BookmarkStore store(*defaults, key);
    const QString kept = makeFile("kept.txt");
    const QString unkept = makeFile("unkept.txt");
    store.remember(url(kept));
    QFile::remove(kept);
    EXPECT_TRUE(store.isReachable(kept)) << "the file system is not asked";
    EXPECT_TRUE(store.isReachable(unkept));
    QFile::remove(unkept);
    EXPECT_FALSE(store.isReachable(unkept));
    EXPECT_FALSE(store.isReachable(pathFor("never.txt")));
}

TEST_F(BookmarkStoreTest, RememberKeepsOneEntryPerCanonicalPathAndPersistsIt)
{
    BookmarkStore store(*defaults, key);
    const QString file = makeFile("folder/notes.txt");
    ASSERT_TRUE(QFile::link(pathFor("folder"), pathFor("linked")));

    store.remember(url(pathFor("linked/notes.txt")));
    store.remember(url(pathFor("folder/../folder/notes.txt")));
    store.remember(url(QDir(pathFor("folder")).canonicalPath()));
    EXPECT_EQ(storedPaths(), QStringList({PathKey::canonicalPath(pathFor("folder")), file}));

    // Nothing there, or no file at all: nothing can be bookmarked and nothing changes.
    store.remember(url(pathFor("missing.txt")));
    store.remember(QUrl("https://example.com/notes.txt"));
    EXPECT_EQ(storedPaths().size(), 2);

    // A later store reads them back.
    const BookmarkStore later(*defaults, key);
    QFile::remove(file);
    EXPECT_TRUE(later.isReachable(pathFor("linked/notes.txt")));
}

// Within a batch the table is written once, as the last batch ends, and holds every location
// kept meanwhile; nested batches write with the outer one.
TEST_F(BookmarkStoreTest, ABatchWritesTheTableOnceItEnds)
{
    BookmarkStore store(*defaults, key);
    const QString first = makeFile("a.txt");
    const QString second = makeFile("b.txt");
    {
        const BookmarkStore::Batch outer(store);
        store.remember(url(first));
        {
            const BookmarkStore::Batch inner(store);
            store.remember(url(second));
        }
        EXPECT_TRUE(storedPaths().isEmpty()) << "nothing written while a batch lasts";
        EXPECT_TRUE(store.isReachable(second)) << "the store itself knows at once";
    }
    EXPECT_EQ(storedPaths(), QStringList({first, second}));
    {
        const BookmarkStore::Batch idle(store);
    }
    EXPECT_EQ(storedPaths(), QStringList({first, second})) << "a batch that kept nothing writes nothing new";
}

TEST_F(BookmarkStoreTest, ResolvingGivesTheCallersURLForALocationStillInPlace)
{
    BookmarkStore store(*defaults, key);
    const QString file = makeFile("a.txt");
    ASSERT_TRUE(QFile::link(file, pathFor("link.txt")));

    const QUrl never = url(makeFile("b.txt"));
    EXPECT_EQ(store.resolving(never), never);
    QFile::remove(never.toLocalFile());
    EXPECT_FALSE(store.isReachable(never.toLocalFile())) << "resolving it started no access";

    store.remember(url(file));
    EXPECT_EQ(store.resolving(url(pathFor("link.txt"))), url(pathFor("link.txt")));
    EXPECT_EQ(store.resolving(url(file)), url(file));

    // Access started once lasts the launch: no second resolution, which would now fail.
    QFile::remove(file);
    EXPECT_EQ(store.resolving(url(file)), url(file));
    EXPECT_EQ(storedPaths(), QStringList({file}));
    store.forget(file);
    EXPECT_TRUE(storedPaths().isEmpty());
    EXPECT_TRUE(store.isReachable(file)) << "forgetting leaves started access in place";
}

TEST_F(BookmarkStoreTest, ABookmarkWithNothingLeftAtItsPathIsForgotten)
{
    // Linux keeps no file reference that survives a move: a moved file is not followed.
    for (const bool moved : {false, true}) {
        BookmarkStore store(*defaults, key);
        const QString file = makeFile("gone.txt");
        store.remember(url(file));
        if (moved)
            ASSERT_TRUE(QFile::rename(file, pathFor("renamed.txt")));
        else
            QFile::remove(file);
        EXPECT_EQ(store.resolving(url(file)), url(file)) << moved;
        EXPECT_TRUE(storedPaths().isEmpty()) << moved;
        EXPECT_FALSE(store.isReachable(file)) << moved;
        QFile::remove(pathFor("renamed.txt"));
    }
}

TEST_F(BookmarkStoreTest, AStaleBookmarkIsMadeAfresh)
{
    BookmarkStore store(*defaults, key);
    const QString file = makeFile("replaced.txt");
    store.remember(url(file));
    const QByteArray before = defaults->dictionaryForKey(key)->value(file).toByteArray();
    // Another item in its place, written aside and moved there as editors save.
    makeFile("replacement.txt");
    ASSERT_EQ(::rename(QFile::encodeName(pathFor("replacement.txt")).constData(), QFile::encodeName(file).constData()), 0);

    EXPECT_EQ(store.resolving(url(file)), url(file));
    const QByteArray after = defaults->dictionaryForKey(key)->value(file).toByteArray();
    EXPECT_FALSE(after.isEmpty());
    EXPECT_NE(after, before);
}

TEST_F(BookmarkStoreTest, RetainOnlyKeepsTheGivenLocationsAndAlwaysWrites)
{
    defaults->set(QStringLiteral("not a table"), key);
    BookmarkStore store(*defaults, key);
    store.retainOnly({});
    EXPECT_EQ(defaults->dictionaryForKey(key), QVariantMap()) << "written even with nothing dropped";

    const QString first = makeFile("one.txt"), second = makeFile("two.txt"), third = makeFile("three.txt");
    for (const QString &path : {first, second, third})
        store.remember(url(path));
    store.resolving(url(third));

    store.retainOnly({pathFor("./one.txt"), pathFor("elsewhere.txt")});
    EXPECT_EQ(storedPaths(), QStringList({first}));
    store.retainOnly({});
    EXPECT_TRUE(storedPaths().isEmpty());
    QFile::remove(third);
    EXPECT_TRUE(store.isReachable(third)) << "started access stays";
    QFile::remove(second);
    EXPECT_FALSE(store.isReachable(second));
}

// The shared store keeps the shared settings: when they go (the next test's settings are
// another folder's), it goes with them, and the next one reads and writes the settings there.
TEST_F(BookmarkStoreTest, TheSharedStoreGoesWithTheSharedSettings)
{
    const QString kept = makeFile(QStringLiteral("kept.txt"));
    BookmarkStore::shared().remember(url(kept));
    QFile::remove(kept);
    ASSERT_TRUE(BookmarkStore::shared().isReachable(kept));

    TestEnvironment::redirectUserFolders(pathFor(QStringLiteral("next")));
    UserDefaults::resetForTesting();
    EXPECT_FALSE(BookmarkStore::shared().isReachable(kept));
    const QString later = makeFile(QStringLiteral("later.txt"));
    BookmarkStore::shared().remember(url(later));
    const auto stored = UserDefaults::standard().dictionaryForKey(key);
    EXPECT_TRUE(stored && stored->contains(later));
}

TEST_F(BookmarkStoreTest, AnyThreadMayUseIt)
{
    BookmarkStore store(*defaults, key);
    QStringList files;
    for (int i = 0; i < 64; ++i)
        files.append(makeFile(QStringLiteral("many/%1.txt").arg(i)));
    QtConcurrent::blockingMap(files, [&store](const QString &path) {
        store.remember(url(path));
        EXPECT_EQ(store.resolving(url(path)), url(path));
        EXPECT_TRUE(store.isReachable(path));
    });
    store.retainOnly(files);
    EXPECT_EQ(storedPaths().size(), files.size());
}

// Each remember writes the whole table; a table copied earlier but written later would take
// back the locations remembered in between, and a later launch would no longer reach them.
TEST_F(BookmarkStoreTest, LocationsRememberedAtOnceOnManyThreadsAreAllKept)
{
    constexpr int threadCount = 8;
    constexpr int rounds = 240;
    QStringList files;
    for (int i = 0; i < threadCount * rounds; ++i)
        files.append(makeFile(QStringLiteral("concurrent/%1.txt").arg(i)));
    int firstShortRound = -1;
    {
        BookmarkStore store(*defaults, key);
        // Rounds in which every thread remembers one location at the same moment, so that their
        // writes cross; between rounds the table written must hold every location so far.
        std::barrier rendezvous(threadCount + 1);
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([&, t] {
                for (int round = 0; round < rounds; ++round) {
                    rendezvous.arrive_and_wait();
                    store.remember(url(files[round * threadCount + t]));
                    rendezvous.arrive_and_wait();
                }
            });
        for (int round = 0; round < rounds; ++round) {
            rendezvous.arrive_and_wait();
            rendezvous.arrive_and_wait();
            if (firstShortRound < 0 && storedPaths().size() != (round + 1) * threadCount)
                firstShortRound = round;
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    EXPECT_EQ(firstShortRound, -1) << "a location remembered in that round was written over";
    // Nothing is left on disk: only a kept bookmark makes a location reachable now.
    ASSERT_TRUE(QDir(pathFor(QStringLiteral("concurrent"))).removeRecursively());

    const BookmarkStore fresh(*defaults, key);
    QStringList lost;
    for (const QString &file : std::as_const(files))
        if (!fresh.isReachable(file))
            lost.append(file);
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " of " << files.size() << " lost, the first "
                                << lost.value(0).toStdString();
}

} // namespace
