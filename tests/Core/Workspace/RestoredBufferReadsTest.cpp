/*
 * Checks the reads that are started for restored buffers, each identified by its UUID. Files and
 * backups are set up first, one start covers three buffers, and each result is taken by id and can
 * then be handed on to build a document.
 */
#include "Core/Workspace/RestoredBufferReads.h"

#include "Core/Session/SessionSnapshotStore.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

class RestoredBufferReadsTest : public IsolatedTest {
protected:
    QString write(const QString &name, const QByteArray &content)
    {
        return writeTestFile(pathFor(name), content);
    }
};

TEST_F(RestoredBufferReadsTest, EachBufferGetsItsFileItsBackupAndTheStampBeforeTheRead)
{
    SessionSnapshotStore backups(pathFor(QStringLiteral("backups")));
    const QUuid dirty = QUuid::createUuid(), clean = QUuid::createUuid(), gone = QUuid::createUuid();
    backups.write(QStringLiteral("unsaved"), 1, dirty);
    // The backup has to be on disk before the reads start, or the dirty buffer could miss it.
    backups.waitForWrites();
    const QUrl notes = QUrl::fromLocalFile(write(QStringLiteral("notes.txt"), "on disk\n"));
    const QUrl missing = QUrl::fromLocalFile(pathFor(QStringLiteral("missing.txt")));

    // The first flag asks for the file and the second for the backup: the clean buffer asks for no
    // backup, the gone one for no file.
    RestoredBufferReads reads = RestoredBufferReads::start(
        {{dirty, notes, true, true}, {clean, notes, true, false}, {gone, missing, false, true}}, backups);
    std::optional<RestoredBufferReads::Read> cleanRead = reads.take(clean);
    // Three layers: the buffer is known, its file was asked for, and reading it succeeded.
    ASSERT_TRUE(cleanRead && cleanRead->file && *cleanRead->file);
    EXPECT_EQ((*cleanRead->file)->text, QStringLiteral("on disk\n"));
    EXPECT_FALSE(cleanRead->backup);
    EXPECT_FALSE(reads.take(clean)) << "handed over once";

    const std::optional<RestoredBufferReads::Read> dirtyRead = reads.take(dirty);
    ASSERT_TRUE(dirtyRead);
    EXPECT_EQ(dirtyRead->backup, QStringLiteral("unsaved"));
    const std::optional<RestoredBufferReads::Read> goneRead = reads.take(gone);
    ASSERT_TRUE(goneRead);
    EXPECT_FALSE(goneRead->file);
    EXPECT_FALSE(goneRead->backup) << "no backup was written for it";
    EXPECT_EQ(goneRead->url, missing);
    EXPECT_FALSE(reads.take(QUuid::createUuid()));

    // A write after the read: the document built from it sees the disk move on.
    write(QStringLiteral("notes.txt"), "written after the read\n");
    // The stamp predates the second write, so the document keeps the text read earlier yet notices
    // the change on disk.
    auto document = EditorDocument::open(notes, clean, std::move(*cleanRead->file), cleanRead->stamp);
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)->textStorage().string(), QStringLiteral("on disk\n"));
    EXPECT_TRUE((*document)->hasExternalChanges());
}

} // namespace
