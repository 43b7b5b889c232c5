/*
 * Exercises the settings store against real files below the fixture's home folder. A set changes
 * memory at once and stays pending until synchronize, a background or timed write, flushAll or the
 * application's quit puts it in the domain's JSON file; a second UserDefaults made on the same
 * domain then shows what the disk holds. Several tests hold the folder's .lock file from outside,
 * or make the file or folder unusable, and check that values stay readable and pending changes
 * land later. One test starts this executable twice more, as two processes writing the same
 * domain.
 */
#include "Platform/UserDefaults.h"

#include "Platform/UserDefaultsLock.h"

#include "support/FileSizeLimit.h"
#include "support/IsolatedTest.h"
#include "support/SmallFileSystem.h"
#include "support/WarningCounter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The domain behind UserDefaults::standard(), as the first test checks, so fileOf(standardDomain)
// is the file that instance writes.
const QString standardDomain = QStringLiteral("com.halvenor.editor");
const QString suiteDomain = QStringLiteral("com.halvenor.detached-window");

// Used by the writer processes and by the test that checks their file, so both sides go over the
// same keys, 0 to 399.
constexpr int keysPerWriter = 400;
constexpr const char *writerConfigVariable = "HALVENOR_SETTINGS_WRITER_CONFIG";
constexpr const char *writerNameVariable = "HALVENOR_SETTINGS_WRITER_NAME";

// Type and value, nested: QVariant's own == calls 1 and 1.0 equal.
std::string describe(const QVariant &value)
{
    QString text;
    // QDebug prints the type's name beside the value, for values inside lists and maps too, so an
    // integer 1 and a double 1 give different text.
    QDebug(&text) << value;
    return text.toStdString();
}

class UserDefaultsTest : public IsolatedTest {
protected:
    QString folder() const { return home() + QStringLiteral("/.config/halvenor"); }
    QString fileOf(const QString &domain) const
    {
        return folder() + QLatin1Char('/') + domain + QStringLiteral(".json");
    }

