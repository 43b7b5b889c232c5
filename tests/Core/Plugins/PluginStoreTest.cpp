/*
 * Checks a plug-in's store of strings: the limits on keys, values and totals, when changes reach
 * the disk, what its JSON file looks like, and who may use which file. set() takes the value first
 * and the key second, and answers nothing on success or the text of a refusal. A change shows at
 * once in values() and totalBytes() but is written later, so tests call waitForWrites() or let the
 * store be destroyed before they read the file. The fixture swaps in file calls that count data
 * syncs, which tells one write from several.
 */
#include "Core/Plugins/PluginStore.h"
#include "Platform/AtomicFile.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "support/ValuePrinting.h"

#include <gtest/gtest.h>

#include <atomic>

#include <sys/stat.h>

namespace {

// Shared by all tests in the process, so SetUp starts it again at zero. Atomic, so the count holds
// whichever thread does the sync.
std::atomic<int> storeFileSyncs = 0;

int countingDataSync(int fd)
{
    ++storeFileSyncs;
    return ::fdatasync(fd);
}

class PluginStoreTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        storeFileSyncs = 0;
        AtomicFile::replaceStandardIo(&m_io);
    }
    void TearDown() override
    {
        // AtomicFile was handed the address of a member, so the hook has to go before the fixture
        // does. Stores that are locals of a test body are destroyed before this runs, and their
        // last writes are still counted.
        AtomicFile::replaceStandardIo(nullptr);
        IsolatedTest::TearDown();
    }

    QString folder() const { return pathFor(u"PluginData"_qs); }
    // A missing or malformed file comes out as an empty object rather than an error, so comparing
    // with the expected object also catches a failed write.
    QJsonObject fileObject(const QString &path) const { return QJsonDocument::fromJson(readTestFile(path)).object(); }

private:
    AtomicFile::Io m_io{.write = ::write, .fdatasync = countingDataSync, .fsync = ::fsync};
};

TEST_F(PluginStoreTest, keysAndValuesAreBoundedInUtf8Bytes)
{
    PluginStore store(u"a"_qs, folder());
    const QString tooLong = u"A key must be between 1 and 256 bytes."_qs;
    EXPECT_EQ(store.set(u"v"_qs, QString()), tooLong);
    EXPECT_EQ(store.set(u"v"_qs, QString(256, u'k')), std::nullopt);
    EXPECT_EQ(store.set(u"v"_qs, QString(257, u'k')), tooLong);
    // Bytes count, not characters: 129 times é is 258 bytes in UTF-8, over the limit although the
    // string is shorter than the 256 letters accepted above.
    EXPECT_EQ(store.set(u"v"_qs, QString(129, u'é')), tooLong);
    EXPECT_EQ(store.set(QString(PluginStore::largestValue, u'v'), u"big"_qs), std::nullopt);
    EXPECT_EQ(store.set(QString(PluginStore::largestValue + 1, u'v'), u"bigger"_qs),
              u"That value is larger than the 256 KB a single one may be."_qs);
    EXPECT_EQ(store.values().size(), 2);
    // Keys count towards the total as well as values: 256 + 1 for the first entry, 3 for "big"
    // plus its value for the second. The refused calls added nothing.
    EXPECT_EQ(store.totalBytes(), 256 + 1 + 3 + PluginStore::largestValue);
}

TEST_F(PluginStoreTest, theTwoThousandFirstKeyAndTheFourMegabyteTotalAreRefused)
{
    PluginStore store(u"a"_qs, folder());
    for (int key = 0; key < PluginStore::mostKeys; ++key)
        ASSERT_EQ(store.set(u"v"_qs, QString::number(key)), std::nullopt);
    // At the key limit an existing key can still be given a new value; only a key that would be
    // number 2001 is turned away.
    EXPECT_EQ(store.set(u"w"_qs, u"0"_qs), std::nullopt) << "replacing a value";
    EXPECT_EQ(store.set(u"v"_qs, u"new"_qs), u"This plugin already keeps 2000 values."_qs);
    for (int key = 0; key < PluginStore::mostKeys; ++key)
        store.remove(QString::number(key));
    EXPECT_EQ(store.totalBytes(), 0);

    // Fifteen values of 256 KiB with 3-byte keys, and one that brings the total to the limit.
    const QString full(PluginStore::largestValue, u'x');
    for (int key = 100; key < 115; ++key)
        ASSERT_EQ(store.set(full, QString::number(key)), std::nullopt);
    // The 3 is the length of the key "115". Fifteen entries take 15 × (262,144 + 3) = 3,932,205
    // bytes, which leaves 262,096 of 4,194,304 for the last value. That is below the limit for a
    // single value, so one byte more can only fail on the total.
    const qint64 room = PluginStore::largestTotal - store.totalBytes() - 3;
    EXPECT_EQ(store.set(QString(room + 1, u'x'), u"115"_qs), u"This plugin's store is full at 4096 KB."_qs);
    EXPECT_EQ(store.set(QString(room, u'x'), u"115"_qs), std::nullopt);
    EXPECT_EQ(store.totalBytes(), PluginStore::largestTotal);
    EXPECT_EQ(store.set(u"y"_qs, u"z"_qs), u"This plugin's store is full at 4096 KB."_qs);
}

