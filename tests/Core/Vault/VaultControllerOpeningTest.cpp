/*
 * Takes the vault controller through loading, creating and unlocking, by password, recovery key or
 * computer unlock, and checks above all what it keeps when a step fails. A failed step must leave
 * the open vault, the typed text and the files on disk as they were, with an error text to show.
 * Tests commonly start from the fixture's unlocked vault, act on the controller, wait until it is
 * not busy and then compare its state with the file read separately. Computer unlock needs
 * enabling first, since that stores the key which later unlocking reads.
 */
#include "VaultControllerFixture.h"

#include "Core/Vault/VaultJson.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using VaultCode = VaultError::Code;

using VaultControllerOpening = VaultControllerFixture;

TEST_F(VaultControllerOpening, aFileThatCannotBeOpenedLeavesTheOpenVaultAsItWas)
{
    const VaultNote first = note(u"Diary"_qs, u"Monday"_qs);
    unlocked({first});
    struct Row {
        const char *name;
        QByteArray bytes;
        QString error;
    };
    // The rows fail for different reasons: a file over the size limit, valid JSON without a
    // vault's fields, and JSON cut off in the middle.
    const QList<Row> rows {
        {"9 MiB", QByteArray(9 * 1024 * 1024, ' '), VaultError::of(VaultCode::fileTooLarge).description()},
        {"not a vault", "{\"notes\": []}", VaultError::of(VaultCode::missingData).description()},
        {"damaged", "{\"version\": 1, \"id\": 4", VaultError::of(VaultCode::badData).description()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString other = pathFor(u"Other.halvenorvault"_qs);
        writeTestFile(other, row.bytes);
        controller->load(QUrl::fromLocalFile(other));
        EXPECT_EQ(controller->errorText(), row.error);
        EXPECT_TRUE(controller->isUnlocked());
        EXPECT_EQ(controller->notes(), QList<VaultNote>({first}));
        // The path must stay that of the open vault, as later saves go there.
        EXPECT_EQ(controller->filePath(), vaultPath());
    }
    // A missing file has no fixed text here; it is enough that some error shows and the vault
    // stays open.
    controller->load(QUrl::fromLocalFile(pathFor(u"Missing.halvenorvault"_qs)));
    EXPECT_FALSE(controller->errorText().isEmpty());
    EXPECT_TRUE(controller->isUnlocked());
}

TEST_F(VaultControllerOpening, openingAnotherVaultWritesTheChangesAndShowsTheNewOneLocked)
{
    const VaultNote first = note(u"Diary"_qs, u"Monday"_qs);
    const SecretBytes key = unlocked({first});
    // The edit waits for the delayed save, so it is still in memory when the other vault is
    // opened.
    controller->edit(first.id, std::nullopt, u"Tuesday"_qs);
    const QString other = pathFor(u"Other.halvenorvault"_qs);
    writeVault({}, other);
    RecordingHost host(*controller);
    controller->setHost(&host);
    controller->openFile(QUrl::fromLocalFile(other));
    // The host is a local that ends before the controller does, so it has to be taken away first.
    controller->setHost(nullptr);
    EXPECT_EQ(host.presented, 1);
    // Read with the first vault's key from its own path, which shows that the edit went to the old
    // file and not the new one.
    EXPECT_EQ(notesOnDisk(key, vaultPath()).constFirst().text, u"Tuesday"_qs);
    EXPECT_TRUE(controller->isLoaded());
    EXPECT_FALSE(controller->isUnlocked());
    EXPECT_EQ(controller->filePath(), other);
    EXPECT_TRUE(VaultController::isLive());
}

TEST_F(VaultControllerOpening, changesThatCannotBeWrittenKeepAnotherVaultFromOpening)
{
    const VaultNote first = note(u"Diary"_qs, u"Monday"_qs);
    unlocked({first});
    controller->edit(first.id, std::nullopt, u"Tuesday"_qs);
    // The file no longer holds what the controller read from it, so the pending edit cannot be
    // written over it. Opening the other vault would drop that edit, and so it is refused.
    writeTestFile(vaultPath(), "changed by someone else");
    const QString other = pathFor(u"Other.halvenorvault"_qs);
    writeVault({}, other);
    controller->load(QUrl::fromLocalFile(other));
    EXPECT_EQ(controller->filePath(), vaultPath());
    EXPECT_TRUE(controller->isUnlocked());
    EXPECT_TRUE(controller->errorText().startsWith(u"Changes are held in memory only. "_qs));
}

TEST_F(VaultControllerOpening, creatingRefusesWhatWouldLoseAVaultOrAPassword)
{
    const QString existing = pathFor(u"Existing.halvenorvault"_qs);
    writeTestFile(existing, "someone's vault");
    struct Row {
        const char *name;
        QString password;
        QString confirmation;
        QString at;
        QString error;
        int panels;
    };
    // The last column counts save panels. Both password faults are found before a panel opens, so
    // they expect 0; an existing file can be noticed only after the person has chosen it, so it
    // expects 1.
    const QList<Row> rows {
        {"confirmation differs", vaultPassword, vaultPassword + u"!"_qs, vaultPath(), u"The passwords do not match."_qs, 0},
        {"11 characters", u"abcdefghijk"_qs, u"abcdefghijk"_qs, vaultPath(), VaultError::of(VaultCode::password).description(), 0},
        {"file exists", vaultPassword, vaultPassword, existing, u"Choose a new filename to keep the existing vault safe."_qs, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new controller for each row, so an error or a typed password from the last row cannot
        // stand in for this one.
        VaultController &vault = make();
        panels.askedToSave.clear();
        panels.saveAt = QUrl::fromLocalFile(row.at);
        vault.beginCreate();
        vault.setCredential(row.password);
        vault.setConfirmation(row.confirmation);
        vault.create();
        // Checked without waiting, because these refusals come before any background work starts.
        // The creating form stays open, so the person can correct the entry.
        EXPECT_EQ(vault.errorText(), row.error);
        EXPECT_FALSE(vault.isBusy());
        EXPECT_TRUE(vault.isCreating());
        EXPECT_EQ(panels.askedToSave.size(), row.panels);
    }
    // Neither the existing file nor the path offered in the password rows was written.
    EXPECT_EQ(readTestFile(existing), "someone's vault");
    EXPECT_FALSE(QFile::exists(vaultPath()));
}

TEST_F(VaultControllerOpening, aCreatedVaultIsWrittenUnlockedAndEmpty)
{
    VaultController &vault = make();
    panels.saveAt = vaultUrl();
    vault.beginCreate();
    // Twelve characters a person sees, some of them emoji.
    const QString password = u"🔒🔑 vault key"_qs;
    // The two emoji take two UTF-16 units each, so the string's size is 14 although a person
    // counts 12. The minimum lies above 11, as the refused password of that length shows.
    vault.setCredential(password);
    vault.setConfirmation(password);
    vault.create();
    EXPECT_TRUE(vault.isBusy());
    ASSERT_TRUE(awaitNotBusy());
    EXPECT_TRUE(vault.isUnlocked()) << vault.errorText().toStdString();
    EXPECT_FALSE(vault.isCreating());
    // The typed password is not kept once the vault has been made.
    EXPECT_TRUE(vault.credential().isEmpty());
    EXPECT_FALSE(vault.hasRecovery());
    EXPECT_EQ(panels.askedToSave.constFirst().suggestedName, u"Private.halvenorvault"_qs);
    // Reads the file afresh and opens it with the password, so the result does not rest on what
    // the controller holds in memory.
    const auto envelope = VaultCrypto::decode(readTestFile(vaultPath()));
    ASSERT_TRUE(envelope);
    EXPECT_TRUE(VaultCrypto::unlock(*envelope, password, false));
}

TEST_F(VaultControllerOpening, aWrongPasswordKeepsTheVaultLockedAndTheTypedText)
{
    writeVault({note(u"Diary"_qs, u"Monday"_qs)}, vaultPath());
    VaultController &vault = make();
    vault.load(vaultUrl());
    // The same controller tries both ways, and each failure must leave it ready for another
    // attempt.
    for (const bool recovery : {false, true}) {
        SCOPED_TRACE(recovery ? "recovery key" : "password");
        vault.setUseRecovery(recovery);
        const QString typed = recovery ? QString(64, u'A') : u"not the password"_qs;
        vault.setCredential(typed);
        vault.unlock();
        ASSERT_TRUE(awaitNotBusy());
        EXPECT_EQ(vault.errorText(), VaultError::of(VaultCode::credential).description());
        EXPECT_FALSE(vault.isUnlocked());
        // The text stays in the field, so a person can mend a typing mistake without starting
        // over.
        EXPECT_EQ(vault.credential(), typed);
    }
}

TEST_F(VaultControllerOpening, aVaultChangedWhileLockedAndCleanIsReadAgainBeforeUnlocking)
{
    const SecretBytes key = unlocked({note(u"Diary"_qs, u"Monday"_qs)});
    // Nothing was edited, so the locked vault has no changes of its own that reading the file
    // again could lose.
    controller->lock();
    auto envelope = VaultCrypto::decode(readTestFile(vaultPath()));
    ASSERT_TRUE(envelope);
    const VaultNote elsewhere = note(u"From the laptop"_qs, u"Tuesday"_qs);
    // Written with the same content key into the same envelope, so the old password still unlocks
    // the new contents.
    ASSERT_TRUE(VaultCrypto::update(*envelope, {elsewhere}, key));
    writeTestFile(vaultPath(), envelope->toJson());
    controller->setCredential(vaultPassword);
    controller->unlock();
    ASSERT_TRUE(awaitNotBusy());
    EXPECT_EQ(controller->notes(), QList<VaultNote>({elsewhere}));
    EXPECT_EQ(controller->selection(), elsewhere.id);
    // The file read again is the one the next write expects.
    controller->edit(elsewhere.id, std::nullopt, u"Wednesday"_qs);
    // The write succeeds only if the controller took over the file's new contents as its point of
    // comparison; with the old ones it would see a change by someone else.
    EXPECT_TRUE(controller->flush());

    controller->lock();
    // With the file gone, unlocking ends at once with an error and does not fall back to the copy
    // read earlier.
    QFile::remove(vaultPath());
    controller->unlock();
    EXPECT_FALSE(controller->isBusy());
    EXPECT_FALSE(controller->isUnlocked());
    EXPECT_FALSE(controller->errorText().isEmpty());
}

using VaultControllerComputerUnlock = VaultControllerFixture;

TEST_F(VaultControllerComputerUnlock, enablingStoresTheKeyOnceAndUnlockingReadsIt)
{
    const VaultNote first = note(u"Diary"_qs, u"Monday"_qs);
    unlocked({first});
    EXPECT_FALSE(controller->localID());
    controller->enableMacUnlock();
    ASSERT_TRUE(awaitNotBusy());
    const std::optional<QUuid> localId = controller->localID();
    ASSERT_TRUE(localId);
    // The setting is named after the vault's own id and holds the local id, under which the key is
    // stored. Neither is the key itself.
    EXPECT_EQ(UserDefaults::standard().stringForKey(u"vaultLocal."_qs + VaultJson::uuidText(controller->envelope()->id)),
              VaultJson::uuidText(*localId));
    // Enabling again must reuse the stored item; a second one would be left behind when unlocking
    // is disabled.
    controller->enableMacUnlock();
    ASSERT_TRUE(awaitNotBusy());
    EXPECT_EQ(computer.items.size(), 1);

    controller->lock();
    controller->unlockWithMac();
    ASSERT_TRUE(awaitNotBusy());
    EXPECT_TRUE(controller->isUnlocked());
    EXPECT_EQ(controller->notes(), QList<VaultNote>({first}));
    // Asked once in the whole run so far: unlocking asks for the person's presence, enabling does
    // not.
    EXPECT_EQ(computer.presenceAsked, 1);

    // The item is already gone, as if removed elsewhere, and disabling must still forget the local
    // id without an error.
    computer.items.clear();
    controller->disableMacUnlock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->localID(); }, EventWaits::deadlineMs));
    EXPECT_FALSE(controller->error());
}