    // Makes the parent folder first, since tests plant files before the store has created
    // anything. A failed ASSERT_TRUE in here leaves this helper alone: the test is marked as
    // failed, but its body runs on.
    void writeFile(const QString &path, const QByteArray &text) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // A file that is missing or cannot be opened gives an empty array, just as an empty file does;
    // where the difference matters, the tests ask QFileInfo::exists.
    QByteArray readFile(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(UserDefaultsTest, SharedInstancesAreOnePerDomainInTheConfigFolder)
{
    // Addresses are compared, not contents: two objects for one domain could hold equal values and
    // still keep separate pending changes.
    EXPECT_EQ(&UserDefaults::standard(), &UserDefaults::suite(standardDomain));
    EXPECT_EQ(&UserDefaults::suite(suiteDomain), &UserDefaults::suite(suiteDomain));
    EXPECT_NE(&UserDefaults::standard(), &UserDefaults::suite(suiteDomain));
    EXPECT_EQ(UserDefaults::standard().filePath(), fileOf(standardDomain));
    EXPECT_EQ(UserDefaults::suite(suiteDomain).filePath(), fileOf(suiteDomain));
}

TEST_F(UserDefaultsTest, EveryTypeRoundTripsThroughTheFile)
{
    QByteArray allBytes;
    for (int byte = 0; byte < 256; ++byte)
        allBytes.append(static_cast<char>(byte));
    // The last three digits are milliseconds, so a date format that stopped at seconds would fail
    // the comparison.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1797449400123, Qt::UTC);
    const QVariantMap nested{{QStringLiteral("at"), when}};
    // Written as it stands, the $data entry would read back as tagged bytes, AAE= being base64 for
    // 00 01. It must return as a map holding a string, and $$dollar must keep both of its signs,
    // so keys that start with a dollar have to be escaped on the way out and restored on the way
    // in, at every depth.
    const QVariantMap lookalike{{QStringLiteral("$data"), QStringLiteral("AAE=")},
                                {QStringLiteral("$$dollar"), qint64(1)},
                                {QStringLiteral("nested"), nested}};
    // The row integerBeyondDoublePrecision holds 2^60 + 1, which a double rounds to 2^60, so it
    // fails if integers pass through a double on their way to or from the file.
    const struct {
        const char *key;
        QVariant value;
    } rows[] = {
        {"boolTrue", true},
        {"boolFalse", false},
        {"integer", qint64(42)},
        {"negativeInteger", qint64(-7)},
        {"integerBeyondDoublePrecision", qint64(1152921504606846977)},
        {"double", 2.5},
        {"smallDouble", -0.125},
        {"string", QStringLiteral("Menlo ☃")},
        {"emptyString", QString()},
        {"data", allBytes},
        {"date", when},
        {"array", QVariantList{qint64(1), QStringLiteral("two"), 3.5, QByteArray("\x01", 1), when,
                               QVariantList{true}}},
        {"dictionary that looks tagged", lookalike},
        {"$dollarKey", QStringLiteral("kept")},
        {"NSWindow Frame main", QStringLiteral("10 20 800 600")},
        // Qt's reader drops a byte-order mark that starts a string, in keys as in values.
        {"\xEF\xBB\xBFmarked key", QStringLiteral("\uFEFFmarked \uFEFF value")},
        {"onlyAMark", QString(QChar(0xFEFF))},
    };
    UserDefaults &defaults = UserDefaults::standard();
    for (const auto &row : rows)
        defaults.set(row.value, QString::fromUtf8(row.key));
    ASSERT_TRUE(defaults.synchronize());

    // A new instance has to load the file, while `defaults` would answer from memory and prove
    // nothing about the format.
    const UserDefaults reader;
    for (const auto &row : rows) {
        const QVariant stored = reader.object(QString::fromUtf8(row.key));
        // The text form prints a null QString and an empty one alike, so emptyString may come back
        // as either.
        EXPECT_EQ(describe(stored), describe(row.value)) << row.key;
    }
    // Catches what the loop cannot see, such as an extra key left in the file by the escaping.
    EXPECT_EQ(reader.dictionaryRepresentation().size(), std::size(rows));
}

TEST_F(UserDefaultsTest, FileIsPrettySortedAndPrivate)
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setInteger(1, QStringLiteral("zebra"));
    defaults.setInteger(2, QStringLiteral("apple"));
    defaults.setInteger(3, QStringLiteral("Mango"));
    ASSERT_TRUE(defaults.synchronize());

    // Keys are sorted by character code, not by alphabet: M is 77, a is 97 and z is 122, so Mango
    // comes first although it was set last. The text also fixes the indent of four spaces and the
    // newline at the end.
    EXPECT_EQ(readFile(fileOf(standardDomain)),
              QByteArray("{\n    \"Mango\": 3,\n    \"apple\": 2,\n    \"zebra\": 1\n}\n"));
    // The mask keeps Qt's user, group and other bits and drops the separate owner bits at 0x7000.
    // What remains amounts to mode 0600 for the file and, below, 0700 for the folder.
    EXPECT_EQ(QFileInfo(fileOf(standardDomain)).permissions() & 0x0777,
              QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(QFileInfo(folder()).permissions() & 0x0777,
              QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

TEST_F(UserDefaultsTest, ReadersCoerceAsNSUserDefaults)
{
    const QVariant missing;
    const std::optional<QString> noString;
    const struct {
        const char *name;
        QVariant stored;
        // A number is true unless it is zero, so 0.25 is true although it reads as the integer 0.
        // A string's answer does not follow from its number: "YES" is true with the number 0, and
        // "0.5" is false with the double 0.5.
        bool asBool;
        // Doubles are cut toward zero, 2.5 to 2, and held within range, 1e20 to the largest
        // qint64. Strings give their leading integer, so " -7 apples" is -7 and "1e3" is 1, as
        // reading stops at the e.
        qint64 asInteger;
        // Here the exponent does count: "1e3" is 1000, though the same string is 1 as an integer.
        double asDouble;
        // No value means that the stored type has no string form or that the key is missing. An
        // empty stored string is still a string, so it must answer with an empty one and not with
        // nothing.
        std::optional<QString> asString;
    } rows[] = {
        {"missing", missing, false, 0, 0.0, noString},
        {"true", true, true, 1, 1.0, QStringLiteral("1")},
        {"false", false, false, 0, 0.0, QStringLiteral("0")},
        {"integer", 12, true, 12, 12.0, QStringLiteral("12")},
        {"zero", 0, false, 0, 0.0, QStringLiteral("0")},
        {"negative", -3, true, -3, -3.0, QStringLiteral("-3")},
        {"double", 2.5, true, 2, 2.5, QStringLiteral("2.5")},
        {"small double", 0.25, true, 0, 0.25, QStringLiteral("0.25")},
        {"large double", 1e20, true, 9223372036854775807, 1e20, QStringLiteral("1e+20")},
        {"\"12\"", QStringLiteral("12"), true, 12, 12.0, QStringLiteral("12")},
        {"\"12.75\"", QStringLiteral("12.75"), true, 12, 12.75, QStringLiteral("12.75")},
        {" -7 apples", QStringLiteral(" -7 apples"), true, -7, -7.0, QStringLiteral(" -7 apples")},
        {"\"1e3\"", QStringLiteral("1e3"), true, 1, 1000.0, QStringLiteral("1e3")},
        {"\"YES\"", QStringLiteral("YES"), true, 0, 0.0, QStringLiteral("YES")},
        {"\"yes\"", QStringLiteral("yes"), true, 0, 0.0, QStringLiteral("yes")},
        {"\"true\"", QStringLiteral("true"), true, 0, 0.0, QStringLiteral("true")},
        {"\"1\"", QStringLiteral("1"), true, 1, 1.0, QStringLiteral("1")},
        {"\"007\"", QStringLiteral("007"), true, 7, 7.0, QStringLiteral("007")},
        {"\"NO\"", QStringLiteral("NO"), false, 0, 0.0, QStringLiteral("NO")},
        {"\"false\"", QStringLiteral("false"), false, 0, 0.0, QStringLiteral("false")},
        {"\"0\"", QStringLiteral("0"), false, 0, 0.0, QStringLiteral("0")},
        {"\"0.5\"", QStringLiteral("0.5"), false, 0, 0.5, QStringLiteral("0.5")},
        {"\"abc\"", QStringLiteral("abc"), false, 0, 0.0, QStringLiteral("abc")},
        {"\"\"", QString(), false, 0, 0.0, QString()},
        {"data", QByteArray("12"), false, 0, 0.0, noString},
        {"date", QDateTime::currentDateTimeUtc(), false, 0, 0.0, noString},
        {"array", QVariantList{1}, false, 0, 0.0, noString},
        {"dictionary", QVariantMap{{QStringLiteral("a"), 1}}, false, 0, 0.0, noString},
    };
    UserDefaults &defaults = UserDefaults::standard();
    for (const auto &row : rows) {
        const QString key = QString::fromUtf8(row.name);
        // For the missing row this passes an invalid QVariant, which stores nothing, so the
        // readers meet an absent key.
        defaults.set(row.stored, key);
        // The reads follow the set with no write between them, so these are the rules for values
        // held in memory, a plain int among them.
        EXPECT_EQ(defaults.boolForKey(key), row.asBool) << row.name;
        EXPECT_EQ(defaults.integerForKey(key), row.asInteger) << row.name;
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(key), row.asDouble) << row.name;
        EXPECT_EQ(defaults.stringForKey(key), row.asString) << row.name;
    }
}

TEST_F(UserDefaultsTest, ContainerReadersAnswerOnlyForTheirOwnType)
{
    UserDefaults &defaults = UserDefaults::standard();
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1797449400123, Qt::UTC);
    defaults.set(QStringList{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("strings"));
    defaults.set(QVariantList{QStringLiteral("a"), 1}, QStringLiteral("mixed"));
    defaults.set(QVariantMap{{QStringLiteral("k"), true}}, QStringLiteral("map"));
    defaults.set(QByteArray("bytes"), QStringLiteral("data"));
    defaults.set(when, QStringLiteral("date"));

    EXPECT_EQ(defaults.stringArrayForKey(QStringLiteral("strings")),
              QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    // One integer among the strings is enough to refuse the whole list; it is neither converted
    // nor left out. The same value is still a good array of two for arrayForKey.
    EXPECT_EQ(defaults.stringArrayForKey(QStringLiteral("mixed")), std::nullopt);
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("mixed"))->size(), 2);
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("map")), std::nullopt);
    EXPECT_EQ(defaults.dictionaryForKey(QStringLiteral("map"))->value(QStringLiteral("k")), true);
    EXPECT_EQ(defaults.dictionaryForKey(QStringLiteral("strings")), std::nullopt);
    EXPECT_EQ(defaults.dataForKey(QStringLiteral("data")), QByteArray("bytes"));
    // A date is written to the file in a form of its own, and a reader for bytes must not take it
    // for data.
    EXPECT_EQ(defaults.dataForKey(QStringLiteral("date")), std::nullopt);
    EXPECT_EQ(defaults.dateForKey(QStringLiteral("date")), when);
    EXPECT_EQ(defaults.dateForKey(QStringLiteral("missing")), std::nullopt);
}

