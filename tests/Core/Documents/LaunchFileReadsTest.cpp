#include "Core/Documents/LaunchFileReads.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Settings/AppSettings.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class LaunchFileReadsTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        AppSettings::resetSharedForTesting();
    }

    void TearDown() override
    {
        LaunchFileReads::discard();
        IsolatedTest::TearDown();
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        return writeTestFile(pathFor(name), bytes);
    }
};

// Only regular files up to the size are read, each handed out once; folders, pipes (which would
// hang the read) and larger files are left to the window's own ways.
TEST_F(LaunchFileReadsTest, ReadsTheSmallRegularFilesOnceEach)
{
    const QString small = write(QStringLiteral("small.txt"), "one\r\ntwo\r\n");
    const QString large = write(QStringLiteral("large.txt"), QByteArray(200, 'x'));
    const QString folder = pathFor(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = pathFor(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    LaunchFileReads::start({small, large, folder, pipe, pathFor(QStringLiteral("missing"))}, 100);
    std::optional<LaunchFileReads::Read> read = LaunchFileReads::take(small);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->file);
    EXPECT_EQ(read->file->text, QStringLiteral("one\ntwo\n"));
    EXPECT_EQ(read->lineStarts, (std::vector<qsizetype>{0, 4, 8}));
    EXPECT_TRUE(read->stamp);
    EXPECT_FALSE(LaunchFileReads::take(small));
    for (const QString &other : {large, folder, pipe})
        EXPECT_FALSE(LaunchFileReads::take(other)) << other.toStdString();
}

// A file written between its read and the document that asks for it is read again.
TEST_F(LaunchFileReadsTest, AFileChangedSinceItsReadIsReadAgain)
{
    const QString path = write(QStringLiteral("changing.txt"), "before\n");
    LaunchFileReads::start({path}, 1024);
    // Asking for a path never read waits for the reads all the same.
    EXPECT_FALSE(LaunchFileReads::take(pathFor(QStringLiteral("never-read.txt"))));
    write(QStringLiteral("changing.txt"), "after, and longer\n");
    EXPECT_FALSE(LaunchFileReads::take(path));

    const std::expected<std::unique_ptr<EditorDocument>, TextFileError> opened
        = EditorDocument::open(QUrl::fromLocalFile(path), QUuid::createUuid());
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)->textStorage().string(), QStringLiteral("after, and longer\n"));
}

// A document opened on a launch file takes its read: the same text, line by line, as its own
// read would give, and nothing is left to take afterwards; what nobody took goes with `discard`.
TEST_F(LaunchFileReadsTest, ADocumentTakesTheReadOfItsFile)
{
    const QString path = write(QStringLiteral("launched.c"), "int a;\r\nint b;\r\n\r\nint c;");
    const QString other = write(QStringLiteral("other.c"), "int d;\n");
    LaunchFileReads::start({path, other}, 1024);

    const std::expected<std::unique_ptr<EditorDocument>, TextFileError> opened
        = EditorDocument::open(QUrl::fromLocalFile(path), QUuid::createUuid());
    ASSERT_TRUE(opened);
    const TextStorage &storage = (*opened)->textStorage();
    EXPECT_EQ(storage.string(), QStringLiteral("int a;\nint b;\n\nint c;"));
    ASSERT_EQ(storage.lineCount(), 4);
    EXPECT_EQ(storage.lineStart(3), 15);
    EXPECT_EQ((*opened)->lineEnding(), LineEnding::crlf);
    EXPECT_FALSE((*opened)->isDirty());
    // The line index reads the starts the launch thread found for the storage.
    LineIndex &index = (*opened)->lineIndex();
    index.rebuildIfNeeded(storage);
    EXPECT_EQ(index.lineNumber(13), 2);
    EXPECT_EQ(index.lineNumber(14), 3);
    EXPECT_EQ(index.lineNumber(15), 4);
    EXPECT_FALSE(LaunchFileReads::take(path));

    LaunchFileReads::discard();
    EXPECT_FALSE(LaunchFileReads::take(other));
}

} // namespace
