/*
 * Drives the controller through text import, text export, backup and deletion, and checks what it
 * reports against what is left on disk. Tests preset the answer of a panel or an alert, call one
 * action, then compare the error text, the notes and the raw file bytes. Import and deletion
 * finish later, so their results are read after a wait, while exports and backups are checked
 * straight after the call. Much of the checking is about what must not change: a refused,
 * cancelled or failed action leaves the vault file as it was.
 */
#include "VaultControllerFixture.h"

#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QString utf8Refusal = u"Choose a UTF-8 text file."_qs;
const QString exportRefusal = u"Choose a text filename, not a vault filename."_qs;

// Follows links, as an export to a link would be judged by its target. The mask drops the file
// type bits, so a regular file with mode 0100600 compares equal to plain 0600.
mode_t exportedMode(const QString &path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

class VaultFileActionsTest : public VaultControllerFixture {
protected:
    // The answer stays in place until it is set again, so it must be chosen before the action that
    // asks for it.
    void choose(const QString &path) { panels.saveAt = QUrl::fromLocalFile(path); }
    void chooseToOpen(const QString &path) { panels.toOpen = {QUrl::fromLocalFile(path)}; }

    // A vault whose file another writer changed, so that the last edit is held in memory only.
    SecretBytes conflicted()
    {
        // The order matters: the controller has to read its vault before the other writer replaces
        // the file, or there would be nothing to conflict with. The returned key belongs to the
        // controller's own vault, not to the one now on disk, and so opens a later backup of the
        // held notes.
        SecretBytes key = unlocked({note(u"One"_qs, u"first"_qs)});
        writeVault({note(u"Theirs"_qs, u"other writer"_qs)}, vaultPath());
        controller->addNote();
        EXPECT_FALSE(controller->flush());
        EXPECT_TRUE(controller->isDirty());
        return key;
    }
};

struct ImportCase {
    // Also names the folder made for the case, so it has to be unique and usable as a file name.
    const char *name;
    // Makes the file to import; its path.
    std::function<QString(const QString &folder)> make;
    // None: imported.
    std::optional<QString> refusal;
};

TEST_F(VaultFileActionsTest, importTakesStrictUtf8TextFromRegularFilesAndRefusesTheRest)
{
    const auto written = [](const QString &name, const QByteArray &bytes) {
        return [name, bytes](const QString &folder) { return writeTestFile(folder + u'/' + name, bytes); };
    };
    // In "latin1" the byte E9 announces a three-byte sequence, but a space follows, so decoding
    // fails. The "binary" bytes are all below 0x80 and would decode as UTF-8, so that refusal
    // needs a check beyond decoding. Its length of 10 is given because the array would otherwise
    // end at the first zero byte, and its literal is split so that the E of ELF isn't read as part
    // of the hex escape. "oversized" is one byte past the limit.
    const ImportCase cases[] = {
        {"utf8", written(u"notes.md"_qs, "caf\xC3\xA9\n"), std::nullopt},
        {"latin1", written(u"latin.txt"_qs, "caf\xE9 au lait"), utf8Refusal},
        {"binary", written(u"data.bin"_qs, QByteArray("\x7F" "ELF\x02\x01\x01\x00\x00\x00", 10)), utf8Refusal},
        {"oversized", written(u"big.txt"_qs, QByteArray(VaultCrypto::largestFile + 1, 'a')), u"Choose a text file of at most 8 MiB."_qs},
        {"fifo",
         [](const QString &folder) {
             // Opening a pipe for reading normally waits for a writer, and none ever comes here.
             // An import that didn't look at the file type would hang instead of reporting the
             // refusal.
             const QString path = folder + u"/pipe"_qs;
             ::mkfifo(QFile::encodeName(path).constData(), 0600);
             return path;
         },
         u"The file “pipe” couldn’t be opened because it is a pipe, not a regular file."_qs},
        // Claims no size and then holds bytes, as a file still being written does.
        {"growing", [](const QString &) { return u"/proc/self/status"_qs; },
         u"“status” changed while it was read. Import it once nothing is writing to it."_qs},
    };
    for (const ImportCase &test : cases) {
        SCOPED_TRACE(test.name);
        // Lets go of the previous case's controller before a new vault is set up, so no notes or
        // error text carry over.
        controller.reset();
        const QString folder = pathFor(QString::fromLatin1(test.name));
        QDir().mkpath(folder);
        const VaultNote kept = note(u"Kept"_qs, u"kept"_qs);
        unlocked({kept});
        const QString path = test.make(folder);
        chooseToOpen(path);
        controller->importText();
        // The import ends after importText() has returned; the error and the notes mean nothing
        // until the controller is no longer busy.
        ASSERT_TRUE(awaitNotBusy());
        if (test.refusal) {
            EXPECT_EQ(controller->errorText().toStdString(), test.refusal->toStdString());
            // A refusal must add no note and also leave nothing to save, or a failed import would
            // cause a needless write.
            EXPECT_EQ(controller->notes(), QList<VaultNote> {kept});
            EXPECT_FALSE(controller->isDirty());
            continue;
        }
        ASSERT_EQ(controller->notes().size(), 2);
        // An imported note goes to the front of the list, is titled with the whole file name
        // including its extension, and becomes the selection.
        const VaultNote &added = controller->notes().constFirst();
        EXPECT_EQ(added.title, u"notes.md"_qs);
        EXPECT_EQ(added.text, u"café\n"_qs);
        EXPECT_EQ(controller->selection(), added.id);
        EXPECT_TRUE(QFileInfo::exists(path));
    }
}

TEST_F(VaultFileActionsTest, importingWithTheOpenPanelCancelledChangesNothing)
{
    const VaultNote kept = note(u"Kept"_qs, u"kept"_qs);
    unlocked({kept});
    // An empty list is how the open panel reports a cancel.
    panels.toOpen.clear();
    controller->importText();
    EXPECT_EQ(controller->notes(), QList<VaultNote> {kept});
    EXPECT_TRUE(controller->errorText().isEmpty());
}

TEST_F(VaultFileActionsTest, aCancelledSavePanelWritesNothing)
{
    unlocked({note(u"Title"_qs, u"text"_qs)});
    controller->recovery();
    // Listed after recovery(), so that the comparison covers the three save actions alone. Hidden
    // files are included to catch leftover temporary files.
    const QStringList before = QDir(root()).entryList(QDir::Files | QDir::Hidden);
    panels.saveAt.reset();
    for (const auto action : {&VaultController::exportText, &VaultController::backup, &VaultController::saveRecovery})
        (controller.get()->*action)();
    // Proves that each action got as far as asking; without this, an action that returned early
    // would pass the checks below.
    EXPECT_EQ(panels.askedToSave.size(), 3);
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden), before);
    EXPECT_TRUE(controller->errorText().isEmpty());
    // A backup can move the controller to another file, as it does after a conflict, so a
    // cancelled one must be shown not to.
    EXPECT_EQ(controller->filePath(), vaultPath());
}