TEST_F(UserDefaultsTest, ChangedIsEmittedOnlyForRealChanges)
{
    UserDefaults &defaults = UserDefaults::standard();
    // Made before the first set, so the count starts from a domain in which the key does not
    // exist.
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    const QString key = QStringLiteral("fontSize");

    defaults.setInteger(12, key);
    defaults.setInteger(12, key);
    EXPECT_EQ(spy.count(), 1);
    defaults.setDouble(12.0, key); // a different type is a different value
    EXPECT_EQ(spy.count(), 2);
    defaults.removeObject(key);
    defaults.removeObject(key);
    // Setting an invalid QVariant means removal, and the key is gone already. The count stays at
    // 3: the first set, the change from integer to double, and the first removal.
    defaults.set(QVariant(), key);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(0).toString(), key);
}

TEST_F(UserDefaultsTest, CorruptFileIsKeptAsideAndTheDomainStartsEmpty)
{
    // Begins as valid JSON, so a forgiving reader could still pick fontName out of it. The test
    // wants nothing taken from a file that does not parse as a whole.
    const QByteArray garbage("{ \"fontName\": \"Menlo\", oops");
    writeFile(fileOf(standardDomain), garbage);

    WarningCounter warnings;
    UserDefaults &defaults = UserDefaults::standard();
    EXPECT_FALSE(defaults.object(QStringLiteral("fontName")).isValid());
    EXPECT_EQ(warnings.count(), 1);

    // The pattern leaves the end of the name open, as the store adds a suffix of its own after
    // "corrupt-".
    const QStringList aside =
        QDir(folder()).entryList({standardDomain + QStringLiteral(".json.corrupt-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(folder() + QLatin1Char('/') + aside.first()), garbage);
    // The file was moved and not copied, so its old name is free and the write below cannot
    // destroy the text that was kept.
    EXPECT_FALSE(QFileInfo::exists(fileOf(standardDomain)));

    defaults.setString(QStringLiteral("Iosevka"), QStringLiteral("fontName"));
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults().stringForKey(QStringLiteral("fontName")), QStringLiteral("Iosevka"));
}

TEST_F(UserDefaultsTest, UnreadableFileThatCannotBeMovedAsideIsKeptAndTheDomainLivesInMemory)
{
    // Its file name just fits the limit; the name it would be moved aside to does not.
    QDir().mkpath(folder());
    // The longest file name this folder allows, commonly 255. Then 250 letters and the five
    // characters of ".json" fill it exactly, and a name with ".corrupt-" and a suffix added is too
    // long, so the move fails.
    const long nameMax = ::pathconf(QFile::encodeName(folder()).constData(), _PC_NAME_MAX);
    // pathconf gives -1 when it fails or there is no limit, and the length computed below would
    // then be negative.
    ASSERT_GT(nameMax, 5);
    const QString domain(nameMax - qsizetype(5), u'd');
    const QByteArray garbage("{ \"fontName\": \"Menlo\", oops");
    writeFile(fileOf(domain), garbage);

    WarningCounter warnings;
    UserDefaults &defaults = UserDefaults::suite(domain);
    defaults.setString(QStringLiteral("Iosevka"), QStringLiteral("fontName"));
    // The unreadable file still stands under the domain's name, and a write would replace the only
    // copy of it, so the store must refuse.
    EXPECT_FALSE(defaults.synchronize());
    defaults.setInteger(2, QStringLiteral("second"));
    UserDefaults::flushAll();

    // The failed move, the refused synchronize and the flush all stem from one cause, which is
    // reported once.
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_EQ(readFile(fileOf(domain)), garbage);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("fontName")), QStringLiteral("Iosevka"));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("second")), 2);
}

TEST_F(UserDefaultsTest, UnwritableFolderKeepsSettingsInMemoryWithOneWarning)
{
    // A file where the folder belongs cannot be written into, whoever runs the tests.
    writeFile(folder(), "not a folder");

    WarningCounter warnings;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setInteger(1, QStringLiteral("first"));
    EXPECT_FALSE(defaults.synchronize());
    defaults.setInteger(2, QStringLiteral("second"));
    EXPECT_FALSE(defaults.synchronize());
    UserDefaults::flushAll();

    // Three attempts to write have failed by now, two calls of synchronize and the flush, yet the
    // user hears of it once.
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("first")), 1);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("second")), 2);
}