TEST_F(VaultControllerComputerUnlock, failuresKeepTheVaultLockedWithTheirMessage)
{
    using KeyCode = VaultKeychainError::Code;
    unlocked({note(u"Diary"_qs, u"Monday"_qs)});
    controller->enableMacUnlock();
    ASSERT_TRUE(awaitNotBusy());
    // Kept aside because the row without an item empties the keyring.
    const QHash<QUuid, QByteArray> items = computer.items;
    struct Row {
        const char *name;
        std::expected<void, VaultKeychainError> presence;
        bool itemThere;
        KeyCode error;
    };
    const QList<Row> rows {
        {"cancelled", std::unexpected(VaultKeychainError::of(KeyCode::cancelled)), true, KeyCode::cancelled},
        {"refused", std::unexpected(VaultKeychainError::of(KeyCode::failed)), true, KeyCode::failed},
        {"item missing", {}, false, KeyCode::itemMissing},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a locked vault. For the first row this also ends the session that
        // enabling needed.
        controller->lock();
        computer.presence = row.presence;
        computer.items = row.itemThere ? items : QHash<QUuid, QByteArray>();
        // The first two rows fail at the prompt although the key is there. The third passes the
        // prompt and then finds no key.
        controller->unlockWithMac();
        ASSERT_TRUE(awaitNotBusy());
        EXPECT_FALSE(controller->isUnlocked());
        EXPECT_EQ(controller->errorText(), VaultKeychainError::of(row.error).message());
    }
}