TEST_F(VaultFileActionsTest, exportRefusesVaultNamesAndTheVaultThroughALinkAndWritesNothing)
{
    // The vault has to exist before its bytes are read; doing both inside the lambda lets the
    // result be const.
    const QByteArray vaultBytes = [&] {
        unlocked({note(u"a/b"_qs, u"secret text"_qs)});
        return readTestFile(vaultPath());
    }();
    const QString link = pathFor(u"innocent.txt"_qs);
    ASSERT_TRUE(QFile::link(vaultPath(), link));
    const QString linkedFolder = pathFor(u"linked"_qs);
    ASSERT_TRUE(QFile::link(root(), linkedFolder));
    // Four ways to reach a refusal: a vault extension in capitals on a path that doesn't exist, a
    // harmless name linking to the vault, the vault itself, and the vault through a linked folder.
    // The second can't be caught by its name, only by resolving the link.
    for (const QString &target : {pathFor(u"x.HALVENORVAULT"_qs), link, vaultPath(), QString(linkedFolder + u"/Private.halvenorvault"_qs)}) {
        SCOPED_TRACE(target.toStdString());
        choose(target);
        controller->exportText();
        EXPECT_EQ(controller->errorText(), exportRefusal);
        EXPECT_EQ(readTestFile(vaultPath()), vaultBytes);
    }
    EXPECT_FALSE(QFileInfo::exists(pathFor(u"x.HALVENORVAULT"_qs)));
    // The title "a/b" can't be a file name as it stands; the suggestion keeps what follows the
    // slash.
    EXPECT_EQ(panels.askedToSave.constLast().suggestedName, u"b"_qs);
    EXPECT_EQ(panels.askedToSave.constLast().message, u"Export an unencrypted copy. Anyone with access to this file can read it."_qs);
}