// A write the disk refuses must not leave an empty file for the next start to find.
TEST_F(UserDefaultsTest, AFailedWriteKeepsTheOldFileAndSaysWhy)
{
    // Makes the write fail in two ways. The file-size limit goes first, so it has been tested by
    // the time the full disk is left out for want of a mounted file system.
    for (const bool fullDisk : {false, true}) {
        SCOPED_TRACE(fullDisk ? "full disk" : "file-size limit");
        SmallFileSystem disk(folder(), 64 * 1024);
        if (fullDisk && !disk.isMounted()) {
            std::printf("skipped the full disk: %s\n", qPrintable(disk.reason()));
            continue;
        }
        // Each round has a domain of its own, so it starts without the file or the values of the
        // other.
        const QString domain = fullDisk ? QStringLiteral("com.halvenor.full") : QStringLiteral("com.halvenor.limited");
        UserDefaults defaults(domain);
        defaults.setInteger(1, QStringLiteral("kept"));
        ASSERT_TRUE(defaults.synchronize());
        // The bytes of a good write: they set the size limit below and are what the file must
        // still hold after the failure.
        const QByteArray before = readFile(fileOf(domain));
        defaults.setString(QStringLiteral("a value that makes the file larger than before"), QStringLiteral("new"));

        WarningCounter warnings;
        // Optional, so that one round can do without it and the other can end it before the
        // checks. An early return from the test ends it as well.
        std::optional<FileSizeLimit> limit;
        if (fullDisk)
            ASSERT_TRUE(disk.fill());
        else
            limit.emplace(before.size());
        // Under the limit the old text would just fit, while the text with the added key is
        // longer, so this write must fail for its size and not for anything else.
        const auto written = defaults.synchronize();
        limit.reset();

        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message,
                  QStringLiteral("The settings file “%1” could not be saved: %2")
                      .arg(fileOf(domain), fullDisk ? QStringLiteral("There isn’t enough space on the disk.")
                                                    : QStringLiteral("The file would be larger than the system allows.")));
        EXPECT_EQ(warnings.count(), 1);
        // Equal byte for byte: the failed write has neither emptied nor cut short the file that
        // was there.
        EXPECT_EQ(readFile(fileOf(domain)), before);
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("new")), QStringLiteral("a value that makes the file larger than before"));
        // QDir::Hidden brings in names that begin with a dot, where a temporary file could hide.
        // The lock file does not carry the domain in its name, so the filter leaves the settings
        // file alone.
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).filter(domain).size(), 1) << "no temporary left";
    }
}

TEST_F(UserDefaultsTest, WritesFromSeveralThreadsLoseNoKey)
{
    constexpr int threadCount = 8;
    constexpr int keysPerThread = 250;
    UserDefaults &defaults = UserDefaults::suite(suiteDomain);
    std::atomic_int changes = 0;
    // A direct connection runs the lambda on whichever thread made the change, hence the atomic
    // counter. A queued one would wait for this thread's event loop, which does not run during the
    // joins.
    QObject::connect(&defaults, &UserDefaults::changed, &defaults,
                     [&changes] { ++changes; }, Qt::DirectConnection);

    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < keysPerThread; ++i) {
                const QString key = QStringLiteral("thread%1.key%2").arg(t).arg(i);
                // The values differ across threads as well, thread 3 storing 757 under its key 7,
                // so a value that ended up under another thread's key would show.
                defaults.setInteger(t * keysPerThread + i, key);
                (void)defaults.integerForKey(key);
                // Each thread writes at i = 0, 50, 100, 150 and 200, so writes run while other
                // threads are changing the same instance.
                if (i % 50 == 0)
                    (void)defaults.synchronize();
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // The last synchronize of a thread comes at i = 200, so keys set after it may still be
    // pending.
    UserDefaults::flushAll();

    // Each of the 8 × 250 = 2000 keys is new and is set once, so there must be exactly one signal
    // for each.
    EXPECT_EQ(changes, threadCount * keysPerThread);
    const UserDefaults reader(suiteDomain);
    const QVariantMap stored = reader.dictionaryRepresentation();
    ASSERT_EQ(stored.size(), threadCount * keysPerThread);
    for (int t = 0; t < threadCount; ++t)
        for (int i = 0; i < keysPerThread; ++i)
            ASSERT_EQ(stored.value(QStringLiteral("thread%1.key%2").arg(t).arg(i)),
                      qint64(t * keysPerThread + i));
}

