/*
 * Checks what moving an item to the Trash leaves on disk: where it lands, which name it takes,
 * what its record says, and that a refused move keeps the item and leaves no record. The base
 * fixture points XDG_DATA_HOME into the test's own root, so the home Trash is private to the test;
 * a further fixture adds a small second file system, where an item goes to a Trash on its own
 * volume if there can be one. The usual course is to trash an item, compare the returned path with
 * what lies there, and hand both paths to expectRecord().
 */
#include "Platform/DesktopTrash.h"

#include "support/IsolatedTest.h"
#include "support/SmallFileSystem.h"
#include "support/TestFiles.h"
#include "support/WarningCounter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the bytes that system calls take. Inside a call, constData() on the result is valid, as
// the temporary lives until the whole expression ends.
QByteArray encodedPath(const QString &path)
{
    return QFile::encodeName(path);
}

// Reads the link without following it, so dangling and looping links work too. readlink() adds no
// terminating zero, hence the cut to the length it returns; -1, as for a plain file, gives false.
bool isLinkTo(const QString &path, const QByteArray &target)
{
    QByteArray read(4096, '\0');
    const ssize_t length = ::readlink(encodedPath(path).constData(), read.data(), size_t(read.size()));
    return length >= 0 && read.left(length) == target;
}

// Uses lstat(), so a link is judged itself. The mask drops the file type and keeps the sticky bit
// with the nine permission bits; a failure gives mode_t(-1), which no masked mode can equal.
mode_t permissionsOf(const QString &path)
{
    struct stat status {};
    return ::lstat(encodedPath(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

dev_t deviceOf(const QString &path)
{
    struct stat status {};
    return ::stat(encodedPath(path).constData(), &status) == 0 ? status.st_dev : dev_t(-1);
}

// The System filter brings in dangling links, which QDir would leave out. A folder that does not
// exist gives an empty list, so a check for emptiness also holds when the Trash was never made.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QString uidText()
{
    return QString::number(::getuid());
}

class DesktopTrashTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Not made yet: trashing makes it.
        qputenv("XDG_DATA_HOME", encodedPath(dataHome()));
    }

    QString dataHome() const { return pathFor(QStringLiteral("xdg/data")); }
    QString homeTrash() const { return dataHome() + QStringLiteral("/Trash"); }

    QString write(const QString &relative, const QByteArray &bytes = "text")
    {
        return writeTestFile(pathFor(relative), bytes);
    }

    // The record of the item at `trashed` (a path in some Trash's `files/`), line by line.
    static QStringList recordOf(const QString &trashed)
    {
        // Goes from `files/` to its sibling: for `Trash/files/notes.txt.2` the record is
        // `Trash/files/../info/notes.txt.2.trashinfo`.
        const QFileInfo item(trashed);
        const QString record = item.dir().absolutePath() + QStringLiteral("/../info/") + item.fileName() + QStringLiteral(".trashinfo");
        return QString::fromUtf8(readTestFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Expects exactly the header, the path and the date. The path is compared percent-encoded by
    // its bytes with slashes kept, so ü must stand as %C3%BC. A failed ASSERT leaves just this
    // helper, and the calling test runs on.
    static void expectRecord(const QString &trashed, const QString &path)
    {
        const QStringList lines = recordOf(trashed);
        ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("[Trash Info]"));
        EXPECT_EQ(lines[1], QStringLiteral("Path=") + QString::fromLatin1(encodedPath(path).toPercentEncoding("/")));
        ASSERT_TRUE(lines[2].startsWith(QStringLiteral("DeletionDate=")));
        const QString date = lines[2].mid(13);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$")).match(date).hasMatch()) << date.toStdString();
        // The record's date has no zone and is read as local time; the 60 seconds allow for a slow
        // run, while a date in UTC would miss wherever local time differs from it.
        const QDateTime deleted = QDateTime::fromString(date, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        EXPECT_LE(qAbs(deleted.secsTo(QDateTime::currentDateTime())), 60) << date.toStdString();
    }
};

// With the variable unset the place falls back to `.local/share` under the home folder. `.local`
// is removed first, so every level down to `files` and `info` has to be made by the call and can
// be checked for mode 0700.
TEST_F(DesktopTrashTest, MakesAMissingHomeTrashUnderTheDefaultDataFolderForTheUserAlone)
{
    qunsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(QDir(home() + QStringLiteral("/.local")).removeRecursively());
    const QString item = write(QStringLiteral("w/notes.txt"), "keep me");

    const auto trashed = DesktopTrash::moveToTrash(item);

    ASSERT_TRUE(trashed.has_value()) << trashed.error().message.toStdString();
    const QString trash = home() + QStringLiteral("/.local/share/Trash");
    EXPECT_EQ(DesktopTrash::homeTrashPath(), trash);
    EXPECT_EQ(*trashed, trash + QStringLiteral("/files/notes.txt"));
    EXPECT_EQ(readTestFile(*trashed), "keep me");
    EXPECT_FALSE(QFileInfo::exists(item));
    expectRecord(*trashed, item);
    for (const QString &made : {QStringLiteral("/.local"), QStringLiteral("/.local/share"), QStringLiteral("/.local/share/Trash"),
                                QStringLiteral("/.local/share/Trash/files"), QStringLiteral("/.local/share/Trash/info")})
        EXPECT_EQ(permissionsOf(home() + made), mode_t(0700)) << made.toStdString();
    EXPECT_EQ(permissionsOf(trash + QStringLiteral("/info/notes.txt.trashinfo")), mode_t(0600));
}

TEST_F(DesktopTrashTest, MakesAMissingHomeTrashInTheDataFolderTheEnvironmentNames)
{
    const QString item = write(QStringLiteral("w/notes.txt"));

    const auto trashed = DesktopTrash::moveToTrash(item);

    ASSERT_TRUE(trashed.has_value()) << trashed.error().message.toStdString();
    EXPECT_EQ(*trashed, homeTrash() + QStringLiteral("/files/notes.txt"));
    expectRecord(*trashed, item);
    EXPECT_EQ(permissionsOf(pathFor(QStringLiteral("xdg"))), mode_t(0700));
    EXPECT_EQ(entriesOf(homeTrash() + QStringLiteral("/info")), QStringList{"notes.txt.trashinfo"});
}

// The first item finds notes.txt free, the second goes on to notes.txt.2, and the third passes 2,
// which is taken, and 3, held by a file without a record, to land on 4.
TEST_F(DesktopTrashTest, ItemsOfOneNameTakeTheNextFreeName)
{
    const QString first = write(QStringLiteral("a/notes.txt"), "first");
    const QString second = write(QStringLiteral("b/notes.txt"), "second");
    // An item in the Trash without a record still holds its name.
    const QString third = write(QStringLiteral("c/notes.txt"), "third");
    write(QStringLiteral("xdg/data/Trash/files/notes.txt.3"), "stray");

    ASSERT_TRUE(DesktopTrash::moveToTrash(first).has_value());
    ASSERT_TRUE(DesktopTrash::moveToTrash(second).has_value());
    const auto trashed = DesktopTrash::moveToTrash(third);
    ASSERT_TRUE(trashed.has_value()) << trashed.error().message.toStdString();

    const QString files = homeTrash() + QStringLiteral("/files/");
    EXPECT_EQ(*trashed, files + QStringLiteral("notes.txt.4"));
    EXPECT_EQ(readTestFile(files + QStringLiteral("notes.txt")), "first");
    EXPECT_EQ(readTestFile(files + QStringLiteral("notes.txt.2")), "second");
    EXPECT_EQ(readTestFile(files + QStringLiteral("notes.txt.3")), "stray");
    EXPECT_EQ(readTestFile(files + QStringLiteral("notes.txt.4")), "third");
    expectRecord(files + QStringLiteral("notes.txt"), first);
    expectRecord(files + QStringLiteral("notes.txt.2"), second);
    expectRecord(files + QStringLiteral("notes.txt.4"), third);
    // No record for 3 remains from passing that name by. A digit sorts before a letter, which puts
    // the plain notes.txt last.
    EXPECT_EQ(entriesOf(homeTrash() + QStringLiteral("/info")),
              (QStringList{"notes.txt.2.trashinfo", "notes.txt.4.trashinfo", "notes.txt.trashinfo"}));
}

TEST_F(DesktopTrashTest, ANameTooLongForItsRecordIsShortenedBeforeAWholeCharacter)
{
    // 125 two-byte characters: 250 bytes, which with ".trashinfo" pass the 255 a name may have.
    const QString item = write(QStringLiteral("w/") + QString(125, QChar(0x00FC)));

    const auto trashed = DesktopTrash::moveToTrash(item);

    ASSERT_TRUE(trashed.has_value()) << trashed.error().message.toStdString();
    // 255 less the 10 bytes of ".trashinfo" leaves 245; at two bytes a character that is 122 whole
    // characters, or 244 bytes, and the odd byte stays unused.
    EXPECT_EQ(QFileInfo(*trashed).fileName(), QString(122, QChar(0x00FC)));
    expectRecord(*trashed, item);
}

TEST_F(DesktopTrashTest, TrashesAFolderWithEverythingInside)
{
    write(QStringLiteral("w/project/a.txt"), "alpha");
    write(QStringLiteral("w/project/sub/b.txt"), "beta");

    const auto trashed = DesktopTrash::moveToTrash(pathFor(QStringLiteral("w/project")));

    ASSERT_TRUE(trashed.has_value()) << trashed.error().message.toStdString();
    EXPECT_EQ(*trashed, homeTrash() + QStringLiteral("/files/project"));
    EXPECT_EQ(readTestFile(*trashed + QStringLiteral("/a.txt")), "alpha");
    EXPECT_EQ(readTestFile(*trashed + QStringLiteral("/sub/b.txt")), "beta");
    EXPECT_FALSE(QFileInfo::exists(pathFor(QStringLiteral("w/project"))));
    expectRecord(*trashed, pathFor(QStringLiteral("w/project")));
}

TEST_F(DesktopTrashTest, TrashesLinksThemselvesEvenDanglingOrInALoop)
{
    const QString target = write(QStringLiteral("w/target.txt"), "target");
    QDir().mkpath(pathFor(QStringLiteral("w/folder")));
    // Targets are relative and so resolve beside each link: one is missing, two point at each
    // other, one at itself, and two reach a real file and folder that must stay.
    const struct {
        const char *link;
        QByteArray to;
    } rows[] = {
        {"w/dangling", "missing.txt"},
        {"w/loop-a", "loop-b"},
        {"w/loop-b", "loop-a"},
        {"w/self", "self"},
        {"w/to-file", "target.txt"},
        {"w/to-folder", "folder"},
    };
    // All links are made before the first is moved; once loop-a is gone, loop-b has turned into a
    // dangling link by its own turn.
    for (const auto &row : rows)
        ASSERT_EQ(::symlink(row.to.constData(), encodedPath(pathFor(QString::fromLatin1(row.link))).constData()), 0);

    for (const auto &row : rows) {
        const QString link = pathFor(QString::fromLatin1(row.link));
        const auto trashed = DesktopTrash::moveToTrash(link);
        ASSERT_TRUE(trashed.has_value()) << row.link << ": " << trashed.error().message.toStdString();
        EXPECT_TRUE(isLinkTo(*trashed, row.to)) << row.link;
        // isSymLink() looks at the link itself; exists() follows it and would report a dangling
        // link as gone even if it were still there.
        EXPECT_FALSE(QFileInfo(link).isSymLink()) << row.link;
        expectRecord(*trashed, link);
    }
    EXPECT_EQ(readTestFile(target), "target");
    EXPECT_TRUE(QFileInfo(pathFor(QStringLiteral("w/folder"))).isDir());
}

TEST_F(DesktopTrashTest, RecordsThePathThroughLinkedFoldersAsItReallyIs)
{
    const QString item = write(QStringLiteral("real/notes.txt"));
    ASSERT_EQ(::symlink("real", encodedPath(pathFor(QStringLiteral("linked"))).constData()), 0);

    const auto trashed = DesktopTrash::moveToTrash(pathFor(QStringLiteral("linked/notes.txt")));

    ASSERT_TRUE(trashed.has_value()) << trashed.error().message.toStdString();
    // The root may itself be reached through a link, so the expected path starts from its
    // canonical form.
    const QString canonicalRoot = QFileInfo(root()).canonicalFilePath();
    expectRecord(*trashed, canonicalRoot + QStringLiteral("/real/notes.txt"));
    EXPECT_FALSE(QFileInfo::exists(item));
}

TEST_F(DesktopTrashTest, AMissingItemIsReportedAndNoRecordIsLeft)
{
    const auto trashed = DesktopTrash::moveToTrash(pathFor(QStringLiteral("w/missing.txt")));

    ASSERT_FALSE(trashed.has_value());
    EXPECT_EQ(trashed.error().systemError, ENOENT);
    EXPECT_EQ(trashed.error().message, QStringLiteral("No such file or directory."));
    EXPECT_TRUE(entriesOf(homeTrash() + QStringLiteral("/info")).isEmpty());
}

TEST_F(DesktopTrashTest, AHomeTrashThatCannotBeMadeIsReportedAndTheItemStays)
{
    // Works for any user, the superuser too: no folder can be made inside a file.
    write(QStringLiteral("blocker"));
    // Replaces the path from SetUp with one that runs through a plain file, so making
    // `blocker/data` fails with ENOTDIR. The message names the `files` folder that was wanted, not
    // the level that failed.
    qputenv("XDG_DATA_HOME", encodedPath(pathFor(QStringLiteral("blocker/data"))));
    const QString item = write(QStringLiteral("w/notes.txt"), "still here");

    const auto trashed = DesktopTrash::moveToTrash(item);

    ASSERT_FALSE(trashed.has_value());
    EXPECT_EQ(trashed.error().code, FileOperationError::Code::other);
    EXPECT_EQ(trashed.error().systemError, ENOTDIR);
    EXPECT_EQ(trashed.error().message, QStringLiteral("Could not make the Trash folder “%1”: Not a directory.")
                                           .arg(pathFor(QStringLiteral("blocker/data/Trash/files"))));
    EXPECT_EQ(readTestFile(item), "still here");
}

TEST_F(DesktopTrashTest, AReadOnlyTrashIsReportedAndTheItemStays)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes in read-only folders";
    QDir().mkpath(homeTrash() + QStringLiteral("/files"));
    QDir().mkpath(homeTrash() + QStringLiteral("/info"));
    // Mode 0500 still lets the folder be listed and entered but not written. `files` stays
    // writable, so finding it empty afterwards shows that the record comes before the move.
    ASSERT_EQ(::chmod(encodedPath(homeTrash() + QStringLiteral("/info")).constData(), 0500), 0);
    const QString item = write(QStringLiteral("w/notes.txt"), "still here");

    const auto trashed = DesktopTrash::moveToTrash(item);
    ::chmod(encodedPath(homeTrash() + QStringLiteral("/info")).constData(), 0700);

    ASSERT_FALSE(trashed.has_value());
    EXPECT_EQ(trashed.error().systemError, EACCES);
    EXPECT_TRUE(trashed.error().message.startsWith(QStringLiteral("Could not write “%1/info/notes.txt.trashinfo”").arg(homeTrash())))
        << trashed.error().message.toStdString();
    EXPECT_EQ(readTestFile(item), "still here");
    EXPECT_TRUE(entriesOf(homeTrash() + QStringLiteral("/files")).isEmpty());
}

TEST_F(DesktopTrashTest, AnItemThatCannotMoveTakesItsRecordBack)
{
    if (::geteuid() != 0) {
        // A folder the user may not change: the record is written, the rename refused.
        const QString item = write(QStringLiteral("w/notes.txt"), "still here");
        // Renaming takes an entry out of `w`, which needs write permission on that folder, not on
        // the file.
        ASSERT_EQ(::chmod(encodedPath(pathFor(QStringLiteral("w"))).constData(), 0500), 0);
        const auto trashed = DesktopTrash::moveToTrash(item);
        ::chmod(encodedPath(pathFor(QStringLiteral("w"))).constData(), 0700);
        ASSERT_FALSE(trashed.has_value());
        EXPECT_EQ(trashed.error().systemError, EACCES);
        EXPECT_EQ(readTestFile(item), "still here");
    } else {
        // The superuser may change any folder, but no one may rename a mount point.
        SmallFileSystem mounted(pathFor(QStringLiteral("w/mounted")), 64 * 1024);
        if (!mounted.isMounted())
            GTEST_SKIP() << "no second file system: " << mounted.reason().toStdString();
        writeTestFile(mounted.path() + QStringLiteral("/inside.txt"), "still here");
        const auto trashed = DesktopTrash::moveToTrash(mounted.path());
        ASSERT_FALSE(trashed.has_value());
        EXPECT_EQ(trashed.error().systemError, EBUSY);
        EXPECT_EQ(trashed.error().message, QStringLiteral("Device or resource busy."));
        EXPECT_EQ(readTestFile(mounted.path() + QStringLiteral("/inside.txt")), "still here");
    }
    // Both ways end alike: the record written ahead of the move has been removed again.
    EXPECT_TRUE(entriesOf(homeTrash() + QStringLiteral("/info")).isEmpty());
    EXPECT_TRUE(entriesOf(homeTrash() + QStringLiteral("/files")).isEmpty());
}

TEST_F(DesktopTrashTest, AFolderHoldingTheTrashIsRefused)
{
    qputenv("XDG_DATA_HOME", encodedPath(pathFor(QStringLiteral("w/data"))));
    QDir().mkpath(pathFor(QStringLiteral("w/data/Trash/files")));
    write(QStringLiteral("w/notes.txt"));

    // Goes from a folder two levels above the Trash down to the Trash itself; moving any of them
    // would put the Trash inside itself.
    for (const char *relative : {"w", "w/data", "w/data/Trash"}) {
        const auto trashed = DesktopTrash::moveToTrash(pathFor(QString::fromLatin1(relative)));
        ASSERT_FALSE(trashed.has_value()) << relative;
        EXPECT_EQ(trashed.error().message, QStringLiteral("The Trash is inside it.")) << relative;
    }
    EXPECT_TRUE(QFileInfo::exists(pathFor(QStringLiteral("w/notes.txt"))));
    EXPECT_TRUE(entriesOf(pathFor(QStringLiteral("w/data/Trash/info"))).isEmpty());
}

// A folder of the test's own in /dev/shm, a file system of its own on Linux; whatever the test
// leaves in the Trash of /dev/shm is removed again, and that Trash too when the test made it.
class SharedMemoryFolder {
public:
    // Notes whether the user has a Trash here before the test can make one, so that the destructor
    // never removes a Trash that was there already.
    SharedMemoryFolder() : m_madeTrash(!QFileInfo::exists(trash())) {}
    ~SharedMemoryFolder()
    {
        // Just the items handed to trashed() are taken out. The first call clears a folder, the
        // second a file, and the third removes the item's record.
        for (const QString &item : m_trashed) {
            const QFileInfo trashed(item);
            QDir(item).removeRecursively();
            QFile::remove(item);
            QFile::remove(trash() + QStringLiteral("/info/") + trashed.fileName() + QStringLiteral(".trashinfo"));
        }
        // rmdir() takes only empty folders, so anything else that has come into this Trash since
        // keeps it standing; the inner folders go first so the outer one can be empty.
        if (m_madeTrash)
            for (const QString &folder : QStringList{trash() + QStringLiteral("/files"), trash() + QStringLiteral("/info"), trash()})
                ::rmdir(encodedPath(folder).constData());
    }
    SharedMemoryFolder(const SharedMemoryFolder &) = delete;
    SharedMemoryFolder &operator=(const SharedMemoryFolder &) = delete;

    static QString trash() { return QStringLiteral("/dev/shm/.Trash-") + uidText(); }
    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }
    void trashed(const QString &item) { m_trashed << item; }

private:
    bool m_madeTrash;
    QStringList m_trashed;
    QTemporaryDir m_folder{QStringLiteral("/dev/shm/halvenor-trash-XXXXXX")};
};

TEST_F(DesktopTrashTest, AnItemOnAnotherFileSystemGoesToThatFileSystemsTrash)
{
    // Made first because deviceOf() gives dev_t(-1) for a missing folder, which would pass for
    // another file system.
    QDir().mkpath(dataHome());
    if (!QFileInfo(QStringLiteral("/dev/shm")).isDir() || deviceOf(QStringLiteral("/dev/shm")) == deviceOf(dataHome()))
        GTEST_SKIP() << "/dev/shm is not a file system of its own here";
    // A shared `.Trash` could take the item instead of the `.Trash-` folder this test expects.
    if (QFileInfo::exists(QStringLiteral("/dev/shm/.Trash")))
        GTEST_SKIP() << "/dev/shm has a shared Trash, which is not the test's to fill";
    SharedMemoryFolder folder;
    ASSERT_TRUE(folder.isValid());
    const QString item = writeTestFile(folder.path() + QStringLiteral("/notes.txt"), "on tmpfs");

    const auto trashed = DesktopTrash::moveToTrash(item);

    ASSERT_TRUE(trashed.has_value()) << trashed.error().message.toStdString();
    // Told right after success is known, so the item is cleared away even if a later check fails.
    folder.trashed(*trashed);
    EXPECT_EQ(QFileInfo(*trashed).absolutePath(), SharedMemoryFolder::trash() + QStringLiteral("/files"));
    EXPECT_EQ(readTestFile(*trashed), "on tmpfs");
    EXPECT_FALSE(QFileInfo::exists(item));
    // In a Trash on the item's own file system the path is recorded from the top folder of that
    // file system, so the leading `/dev/shm/` is cut off.
    expectRecord(*trashed, item.mid(QStringLiteral("/dev/shm/").size()));
    EXPECT_FALSE(QFileInfo::exists(homeTrash() + QStringLiteral("/files/notes.txt")));
}

// For what only a private file system shows: its top folder is the test's alone.
class DesktopTrashVolumeTest : public DesktopTrashTest {
protected:
    void SetUp() override
    {
        DesktopTrashTest::SetUp();
        // Room for 1 MiB, mounted under the test's root. A skip here keeps the test body from
        // running, but TearDown() is still called.
        m_volume = std::make_unique<SmallFileSystem>(pathFor(QStringLiteral("volume")), 1024 * 1024);
        if (!m_volume->isMounted())
            GTEST_SKIP() << "no second file system: " << m_volume->reason().toStdString();
    }
    void TearDown() override
    {
        // Let go before the base tear-down, since the mount lies inside the root that belongs to
        // the base fixture.
        m_volume.reset();
        DesktopTrashTest::TearDown();
    }

    QString volume() const { return m_volume->path(); }
    SmallFileSystem &smallFileSystem() { return *m_volume; }

private:
    std::unique_ptr<SmallFileSystem> m_volume;
};

TEST_F(DesktopTrashVolumeTest, AStickySharedTrashFolderHoldsAFolderForEachUser)
{
    QDir().mkpath(volume() + QStringLiteral("/.Trash"));
    // Set by chmod because mkpath() makes folders with default permissions, without the sticky bit
    // that the shared Trash must have to be used.
    ASSERT_EQ(::chmod(encodedPath(volume() + QStringLiteral("/.Trash")).constData(), 01777), 0);
    const QString item = writeTestFile(volume() + QStringLiteral("/docs/notes.txt"), "shared");

    const auto trashed = DesktopTrash::moveToTrash(item);

    ASSERT_TRUE(trashed.has_value()) << trashed.error().message.toStdString();
    const QString own = volume() + QStringLiteral("/.Trash/") + uidText();
    EXPECT_EQ(*trashed, own + QStringLiteral("/files/notes.txt"));
    EXPECT_EQ(permissionsOf(own), mode_t(0700));
    expectRecord(*trashed, QStringLiteral("docs/notes.txt"));
    EXPECT_FALSE(QFileInfo::exists(volume() + QStringLiteral("/.Trash-") + uidText()));
}

TEST_F(DesktopTrashVolumeTest, ASharedTrashThatIsNotStickyOrIsALinkIsPassedBy)
{
    QDir().mkpath(pathFor(QStringLiteral("elsewhere")));
    // The target is sticky, so being a link is the one thing that rules it out; the second round
    // has a real folder that lacks just the sticky bit.
    ASSERT_EQ(::chmod(encodedPath(pathFor(QStringLiteral("elsewhere"))).constData(), 01777), 0);
    ASSERT_EQ(::symlink(encodedPath(pathFor(QStringLiteral("elsewhere"))).constData(),
                        encodedPath(volume() + QStringLiteral("/.Trash")).constData()), 0);
    const QString linked = writeTestFile(volume() + QStringLiteral("/a.txt"), "a");
    WarningCounter warnings;

    const auto first = DesktopTrash::moveToTrash(linked);

    ASSERT_TRUE(first.has_value()) << first.error().message.toStdString();
    const QString own = volume() + QStringLiteral("/.Trash-") + uidText();
    EXPECT_EQ(*first, own + QStringLiteral("/files/a.txt"));
    EXPECT_EQ(permissionsOf(own), mode_t(0700));
    expectRecord(*first, QStringLiteral("a.txt"));
    EXPECT_TRUE(entriesOf(pathFor(QStringLiteral("elsewhere"))).isEmpty());
    // Each shared Trash passed by gives one warning, which is why the count goes from 1 here to 2
    // at the end.
    EXPECT_EQ(warnings.count(), 1);

    ASSERT_TRUE(QFile::remove(volume() + QStringLiteral("/.Trash")));
    QDir().mkpath(volume() + QStringLiteral("/.Trash"));
    ASSERT_EQ(::chmod(encodedPath(volume() + QStringLiteral("/.Trash")).constData(), 0777), 0);
    const QString plain = writeTestFile(volume() + QStringLiteral("/b.txt"), "b");

    const auto second = DesktopTrash::moveToTrash(plain);

    ASSERT_TRUE(second.has_value()) << second.error().message.toStdString();
    EXPECT_EQ(*second, own + QStringLiteral("/files/b.txt"));
    EXPECT_TRUE(entriesOf(volume() + QStringLiteral("/.Trash")).isEmpty());
    EXPECT_EQ(warnings.count(), 2);
}

// The name being held by a plain file, no Trash can be made on the volume; the item is then copied
// to the home Trash and the original removed.
TEST_F(DesktopTrashVolumeTest, WithoutATrashOfItsOwnAFileSystemsItemIsCopiedToTheHomeTrash)
{
    // Something else holds the name of the user's Trash there, and there is no shared one.
    writeTestFile(volume() + QStringLiteral("/.Trash-") + uidText(), "not a folder");
    write(QStringLiteral("volume/docs/a.txt"), "alpha");
    write(QStringLiteral("volume/docs/sub/b.txt"), "beta");
    const QString item = volume() + QStringLiteral("/docs");

    const auto trashed = DesktopTrash::moveToTrash(item);

    ASSERT_TRUE(trashed.has_value()) << trashed.error().message.toStdString();
    EXPECT_EQ(*trashed, homeTrash() + QStringLiteral("/files/docs"));
    EXPECT_EQ(readTestFile(*trashed + QStringLiteral("/a.txt")), "alpha");
    EXPECT_EQ(readTestFile(*trashed + QStringLiteral("/sub/b.txt")), "beta");
    EXPECT_FALSE(QFileInfo::exists(item));
    // Absolute, as the record now lies in the home Trash and not on the item's own volume.
    expectRecord(*trashed, item);
}

TEST_F(DesktopTrashVolumeTest, AnItemOnAReadOnlyFileSystemIsRefusedBeforeAnythingIsCopied)
{
    const QString item = write(QStringLiteral("volume/notes.txt"), "read only");
    // The file has to be written before this. Its removal could not succeed afterwards, so the
    // call refuses up front instead of leaving a copy in the home Trash beside the original.
    ASSERT_TRUE(smallFileSystem().makeReadOnly());

    const auto trashed = DesktopTrash::moveToTrash(item);

    ASSERT_FALSE(trashed.has_value());
    EXPECT_EQ(trashed.error().systemError, EROFS);
    EXPECT_EQ(trashed.error().message,
              QStringLiteral("Could not remove it from “%1”: Read-only file system.").arg(QFileInfo(volume()).canonicalFilePath()));
    EXPECT_EQ(readTestFile(item), "read only");
    EXPECT_TRUE(entriesOf(homeTrash() + QStringLiteral("/files")).isEmpty());
    EXPECT_TRUE(entriesOf(homeTrash() + QStringLiteral("/info")).isEmpty());
}

} // namespace