TEST_F(VaultFileActionsTest, anExportIsTheTextAloneForItsOwnerAndAnExistingFileKeepsItsPermissions)
{
    unlocked({note(u"Title"_qs, u"only the text\n"_qs)});
    const QString fresh = pathFor(u"fresh.txt"_qs);
    choose(fresh);
    controller->exportText();
    EXPECT_EQ(readTestFile(fresh), "only the text\n");
    EXPECT_EQ(exportedMode(fresh), 0600);

    // The mode is set explicitly to 0644 so that the umask has no say in it. It differs from the
    // 0600 of a fresh export, so the check below shows that the mode was kept and not merely
    // reset.
    const QString shared = writeTestFile(pathFor(u"shared.txt"_qs), "old");
    ::chmod(QFile::encodeName(shared).constData(), 0644);
    choose(shared);
    controller->exportText();
    EXPECT_EQ(readTestFile(shared), "only the text\n");
    EXPECT_EQ(exportedMode(shared), 0644);
    EXPECT_TRUE(controller->errorText().isEmpty());
}

TEST_F(VaultFileActionsTest, aFailingWriteNamesItsCauseAndLeavesTheOldFileAndTheVault)
{
    unlocked({note(u"Title"_qs, u"text"_qs)});
    const QByteArray vaultBytes = readTestFile(vaultPath());
    const QString existing = writeTestFile(pathFor(u"existing.txt"_qs), "old");
    {
        // Writes fail for as long as this object lives. The block ends before the files are
        // compared, and both messages are read inside it because the second failure replaces the
        // first.
        FullDisk full;
        choose(existing);
        controller->exportText();
        EXPECT_EQ(controller->errorText(), u"The file “existing.txt” couldn’t be saved: There isn’t enough space on the disk."_qs);
        choose(pathFor(u"Backup.halvenorvault"_qs));
        controller->backup();
        EXPECT_EQ(controller->errorText(), u"The file “Backup.halvenorvault” couldn’t be saved: There isn’t enough space on the disk."_qs);
    }
    EXPECT_EQ(readTestFile(existing), "old");
    // The backup target didn't exist before, so a failure must not leave an empty or partial file
    // under its name.
    EXPECT_FALSE(QFileInfo::exists(pathFor(u"Backup.halvenorvault"_qs)));
    EXPECT_EQ(readTestFile(vaultPath()), vaultBytes);
    EXPECT_TRUE(controller->isUnlocked());
}

TEST_F(VaultFileActionsTest, aBackupAfterAConflictBecomesTheVaultAndTakesTheNextEdit)
{
    const SecretBytes key = conflicted();
    const QByteArray theirs = readTestFile(vaultPath());
    const QString backup = pathFor(u"Vault Backup.halvenorvault"_qs);
    choose(backup);
    controller->backup();
    EXPECT_EQ(panels.askedToSave.constLast().suggestedName, u"Vault Backup.halvenorvault"_qs);
    EXPECT_FALSE(controller->isDirty());
    EXPECT_TRUE(controller->errorText().isEmpty());
    EXPECT_EQ(controller->filePath(), backup);
    // The backup opens with the key of the original session and holds the note that could not be
    // flushed.
    EXPECT_EQ(notesOnDisk(key, backup), controller->notes());

    // Shows that later saves follow the new path: the edit reaches the backup, while the other
    // writer's file keeps its bytes.
    controller->edit(controller->notes().constFirst().id, u"Edited"_qs, std::nullopt);
    ASSERT_TRUE(controller->flush()) << controller->errorText().toStdString();
    EXPECT_EQ(notesOnDisk(key, backup).constFirst().title, u"Edited"_qs);
    EXPECT_EQ(readTestFile(vaultPath()), theirs);
}

TEST_F(VaultFileActionsTest, aBackupOntoTheOpenVaultIsRefusedAndALockedVaultStillBacksUp)
{
    unlocked({note(u"One"_qs, u"first"_qs)});
    const QByteArray vaultBytes = readTestFile(vaultPath());
    choose(vaultPath());
    controller->backup();
    EXPECT_EQ(controller->errorText(), u"Choose a different file for your backup."_qs);
    EXPECT_EQ(readTestFile(vaultPath()), vaultBytes);

    controller->lock();
    const QString backup = pathFor(u"Locked.halvenorvault"_qs);
    choose(backup);
    controller->backup();
    // With the vault locked, the backup is a byte for byte copy of the file. Unlike the backup
    // after a conflict, it doesn't become the open vault.
    EXPECT_EQ(readTestFile(backup), vaultBytes);
    EXPECT_EQ(controller->filePath(), vaultPath());
    const auto envelope = VaultCrypto::decode(readTestFile(backup));
    ASSERT_TRUE(envelope);
    EXPECT_TRUE(VaultCrypto::unlock(*envelope, vaultPassword, false));
}