// Run in a process of its own by the test below: writes its keys one at a time, once told to.
TEST(UserDefaultsWriter, DISABLED_Writer)
{
    const QByteArray config = qgetenv(writerConfigVariable);
    // A run that merely switches disabled tests on has no such variable and leaves here, before
    // the read from stdin below could block it.
    if (config.isEmpty())
        GTEST_SKIP() << "started only by the two-process test";
    // The order matters: first the folder is set, then the shared instances are dropped, and the
    // suite made after that takes its path from the new folder.
    qputenv("XDG_CONFIG_HOME", config);
    UserDefaults::resetForTesting();
    const QString name = qEnvironmentVariable(writerNameVariable);
    UserDefaults &defaults = UserDefaults::suite(suiteDomain);
    std::printf("ready\n");
    // Into a pipe, stdout is buffered in full, so without the flush the parent would wait for this
    // line until its time ran out.
    std::fflush(stdout);
    char go[8];
    // Holds the writer back until the parent has seen both of them ready. If the parent goes away
    // first, fgets returns null and the child fails rather than write alone.
    ASSERT_TRUE(std::fgets(go, sizeof go, stdin));
    for (int i = 0; i < keysPerWriter; ++i) {
        defaults.setInteger(i, QStringLiteral("%1.key%2").arg(name).arg(i));
        // Writes after i = 7, 15, 23 and so on. As 400 is a multiple of 8, the last key, 399,
        // falls on a write too, and none is left pending when the loop ends.
        if (i % 8 == 7) {
            ASSERT_TRUE(defaults.synchronize());
            // Leaves the lock free for a moment, as writes 200 ms apart do.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

TEST_F(UserDefaultsTest, TwoProcessesWritingOneDomainLoseNoKey)
{
    // Each writer puts its name before its keys, so the two never set the same key and any loss
    // comes from one overwriting the other's file.
    const QStringList names{QStringLiteral("first"), QStringLiteral("second")};
    std::array<QProcess, 2> writers;
    for (int w = 0; w < 2; ++w) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(writerConfigVariable, home() + QStringLiteral("/.config"));
        environment.insert(writerNameVariable, names[w]);
        writers[w].setProcessEnvironment(environment);
        // Standard output has to stay a pipe, because the ready line is read from it; errors go
        // straight through to this process's own.
        writers[w].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writers[w].start(QCoreApplication::applicationFilePath(),
                         {"--gtest_filter=UserDefaultsWriter.DISABLED_Writer",
                          "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(writers[w].waitForStarted(10'000)) << writers[w].errorString().toStdString();
    }
    std::array<QByteArray, 2> output;
    for (int w = 0; w < 2; ++w) {
        // The line may arrive in pieces, so output is gathered until it is complete.
        // waitForReadyRead returns false when time runs out or the child ends, which stops the
        // loop and lets the assertion report what did arrive.
        while (!output[w].contains("ready\n") && writers[w].waitForReadyRead(30'000))
            output[w] += writers[w].readAllStandardOutput();
        ASSERT_TRUE(output[w].contains("ready\n")) << output[w].constData();
    }
    // Sent only once both are waiting. Otherwise the first might finish before the second had
    // started, and the two would never compete for the file.
    for (QProcess &writer : writers)
        writer.write("go\n");
    for (int w = 0; w < 2; ++w) {
        ASSERT_TRUE(writers[w].waitForFinished(120'000));
        output[w] += writers[w].readAllStandardOutput();
        // An assertion that failed inside a child reaches this test only as a nonzero exit code,
        // so the child's output is shown with it.
        EXPECT_EQ(writers[w].exitCode(), 0) << output[w].constData();
    }

    const QVariantMap stored = UserDefaults(suiteDomain).dictionaryRepresentation();
    // 800 keys: a writer that replaced the file with its own view, instead of merging into what it
    // found, would have dropped keys of the other.
    EXPECT_EQ(stored.size(), 2 * keysPerWriter);
    for (const QString &name : names)
        for (int i = 0; i < keysPerWriter; ++i)
            ASSERT_EQ(stored.value(QStringLiteral("%1.key%2").arg(name).arg(i)), qint64(i))
                << name.toStdString() << i;
}

// What decides over a key both have changed is the order of the writes, not of the changes: the
// removal is made first in both rows, yet it stands when it is written last.
TEST_F(UserDefaultsTest, TwoWritersMergeAndTheLaterChangeOfAKeyStands)
{
    const QString shared = QStringLiteral("shared");
    const struct {
        const char *name;
        bool removerWritesFirst;
        QVariant sharedAtEnd;
    } rows[] = {
        {"removal written first", true, qint64(2)},
        {"removal written last", false, QVariant()},
    };
    for (const auto &row : rows) {
        // Written anew for each row, so both instances start from shared = 1 and the removal has
        // something to remove.
        writeFile(fileOf(suiteDomain), R"({"shared": 1})");
        // Made directly and not through suite(), which would give the same object twice. Each has
        // its own values and pending changes, as two processes would.
        UserDefaults remover(suiteDomain);
        UserDefaults setter(suiteDomain);
        remover.removeObject(shared);
        remover.setInteger(1, QStringLiteral("fromRemover"));
        setter.setInteger(2, shared);
        setter.setInteger(2, QStringLiteral("fromSetter"));
        UserDefaults &first = row.removerWritesFirst ? remover : setter;
        UserDefaults &second = row.removerWritesFirst ? setter : remover;
        // Made after the second writer's own changes, so it records only what its write takes in
        // from the file.
        QSignalSpy takenIn(&second, &UserDefaults::changed);
        ASSERT_TRUE(first.synchronize());
        ASSERT_TRUE(second.synchronize());

        QVariantMap expected{{QStringLiteral("fromRemover"), qint64(1)},
                             {QStringLiteral("fromSetter"), qint64(2)}};
        if (row.sharedAtEnd.isValid())
            expected.insert(shared, row.sharedAtEnd);
        EXPECT_EQ(describe(UserDefaults(suiteDomain).dictionaryRepresentation()),
                  describe(expected)) << row.name;
        // The merge works both ways: the second writer's memory now holds the first one's key as
        // well, without being loaded again.
        EXPECT_EQ(describe(second.dictionaryRepresentation()), describe(expected)) << row.name;
        // The one signal is for the key the first writer added. The shared key is not announced,
        // because the second writer's own change to it stands.
        ASSERT_EQ(takenIn.count(), 1) << row.name;
        EXPECT_EQ(takenIn.at(0).at(0).toString(),
                  row.removerWritesFirst ? QStringLiteral("fromRemover")
                                         : QStringLiteral("fromSetter")) << row.name;
    }
}

TEST_F(UserDefaultsTest, ALockFilePlantedAsALinkIsNotFollowed)
{
    const QString target = pathFor(QStringLiteral("elsewhere"));
    QDir().mkpath(folder());
    // The link points at a file that does not exist. Opening it with leave to create would make
    // that file, so its absence below shows that the link was not followed.
    ASSERT_TRUE(QFile::link(target, folder() + QStringLiteral("/.lock")));

    WarningCounter warnings;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setInteger(1, QStringLiteral("first"));
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(target));
    // Without the lock nothing is written, not even when no other writer is about.
    EXPECT_FALSE(QFileInfo::exists(fileOf(standardDomain)));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("first")), 1);
}

TEST_F(UserDefaultsTest, AWriteGivesUpOnALockHeldTooLongAndKeepsItsChanges)
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setInteger(1, QStringLiteral("first"));
    // This write also creates the lock file, which the open below needs, since it does not pass
    // O_CREAT.
    ASSERT_TRUE(defaults.synchronize());
    const int holder =
        ::open(QFile::encodeName(folder() + QStringLiteral("/.lock")).constData(), O_RDWR);
    ASSERT_GE(holder, 0);
    // flock belongs to the open file description, not to the process, so this descriptor shuts out
    // the store's own although both are in one program.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    WarningCounter warnings;
    defaults.setInteger(2, QStringLiteral("second"));
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_FALSE(defaults.synchronize());
    ::close(holder);
    // Closing the descriptor gave the lock up. No new change has been made, so success here means
    // that the second key was still pending after two failed writes.
    EXPECT_TRUE(defaults.synchronize());

    EXPECT_EQ(warnings.count(), 1);
    EXPECT_EQ(UserDefaults().integerForKey(QStringLiteral("second")), 2);
}

// Holds the settings folder's lock through an open file description of its own, as another
// process would, until `releaseAfter` has passed or it is released.
class LockHolder {
public:
    // Creates the lock file if need be, but not its folder, which has to exist. Waits without
    // limit if someone else holds the lock.
    explicit LockHolder(const QString &lockPath)
        : m_descriptor(::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        // EXPECT and not ASSERT, which cannot be used in a constructor because it returns from the
        // function.
        EXPECT_GE(m_descriptor, 0);
        EXPECT_EQ(::flock(m_descriptor, LOCK_EX), 0);
    }
    // The thread is joined first because it uses this object, and because destroying a std::thread
    // that is still joinable ends the program. A lock that was never given a time is released
    // here.
    ~LockHolder()
    {
        if (m_releaser.joinable())
            m_releaser.join();
        release();
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    // Returns at once and leaves the waiting to a thread. Call it at most once for each holder:
    // assigning over a thread that is still joinable ends the program.
    void releaseAfter(std::chrono::milliseconds hold)
    {
        m_releaser = std::thread([this, hold] {
            std::this_thread::sleep_for(hold);
            release();
        });
    }

private:
    void release()
    {
        // The exchange leaves -1 behind, so whichever comes second, the timer thread or the
        // destructor, finds nothing to close. A second close could hit a number that has since
        // been given to another file.
        if (const int descriptor = m_descriptor.exchange(-1); descriptor >= 0)
            ::close(descriptor);
    }

    std::atomic_int m_descriptor;
    std::thread m_releaser;
};

// Longer than a write of the running program waits for the lock.
constexpr auto slowWriterHold = UserDefaultsLock::patience + std::chrono::milliseconds(1000);

// A write that waited too long for another writer keeps its changes, and they land once the
// lock is free, with no further change to carry them and while the program runs on.
TEST_F(UserDefaultsTest, ChangesMadeWhileAnotherWriterHoldsTheLockLandOnceItLetsGo)
{
    constexpr int keyCount = 400;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setInteger(-1, QStringLiteral("before"));
    // Gives LockHolder the folder it needs, and puts a key in the file that the later writes must
    // preserve.
    ASSERT_TRUE(defaults.synchronize());
    LockHolder holder(folder() + QStringLiteral("/.lock"));
    holder.releaseAfter(slowWriterHold);

    // Half on this thread, half on another while this one waits in the write the first half
    // scheduled.
    for (int i = 0; i < keyCount / 2; ++i)
        defaults.setInteger(i, QStringLiteral("key%1").arg(i));
    // Starts setting keys after 400 ms, well within the hold, which is longer than a second, so
    // these changes arrive while the lock is still taken.
    std::thread other([&defaults] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        for (int i = keyCount / 2; i < keyCount; ++i)
            defaults.setInteger(i, QStringLiteral("key%1").arg(i));
    });
    // Makes a new instance on each call, so it sees the file as it is at that moment and not what
    // `defaults` has in memory.
    const auto allOnDisk = [] {
        const QVariantMap stored = UserDefaults().dictionaryRepresentation();
        for (int i = 0; i < keyCount; ++i)
            if (stored.value(QStringLiteral("key%1").arg(i)) != QVariant(qint64(i)))
                return false;
        return true;
    };
    // Runs the event loop while it waits, as the program would. Four times the hold leaves room
    // for a write that times out and for the later one that succeeds.
    const bool landed = QTest::qWaitFor(allOnDisk, 4 * int(slowWriterHold.count()));
    // Comes before the checks, so the thread is done with `defaults`, and is not joinable when it
    // is destroyed.
    other.join();

    EXPECT_TRUE(landed);
    const QVariantMap stored = UserDefaults().dictionaryRepresentation();
    // The one beyond keyCount is "before", written ahead of the wait.
    EXPECT_EQ(stored.size(), keyCount + 1);
}

// The last write before the program ends waits for a slow writer rather than drop its changes.
TEST_F(UserDefaultsTest, QuitWaitsForASlowWriterAndWritesEveryChange)
{
    constexpr int keyCount = 400;
    UserDefaults &defaults = UserDefaults::suite(suiteDomain);
    defaults.setInteger(-1, QStringLiteral("before"));
    ASSERT_TRUE(defaults.synchronize());
    LockHolder holder(folder() + QStringLiteral("/.lock"));

    for (int i = 0; i < keyCount; ++i)
        defaults.setInteger(i, QStringLiteral("key%1").arg(i));
    // A write while it holds the lock runs out of patience, and leaves the changes pending.
    EXPECT_FALSE(defaults.synchronize());
    // The time starts only now, after the failed write, so the lock is still held when the quit
    // begins and for longer than an ordinary write would wait.
    holder.releaseAfter(slowWriterHold);
    // As the application's quit does, without ending the test program.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);

    // The direct call returned only after the connected slots had run, so the file is read at
    // once, with no waiting.
    const QVariantMap stored = UserDefaults(suiteDomain).dictionaryRepresentation();
    EXPECT_EQ(stored.size(), keyCount + 1);
    for (int i = 0; i < keyCount; ++i)
        ASSERT_EQ(stored.value(QStringLiteral("key%1").arg(i)), qint64(i)) << i;
}

TEST_F(UserDefaultsTest, ChangesAreWrittenShortlyFromAnyThread)
{
    UserDefaults &defaults = UserDefaults::standard();
    // Gives back a check that qWaitFor can call again and again. It copies the value and keeps
    // only the pointer for the key, which is fine for the string literals passed here.
    const auto fileSays = [](const char *key, const QString &value) {
        return [key, value] {
            return UserDefaults().stringForKey(QString::fromUtf8(key)) == value;
        };
    };

    defaults.setString(QStringLiteral("Menlo"), QStringLiteral("fontName"));
    // The set has returned but the event loop has not run since, and nothing is on disk yet: a
    // change is scheduled, not written on the spot.
    EXPECT_FALSE(fileSays("fontName", QStringLiteral("Menlo"))());
    EXPECT_TRUE(QTest::qWaitFor(fileSays("fontName", QStringLiteral("Menlo")), 5000));

    // This thread has no event loop and has ended before the write is due, so the scheduling must
    // not depend on the thread that made the change.
    std::thread([&defaults] {
        defaults.setString(QStringLiteral("Iosevka"), QStringLiteral("fontName"));
    }).join();
    EXPECT_TRUE(QTest::qWaitFor(fileSays("fontName", QStringLiteral("Iosevka")), 5000));
}

TEST_F(UserDefaultsTest, QuitWritesTheLastChange)
{
    UserDefaults &defaults = UserDefaults::suite(suiteDomain);
    defaults.setString(QStringLiteral("first"), QStringLiteral("title"));
    ASSERT_TRUE(defaults.synchronize());
    // Left pending on purpose: with "first" already on disk, only a write made by the quit can
    // bring "last" there.
    defaults.setString(QStringLiteral("last"), QStringLiteral("title"));

    // As the application's quit does, without ending the test program.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(UserDefaults(suiteDomain).stringForKey(QStringLiteral("title")),
              QStringLiteral("last"));

    // The store still takes changes after the quit has been announced, and flushAll still writes
    // them.
    defaults.setString(QStringLiteral("after"), QStringLiteral("title"));
    UserDefaults::flushAll();
    EXPECT_EQ(UserDefaults(suiteDomain).stringForKey(QStringLiteral("title")),
              QStringLiteral("after"));
}

// A write asked for while a timed one waits for the lock lands after it: the later state
// stands, whichever of the two took the changes.
TEST_F(UserDefaultsTest, AWriteRacingABackgroundWriteKeepsTheLastChange)
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setString(QStringLiteral("before"), QStringLiteral("title"));
    ASSERT_TRUE(defaults.synchronize());
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "then asked for" : "then timed");
        LockHolder holder(folder() + QStringLiteral("/.lock"));
        holder.releaseAfter(std::chrono::milliseconds(300));
        defaults.setString(QStringLiteral("first"), QStringLiteral("title"));
        // With the lock taken for 300 ms, this write cannot finish yet, so the changes below are
        // made while it is under way or still to begin.
        defaults.synchronizeInBackground();
        defaults.setString(QStringLiteral("second"), QStringLiteral("title"));
        // The first pass stores 2 and the second 1, so the second cannot pass on the file the
        // first one left behind.
        defaults.setInteger(asked ? 1 : 2, QStringLiteral("round"));
        if (asked)
            ASSERT_TRUE(defaults.synchronize());
        else
            defaults.synchronizeInBackground();
        const auto fileSaysSecond = [&] {
            const UserDefaults reader;
            return reader.stringForKey(QStringLiteral("title")) == QStringLiteral("second")
                && reader.integerForKey(QStringLiteral("round")) == (asked ? 1 : 2);
        };
        EXPECT_TRUE(QTest::qWaitFor(fileSaysSecond, 10000));
        // Whatever write is still to come carries nothing older.
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_TRUE(fileSaysSecond());
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("title")), QStringLiteral("second"));
        // Puts another value in place, so that setting "first" and "second" in the next pass are
        // real changes again.
        defaults.setString(QStringLiteral("before"), QStringLiteral("title"));
    }
}