TEST_F(PluginStoreTest, tenChangesMakeOneWriteAfterTheLast)
{
    PluginStore store(u"com.example.ten"_qs, folder());
    for (int change = 0; change < 10; ++change)
        store.set(QString::number(change), u"key%1"_qs.arg(change));
    store.remove(u"absent"_qs);
    // Nothing has been written yet because the event loop has not run since the first change; the
    // wait below is what lets the delayed write happen.
    EXPECT_FALSE(QFile::exists(store.filePath()));
    ASSERT_TRUE(QTest::qWaitFor([&store] { return QFile::exists(store.filePath()); }, 30'000));
    store.waitForWrites();
    EXPECT_EQ(storeFileSyncs, 1);
    EXPECT_EQ(fileObject(store.filePath()).size(), 10);
    EXPECT_EQ(readTestFile(store.filePath()).count('\n'), 0) << "compact JSON";
    EXPECT_EQ(QFile::permissions(store.filePath()) & (QFile::ReadGroup | QFile::ReadOther), 0);

    // key9 already holds "9", so neither this call nor the removal changes the table, and the sync
    // count must stay where it was.
    store.set(u"9"_qs, u"key9"_qs);
    store.remove(u"absent"_qs);
    store.waitForWrites();
    EXPECT_EQ(storeFileSyncs, 1) << "an unchanged value and an absent key write nothing";
}

TEST_F(PluginStoreTest, waitForWritesReturnsWithTheChangeOnDisk)
{
    {
        PluginStore store(u"com.example.wait"_qs, folder());
        store.set(u"value"_qs, u"key"_qs);
        store.waitForWrites();
        EXPECT_EQ(fileObject(store.filePath()), QJsonObject({{u"key"_qs, u"value"_qs}}));
        // No wait follows this change on purpose: the closing brace destroys the store, and the
        // reopened one finds the new value only if the destructor finished the write.
        store.set(u"second"_qs, u"key"_qs);
    }
    PluginStore reopened(u"com.example.wait"_qs, folder());
    EXPECT_EQ(reopened.values().value(u"key"_qs), u"second"_qs) << "the store's end waits for its write";
}

TEST_F(PluginStoreTest, everyStringReadsBackAsItWasWritten)
{
    // Covers what JSON must escape, an embedded NUL, characters outside the basic plane, and lone
    // surrogates, which UTF-8 cannot carry as they are. Each string serves as value and key,
    // except the empty one: an empty key is refused, so it is stored under "empty".
    const QString strings[] = {
        u"quote \" and backslash \\ and slash /"_qs,
        u"line\nfeed, tab\t, return\r, bell\a, nul"_qs + QChar(0) + u"end"_qs,
        u"é, ñ, 中文, \U0001F600, \u2028"_qs,
        u"lone "_qs + QChar(0xD800) + u" high and "_qs + QChar(0xDC00) + u" low"_qs,
        QString(),
    };
    {
        PluginStore store(u"round"_qs, folder());
        for (const QString &string : strings)
            ASSERT_EQ(store.set(string, string.isEmpty() ? u"empty"_qs : string), std::nullopt);
        store.waitForWrites();
    }
    const PluginStore reopened(u"round"_qs, folder());
    EXPECT_EQ(reopened.values().size(), 5);
    for (const QString &string : strings)
        EXPECT_EQ(reopened.values().value(string.isEmpty() ? u"empty"_qs : string), string);
}

TEST_F(PluginStoreTest, filesThatAreNoTableOfStringsGiveAnEmptyStore)
{
    // In order: a cut-off object, an array, a number as value, one good entry beside a null, an
    // empty file, and bytes that are no JSON. A single value that is not a string empties the
    // whole table; the good entry is not rescued.
    const QByteArray contents[] = {"{\"a\": \"b\"", "[\"a\"]", "{\"a\": 1}", "{\"a\": \"b\", \"c\": null}", "", "\xEF\xBB"};
    for (const QByteArray &bytes : contents) {
        const QString path = writeTestFile(folder() + u"/bad.json"_qs, bytes);
        PluginStore store(u"bad"_qs, folder());
        EXPECT_TRUE(store.values().isEmpty()) << bytes.constData();
        EXPECT_EQ(readTestFile(path), bytes) << "left alone until the next change";
        store.set(u"b"_qs, u"a"_qs);
        store.waitForWrites();
        EXPECT_EQ(fileObject(path), QJsonObject({{u"a"_qs, u"b"_qs}}));
    }
    QFile::remove(folder() + u"/bad.json"_qs);
    // Opening a FIFO for reading normally blocks until a writer turns up, and none does here, so a
    // store that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder() + u"/bad.json"_qs).constData(), 0600), 0);
    PluginStore fifo(u"bad"_qs, folder());
    EXPECT_TRUE(fifo.values().isEmpty());
}

TEST_F(PluginStoreTest, theStemKeepsLettersMarksNumbersDashesAndDots)
{
    EXPECT_EQ(PluginStore::stem(u"com.example/tool name"_qs), u"com.example_tool_name"_qs);
    EXPECT_EQ(PluginStore::stem(u"café-2.0ⅻ\u0301"_qs), u"café-2.0ⅻ\u0301"_qs);
    // Works by code point, not UTF-16 unit: the emoji is a surrogate pair yet becomes one
    // underscore, while U+10400 is a letter beyond the basic plane and stays.
    EXPECT_EQ(PluginStore::stem(u"a\U0001F600b\U00010400"_qs), u"a_b\U00010400"_qs);
    EXPECT_EQ(PluginStore::stem(QString(200, u'a')), QString(120, u'a'));
    // The cut at 120 counts code points too: 119 letters and one surrogate pair fit, though they
    // are 121 UTF-16 units, and only the x is lost. Cutting by unit would split the pair.
    EXPECT_EQ(PluginStore::stem(QString(119, u'a') + u"\U00010400x"_qs), QString(119, u'a') + u"\U00010400"_qs);
    EXPECT_EQ(PluginStore::stem(QString()), u"plugin"_qs);
    PluginStore store(u"a/b"_qs, folder());
    EXPECT_EQ(store.filePath(), folder() + u"/a_b.json"_qs);
    EXPECT_EQ(PluginStore::defaultDirectory(), home() + u"/.local/share/Halvenor/PluginData"_qs);
}

TEST_F(PluginStoreTest, everyUserOfAPluginSharesOneStore)
{
    std::shared_ptr<PluginStore> first = PluginStore::shared(u"com.example.shared"_qs, folder());
    std::shared_ptr<PluginStore> second = PluginStore::shared(u"com.example.shared"_qs, folder());
    EXPECT_EQ(first, second);
    first->set(u"1"_qs, u"from first"_qs);
    second->set(u"2"_qs, u"from second"_qs);
    const QString path = first->filePath();
    // The file is read without a waitForWrites(), so giving up the last pointer must itself finish
    // the write. Each pointer made one change, and both have to be in the file.
    first.reset();
    second.reset();
    const QJsonObject written = fileObject(path);
    EXPECT_EQ(written, QJsonObject({{u"from first"_qs, u"1"_qs}, {u"from second"_qs, u"2"_qs}}));
    EXPECT_NE(PluginStore::shared(u"com.example.shared"_qs, folder()).get(), nullptr);
}

TEST_F(PluginStoreTest, aPluginWhoseStemIsTakenGetsNoStore)
{
    writeTestFile(folder() + u"/a_b.json"_qs, R"({"secret": "of a/b"})");
    // "a/b" and "a b" both have the stem a_b and so the same file. The first to ask owns it, and
    // owner stays in scope so that the name is still taken when the second asks.
    const std::shared_ptr<PluginStore> owner = PluginStore::shared(u"a/b"_qs, folder());
    const std::shared_ptr<PluginStore> other = PluginStore::shared(u"a b"_qs, folder());
    ASSERT_NE(owner, other);
    const QString refusal = u"Another plugin (“a/b”) already keeps its data under this name."_qs;
    EXPECT_EQ(other->refusal(), refusal);
    EXPECT_TRUE(other->values().isEmpty());
    EXPECT_EQ(other->set(u"x"_qs, u"secret"_qs), refusal);
    // remove() has no answer to carry the refusal, so the proof is in the file: the owner's entry
    // must still be there after the wait.
    other->remove(u"secret"_qs);
    other->waitForWrites();
    EXPECT_EQ(owner->values().value(u"secret"_qs), u"of a/b"_qs);
    EXPECT_EQ(fileObject(owner->filePath()), QJsonObject({{u"secret"_qs, u"of a/b"_qs}}));
    EXPECT_EQ(owner->refusal(), std::nullopt);
}

} // namespace