TEST_F(VaultControllerComputerUnlock, aLockDuringThePromptCancelsItWithoutAWord)
{
    unlocked({note(u"Diary"_qs, u"Monday"_qs)});
    controller->enableMacUnlock();
    ASSERT_TRUE(awaitNotBusy());
    controller->lock();
    // The prompt now stays open, so the controller remains busy until something cancels it.
    computer.holdPresence = true;
    controller->unlockWithMac();
    EXPECT_TRUE(controller->isBusy());
    // The vault is locked already; this second lock is there to withdraw the open prompt.
    controller->lock();
    EXPECT_EQ(computer.cancelled, 1);
    EXPECT_FALSE(controller->isBusy());
    // Lets any late result arrive before the last checks, so that an unlock or an error coming
    // afterwards would be seen.
    settle();
    EXPECT_FALSE(controller->isUnlocked());
    // The prompt did answer with "cancelled", which shows a message when the person cancels. After
    // a lock the same answer has to stay silent.
    EXPECT_FALSE(controller->error());
}

TEST_F(VaultControllerComputerUnlock, withoutTheActionOrAnItemNothingIsStoredOrAsked)
{
    using KeyCode = VaultKeychainError::Code;
    unlocked({note(u"Diary"_qs, u"Monday"_qs)});
    // The registration check fails, so enabling must stop before it stores a key that could never
    // be asked for.
    computer.registered = std::unexpected(VaultKeychainError::withDetail(KeyCode::notRegistered, u"no rule"_qs));
    controller->enableMacUnlock();
    settle();
    EXPECT_EQ(controller->errorText(), computer.registered.error().message());
    EXPECT_TRUE(computer.items.isEmpty());
    EXPECT_FALSE(controller->localID());

    // Without a local id there is no item to look up, so unlocking returns before any prompt
    // appears.
    controller->lock();
    controller->unlockWithMac();
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(computer.presenceAsked, 0);
}

} // namespace