TEST_F(VaultFileActionsTest, deletingWithCancelChangesNothing)
{
    unlocked({note(u"One"_qs, u"first"_qs)});
    // The answer is an index into the alert's buttons: 0 is Cancel, which is also the default, and
    // 1 is Move to Trash.
    alerts.answer = 0;
    controller->deleteVault();
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_EQ(alerts.asked[0].messageText, u"Delete “Private.halvenorvault”?"_qs);
    EXPECT_EQ(alerts.asked[0].informativeText,
              u"The vault file moves to the Trash, and this computer's unlock for it is removed. Backups and copies "
              "elsewhere are untouched — their password and recovery key still open them."_qs);
    EXPECT_EQ(alerts.asked[0].buttons, (QStringList {u"Cancel"_qs, u"Move to Trash"_qs}));
    EXPECT_EQ(alerts.asked[0].defaultButton, 0);
    // Gives queued work time to run, so that a deletion started in spite of the cancel would show
    // up in the checks.
    settle();
    EXPECT_TRUE(QFileInfo::exists(vaultPath()));
    EXPECT_TRUE(controller->isUnlocked());
    EXPECT_TRUE(controller->isLoaded());
}

TEST_F(VaultFileActionsTest, deletingRemovesTheComputerUnlockThenTrashesTheFileIntoAFreshHomeTrash)
{
    unlocked({note(u"One"_qs, u"first"_qs)});
    computer.registered = {};
    controller->enableMacUnlock();
    // Enabling completes later; without this wait the deletion might start with no computer unlock
    // to remove.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->localID().has_value(); }, EventWaits::deadlineMs));
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    ASSERT_FALSE(dataHome.isEmpty());
    // The Trash folder must be missing at the start, so that the deletion is seen to create it
    // along with its "files" and "info" folders.
    ASSERT_FALSE(QFileInfo::exists(dataHome + u"/Trash"_qs));

    alerts.answer = 1;
    controller->deleteVault();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isLoaded(); }, EventWaits::deadlineMs)) << controller->errorText().toStdString();
    EXPECT_TRUE(computer.items.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(vaultPath()));
    EXPECT_EQ(QDir(dataHome + u"/Trash/files"_qs).entryList(QDir::Files | QDir::Hidden), QStringList {u"Private.halvenorvault"_qs});
    EXPECT_TRUE(QFileInfo::exists(dataHome + u"/Trash/info/Private.halvenorvault.trashinfo"_qs));
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_FALSE(controller->isUnlocked());
    EXPECT_FALSE(controller->envelope());
    EXPECT_FALSE(controller->filePath());
    EXPECT_TRUE(controller->errorText().isEmpty());
}

TEST_F(VaultFileActionsTest, aFailedMoveToTheTrashKeepsTheVaultOpenAndItsEditsToBeWritten)
{
    // A file system of its own can be made read-only without touching the rest of the test folder.
    // Where mounting isn't possible the test is skipped, not failed.
    SmallFileSystem disk(pathFor(u"disk"_qs), 256 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.reason().toStdString();
    const QString path = disk.path() + u"/Private.halvenorvault"_qs;
    const SecretBytes key = writeVault({note(u"One"_qs, u"first"_qs)}, path);
    make().load(QUrl::fromLocalFile(path));
    controller->setCredential(vaultPassword);
    controller->unlock();
    ASSERT_TRUE(awaitNotBusy());
    ASSERT_TRUE(controller->isUnlocked());
    ASSERT_TRUE(disk.makeReadOnly());

    // The edit comes first, so that an unsaved change is waiting when the move fails. The vault
    // file was written and opened while the disk was still writable.
    controller->addNote();
    controller->deleteVaultFile(QUrl::fromLocalFile(path));
    settle();
    EXPECT_TRUE(controller->errorText().startsWith(u"Could not move “Private.halvenorvault” to the Trash."_qs))
        << controller->errorText().toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(controller->isUnlocked());
    EXPECT_TRUE(controller->isDirty());
    EXPECT_TRUE(controller->isSavePending());
    EXPECT_EQ(controller->notes().size(), 2);

    ASSERT_TRUE(disk.makeWritable());
    // The failed deletion must not have cut the controller off from its file: once the disk is
    // writable, the same session saves both notes to the same path.
    EXPECT_TRUE(controller->flush()) << controller->errorText().toStdString();
    EXPECT_EQ(notesOnDisk(key, path), controller->notes());
}

} // namespace
