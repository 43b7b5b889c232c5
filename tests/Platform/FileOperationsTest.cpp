/*
 * Runs the file operations on real files in a folder of the test's own and then looks at what is
 * left on disk. makeProject builds a tree holding both plain files and symbolic links, and
 * expectProjectCopy checks that the same tree arrived elsewhere, so copying and moving are judged
 * by one measure. Operations answer with std::expected: the tests read the code, systemError or
 * message of a failure, then check that source and target were left as they should be. Two tests
 * skip themselves where the failure or the second file system they need cannot be had.
 */
#include "Platform/FileOperations.h"

#include "support/IsolatedTest.h"
#include "support/SmallFileSystem.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileOperationsTest : public IsolatedTest {
protected:
    // Callers pass names such as "project/sub/b.txt" without making the folders first, so this
    // relies on writeTestFile to create them.
    void write(const QString &relative, const QByteArray &bytes)
    {
        writeTestFile(pathFor(relative), bytes);
    }

    // A file that cannot be opened reads as "<missing>", which keeps it apart from an empty file
    // and makes a comparison with expected text fail visibly.
    QByteArray read(const QString &relative)
    {
        QFile file(pathFor(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // A folder with a file, a nested folder, a link to a file outside and a link back up.
    void makeProject(const QString &relative)
    {
        write(relative + QStringLiteral("/a.txt"), "alpha");
        write(relative + QStringLiteral("/sub/b.txt"), "beta");
        write(QStringLiteral("outside/secret.txt"), "secret");
        // An ASSERT inside a helper ends only the helper, which has to return void for it; the
        // calling test carries on after a failure here.
        ASSERT_TRUE(QFile::link(pathFor(QStringLiteral("outside/secret.txt")), pathFor(relative + QStringLiteral("/sub/secret-link"))));
        // The target ".." is resolved from sub, so loop leads back to the project folder. A copy
        // that followed it would descend through sub/loop/sub/loop without end.
        ASSERT_EQ(::symlink("..", QFile::encodeName(pathFor(relative + QStringLiteral("/sub/loop"))).constData()), 0);
    }

    void expectProjectCopy(const QString &relative)
    {
        EXPECT_EQ(read(relative + QStringLiteral("/a.txt")), "alpha");
        EXPECT_EQ(read(relative + QStringLiteral("/sub/b.txt")), "beta");
        EXPECT_TRUE(QFileInfo(pathFor(relative + QStringLiteral("/sub/secret-link"))).isSymLink());
        // The target lies outside the copied tree, so the copied link has to name the same
        // absolute path as the original did.
        EXPECT_EQ(QFileInfo(pathFor(relative + QStringLiteral("/sub/secret-link"))).symLinkTarget(),
                  pathFor(QStringLiteral("outside/secret.txt")));
        EXPECT_TRUE(QFileInfo(pathFor(relative + QStringLiteral("/sub/loop"))).isSymLink());
    }
};

TEST_F(FileOperationsTest, NothingEverReplacesAnExistingItem)
{
    write(QStringLiteral("source.txt"), "mine");
    write(QStringLiteral("taken.txt"), "theirs");
    QDir().mkpath(pathFor(QStringLiteral("folder")));
    QDir().mkpath(pathFor(QStringLiteral("taken-folder")));

    // All seven operations run while this array is being filled, before the first check, and they
    // share the same four items. Each row therefore depends on the earlier ones having changed
    // nothing: had the first move gone through, source.txt would be gone for the rename. A plain
    // POSIX rename replaces an existing file and even an empty folder, so those rows need an
    // explicit refusal.
    const struct {
        const char *name;
        std::expected<void, FileOperationError> result;
    } rows[] = {
        {"move a file onto a file", FileOperations::move(pathFor("source.txt"), pathFor("taken.txt"))},
        {"rename a file onto a file", FileOperations::rename(pathFor("source.txt"), pathFor("taken.txt"))},
        {"move a folder onto an empty folder", FileOperations::move(pathFor("folder"), pathFor("taken-folder"))},
        {"copy a file onto a file", FileOperations::copy(pathFor("source.txt"), pathFor("taken.txt"))},
        {"copy a folder onto a folder", FileOperations::copy(pathFor("folder"), pathFor("taken-folder"))},
        {"create a file over a file", FileOperations::createFile(pathFor("taken.txt"))},
        {"create a folder over a folder", FileOperations::createFolder(pathFor("taken-folder"))},
    };
    for (const auto &row : rows) {
        // This has to stop the test, because calling error() on a result that holds a value is
        // undefined.
        ASSERT_FALSE(row.result.has_value()) << row.name;
        EXPECT_EQ(row.result.error().code, FileOperationError::Code::exists) << row.name;
        EXPECT_FALSE(row.result.error().message.isEmpty()) << row.name;
    }
    EXPECT_EQ(read(QStringLiteral("source.txt")), "mine");
    EXPECT_EQ(read(QStringLiteral("taken.txt")), "theirs");
    EXPECT_TRUE(QFileInfo(pathFor(QStringLiteral("folder"))).isDir());
}

TEST_F(FileOperationsTest, CopiesFoldersWithLinksAsLinksNeverFollowingThem)
{
    makeProject(QStringLiteral("project"));

    ASSERT_TRUE(FileOperations::copy(pathFor("project"), pathFor("copy")).has_value());

    expectProjectCopy(QStringLiteral("copy"));
    // The copy must leave its source in place, unlike a move.
    EXPECT_EQ(read(QStringLiteral("project/a.txt")), "alpha");
}

TEST_F(FileOperationsTest, AFailedCopyTakesBackWhatItCopied)
{
    // Mode 0 does not stop root from reading, so the copy would succeed and there would be no
    // failure to observe.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads unreadable files, so the copy cannot be made to fail this way";
    write(QStringLiteral("project/a.txt"), "alpha");
    // One file stays readable and the other loses all its permissions below, so the copy can
    // already have created the folder and a.txt when it fails.
    write(QStringLiteral("project/z.txt"), "zulu");
    ::chmod(QFile::encodeName(pathFor("project/z.txt")).constData(), 0);

    EXPECT_FALSE(FileOperations::copy(pathFor("project"), pathFor("copy")).has_value());
    // The target folder itself has to go, not just the files in it.
    EXPECT_FALSE(QFileInfo::exists(pathFor(QStringLiteral("copy"))));
}

TEST_F(FileOperationsTest, MovesAcrossFileSystemsCompletelyOrNotAtAll)
{
    // The limit of 256 KiB is what later makes the 512 KiB file impossible to store.
    SmallFileSystem small(pathFor(QStringLiteral("small")), 256 * 1024);
    if (!small.isMounted())
        GTEST_SKIP() << "no second file system: " << small.reason().toStdString();
    makeProject(QStringLiteral("project"));

    // Renaming alone never copies.
    const auto renamed = FileOperations::rename(pathFor("project"), pathFor("small/moved"));
    ASSERT_FALSE(renamed.has_value());
    // EXDEV is the system's answer to a rename between two file systems; rename passes it on where
    // move goes on to carry the data over.
    EXPECT_EQ(renamed.error().systemError, EXDEV);
    EXPECT_FALSE(QFileInfo::exists(pathFor(QStringLiteral("small/moved"))));

    ASSERT_TRUE(FileOperations::move(pathFor("project"), pathFor("small/moved")).has_value());
    expectProjectCopy(QStringLiteral("small/moved"));
    EXPECT_FALSE(QFileInfo::exists(pathFor(QStringLiteral("project"))));

    // Too large for what is left: the partial copy goes and the original stays whole.
    write(QStringLiteral("big/one.bin"), QByteArray(64 * 1024, 'x'));
    // The first file would fit into 256 KiB by its size and this one never can, so the move fails
    // in whichever order the two are taken.
    write(QStringLiteral("big/two.bin"), QByteArray(512 * 1024, 'y'));
    const auto failed = FileOperations::move(pathFor("big"), pathFor("small/big"));
    ASSERT_FALSE(failed.has_value());
    // Any code but exists will do, which shows that the failure did not come from a name already
    // taken.
    EXPECT_NE(failed.error().code, FileOperationError::Code::exists);
    EXPECT_FALSE(QFileInfo::exists(pathFor(QStringLiteral("small/big"))));
    EXPECT_EQ(read(QStringLiteral("big/two.bin")).size(), 512 * 1024);
    EXPECT_EQ(read(QStringLiteral("big/one.bin")).size(), 64 * 1024);

    // Back again onto a name that is taken there: refused, nothing moved.
    write(QStringLiteral("back/a.txt"), "already");
    EXPECT_EQ(FileOperations::move(pathFor("small/moved/a.txt"), pathFor("back/a.txt")).error().code,
              FileOperationError::Code::exists);
    EXPECT_EQ(read(QStringLiteral("back/a.txt")), "already");
    EXPECT_EQ(read(QStringLiteral("small/moved/a.txt")), "alpha");
}

TEST_F(FileOperationsTest, TrashingMakesAMissingHomeTrashAndReportsWhatFails)
{
    // Without this variable the data folder falls back to .local/share under the home folder,
    // which the next line removes so that the trash has to be built from nothing.
    qunsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(QDir(home() + QStringLiteral("/.local/share")).removeRecursively());
    write(QStringLiteral("w/notes.txt"), "notes");
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(pathFor(QStringLiteral("w"))));

    const auto trashed = FileOperations::moveToTrash(pathFor("w/notes.txt"));
    // The old working folder is restored before any assertion can end the test, since the setting
    // belongs to the whole process.
    QDir::setCurrent(current);

    ASSERT_TRUE(trashed.has_value()) << trashed.error().message.toStdString();

    const QString trash = home() + QStringLiteral("/.local/share/Trash");
    EXPECT_EQ(read(QStringLiteral("home/.local/share/Trash/files/notes.txt")), "notes");
    // The freedesktop.org trash layout pairs each item in files with a .trashinfo record of the
    // same name in info.
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/info/notes.txt.trashinfo")));
    EXPECT_FALSE(QFileInfo::exists(pathFor(QStringLiteral("w/notes.txt"))));
    // Never into a "files" folder of the current one, where a missing data folder once sent it.
    EXPECT_FALSE(QFileInfo::exists(pathFor(QStringLiteral("w/files"))));

    // The file has just gone to the trash, so the same path now serves as one that does not exist.
    const auto missing = FileOperations::moveToTrash(pathFor("w/notes.txt"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().systemError, ENOENT);
    EXPECT_FALSE(missing.error().message.isEmpty());
}

} // namespace