// The quit waits for the write the writer thread has begun and then writes what came after.
TEST_F(UserDefaultsTest, QuitRightAfterABackgroundWriteKeepsEveryChange)
{
    UserDefaults &defaults = UserDefaults::suite(suiteDomain);
    // Repeated because the outcome hangs on timing: the background write may or may not have begun
    // when the quit comes.
    for (int round = 0; round < 20; ++round) {
        defaults.setInteger(round, QStringLiteral("round"));
        defaults.synchronizeInBackground();
        // Set after the write was asked for, so that write may have missed it, and the quit has to
        // pick it up. The key is new in each round, so an older value cannot pass for it.
        defaults.setInteger(round, QStringLiteral("after%1").arg(round));
        // As the application's quit does, without ending the test program.
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
        const UserDefaults reader(suiteDomain);
        ASSERT_EQ(reader.integerForKey(QStringLiteral("round")), round);
        ASSERT_EQ(reader.integerForKey(QStringLiteral("after%1").arg(round)), round);
    }
}

// A write on the writer thread that fails says so once and keeps the values and the pending
// changes, which the next write that can land carries.
TEST_F(UserDefaultsTest, AFailedBackgroundWriteReportsAndLosesNothing)
{
    // A file where the folder belongs cannot be written into, whoever runs the tests.
    writeFile(folder(), "not a folder");
    WarningCounter warnings;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setInteger(1, QStringLiteral("first"));
    defaults.synchronizeInBackground();
    // The warning comes from the writer thread at a time of its own, so it is waited for rather
    // than checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return warnings.count() == 1; }, 5000));
    defaults.setInteger(2, QStringLiteral("second"));
    defaults.synchronizeInBackground();
    // The caller is still told of the failure, although the warning is not repeated.
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("first")), 1);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("second")), 2);

    // Removes the file that stood in the folder's place, so the next write can create the folder.
    // No value is set again, so both keys must come from the changes kept through the failed
    // writes.
    ASSERT_TRUE(QFile::remove(folder()));
    ASSERT_TRUE(defaults.synchronize());
    const UserDefaults reader;
    EXPECT_EQ(reader.integerForKey(QStringLiteral("first")), 1);
    EXPECT_EQ(reader.integerForKey(QStringLiteral("second")), 2);
}

TEST_F(UserDefaultsTest, PersistentDomainReadsAnotherDomainsFile)
{
    const QString other = QStringLiteral("com.example.other");
    // Written by hand in the stored form, so this checks reading alone: the doubled dollar must
    // come back single, and the tagged object as bytes.
    writeFile(fileOf(other), R"({"$$price": 3, "fontSize": 12.5, "blob": {"$data": "AAE="}})");
    const QVariantMap expected{{QStringLiteral("$price"), qint64(3)},
                               {QStringLiteral("fontSize"), 12.5},
                               {QStringLiteral("blob"), QByteArray("\x00\x01", 2)}};

    UserDefaults &defaults = UserDefaults::standard();
    ASSERT_TRUE(defaults.persistentDomain(other).has_value());
    EXPECT_EQ(describe(*defaults.persistentDomain(other)), describe(expected));
    EXPECT_EQ(defaults.persistentDomain(QStringLiteral("com.example.none")), std::nullopt);
    // A domain becomes part of a file name, so this one would lead out of the settings folder; it
    // is answered as if there were no such domain.
    EXPECT_EQ(defaults.persistentDomain(QStringLiteral("../outside")), std::nullopt);

    const QString third = QStringLiteral("com.example.third");
    defaults.setPersistentDomain({{QStringLiteral("a"), 1}}, third);
    // Read by a new instance with no synchronize before it, so setPersistentDomain must have
    // written the file before it returned.
    EXPECT_EQ(UserDefaults(third).integerForKey(QStringLiteral("a")), 1);
    defaults.removePersistentDomain(third);
    // Removing a domain deletes its file rather than leave an empty one, which is why the next
    // read finds no domain instead of an empty map.
    EXPECT_FALSE(QFileInfo::exists(fileOf(third)));
    EXPECT_EQ(defaults.persistentDomain(third), std::nullopt);
}

TEST_F(UserDefaultsTest, PersistentDomainOfASharedSuiteSeesItsPendingChanges)
{
    UserDefaults &suite = UserDefaults::suite(suiteDomain);
    suite.setInteger(5, QStringLiteral("width"));
    QSignalSpy spy(&suite, &UserDefaults::changed);

    UserDefaults &defaults = UserDefaults::standard();
    // The width has not been written yet, so the answer has to come from the shared instance and
    // not from the file.
    EXPECT_EQ(defaults.persistentDomain(suiteDomain),
              QVariantMap({{QStringLiteral("width"), qint64(5)}}));
    // Replaces the whole domain instead of merging into it, so the width goes as the height
    // arrives.
    defaults.setPersistentDomain({{QStringLiteral("height"), 7}}, suiteDomain);
    EXPECT_EQ(suite.integerForKey(QStringLiteral("height")), 7);
    EXPECT_FALSE(suite.object(QStringLiteral("width")).isValid());
    // One signal for the width that went and one for the height that came. The first setting of
    // the width was before the spy was made.
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAreReadButNotWritten)
{
    UserDefaults &defaults = UserDefaults::standard();
    // Registered values lie beneath the stored ones: they answer while a key has no value of its
    // own, are hidden by a set, and show again after a removal.
    defaults.registerDefaults({{QStringLiteral("fontSize"), 13},
                               {QStringLiteral("showsLineNumbers"), true}});
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("fontSize")), 13);
    defaults.setInteger(14, QStringLiteral("fontSize"));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("fontSize")), 14);
    // The whole view includes registered values too, so it holds more than the file does.
    const QVariantMap everything = defaults.dictionaryRepresentation();
    EXPECT_EQ(everything.value(QStringLiteral("showsLineNumbers")), true);
    ASSERT_TRUE(defaults.synchronize());
    defaults.removeObject(QStringLiteral("fontSize"));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("fontSize")), 13);

    const UserDefaults reader;
    // The removal above came after the write and is still pending, so the file keeps 14 while
    // `defaults` already answers 13.
    EXPECT_EQ(reader.integerForKey(QStringLiteral("fontSize")), 14);
    EXPECT_FALSE(reader.object(QStringLiteral("showsLineNumbers")).isValid());
    EXPECT_FALSE(readFile(fileOf(standardDomain)).contains("showsLineNumbers"));
}

} // namespace
