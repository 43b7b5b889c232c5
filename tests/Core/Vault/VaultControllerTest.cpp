/*
 * Drives a vault controller through edits, saves, locks, idle ticks and system signals, and checks
 * what reaches the vault file. A test usually opens a vault with unlocked(), acts on the
 * controller, then compares its state with the notes that notesOnDisk() reads back using the key
 * unlocked() returned. That key is the test's own copy, so the file can still be read after a lock
 * has emptied the controller. Delayed saves and key derivations finish through the event loop, so
 * checks on their results come after qWaitFor(), awaitNotBusy() or settle().
 */
#include "VaultControllerFixture.h"

#include "Core/PrivateBus.h"
#include "Core/Vault/VaultEncodedNotes.h"
#include "Platform/AtomicFile.h"

#include <QDBusMessage>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Ends in a space because the reason for the failure is appended directly, as in the conflict and
// full-disk tests.
const QString notWritten = u"Changes are held in memory only. "_qs;

// Has the signature of write(2) so that it can replace it in AtomicFile::Io. Setting errno matters
// as much as the -1, since the test expects the message about disk space and not a general
// failure.
ssize_t refuseAsAFullDisk(int, const void *, size_t)
{
    errno = ENOSPC;
    return -1;
}

using VaultControllerSaving = VaultControllerFixture;

// An edit seals the notes in memory at once, while the write to disk waits until the edits stop.
TEST_F(VaultControllerSaving, tenEditsGiveTenSealsAndOneWriteAfterTheLast)
{
    const VaultNote first = note(u"Diary"_qs, u"Monday"_qs);
    const SecretBytes key = unlocked({first});
    const QByteArray before = readTestFile(vaultPath());
    QSignalSpy dirtiness(controller.get(), &VaultController::dirtyChanged);
    QSet<QByteArray> seals;
    for (int edit = 1; edit <= 10; ++edit) {
        controller->edit(first.id, std::nullopt, u"Monday "_qs + QString::number(edit));
        // Equal seals would collapse in the set, so a size of 10 shows that the content was sealed
        // anew for each edit.
        seals.insert(controller->envelope()->content);
        EXPECT_TRUE(controller->isSavePending());
    }
    EXPECT_EQ(seals.size(), 10);
    // Ten edits are sealed in memory by now, yet the file still has the bytes it had before the
    // first.
    EXPECT_EQ(readTestFile(vaultPath()), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isDirty(); }, EventWaits::deadlineMs));
    EXPECT_FALSE(controller->isSavePending());
    // One signal comes when the first edit makes the vault dirty and one when the save makes it
    // clean again; edits 2 to 10 change nothing about dirtiness and emit none.
    EXPECT_EQ(dirtiness.size(), 2);
    EXPECT_EQ(notesOnDisk(key, vaultPath()).constFirst().text, u"Monday 10"_qs);
    // The file is byte for byte the JSON of the envelope in memory, so the two can be compared
    // without decrypting either.
    EXPECT_EQ(readTestFile(vaultPath()), controller->envelope()->toJson());
}

// flush() writes before it returns and also ends the pending wait, so the test needs no event loop
// between the edit and reading the file.
TEST_F(VaultControllerSaving, saveDuringTheWaitWritesAtOnceAndTheWaitingWriteNeverHappens)
{
    const VaultNote first = note(u"Diary"_qs, u"Monday"_qs);
    const SecretBytes key = unlocked({first});
    controller->edit(first.id, u"Week"_qs, std::nullopt);
    EXPECT_TRUE(controller->flush());
    EXPECT_FALSE(controller->isSavePending());
    EXPECT_EQ(notesOnDisk(key, vaultPath()).constFirst().title, u"Week"_qs);
    // Nothing is dirty, so nothing could be written by a wait that survived.
    EXPECT_FALSE(controller->isDirty());
    // A flush with nothing to write counts as success.
    EXPECT_TRUE(controller->flush());
}

// A save is refused when the file no longer has the bytes the controller knows. The edits stay in
// memory, and the other writer's file is left as it is.
TEST_F(VaultControllerSaving, aFileChangedElsewhereKeepsTheChangesUntilItIsBack)
{
    const VaultNote first = note(u"Diary"_qs, u"Monday"_qs);
    const SecretBytes key = unlocked({first});
    const QByteArray original = readTestFile(vaultPath());
    QByteArray altered = original;
    // The JSON ends in a quote and a brace, so size - 3 is the last character inside its last
    // string. Choosing between A and B guarantees a real change whatever stood there, and the
    // length stays the same.
    altered[altered.size() - 3] = altered[altered.size() - 3] == 'A' ? 'B' : 'A';
    writeTestFile(vaultPath(), altered);
    controller->edit(first.id, std::nullopt, u"Tuesday"_qs);
    EXPECT_FALSE(controller->flush());
    EXPECT_TRUE(controller->isDirty());
    EXPECT_EQ(controller->errorText(), notWritten + VaultError::of(VaultError::Code::conflict).description());
    EXPECT_EQ(controller->notes().constFirst().text, u"Tuesday"_qs);
    EXPECT_EQ(readTestFile(vaultPath()), altered);

    // With the original bytes back there is no conflict any more, so the delayed save after the
    // next edit goes through and clears the error, without a call to flush().
    writeTestFile(vaultPath(), original);
    controller->edit(first.id, std::nullopt, u"Wednesday"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isDirty(); }, EventWaits::deadlineMs));
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(notesOnDisk(key, vaultPath()).constFirst().text, u"Wednesday"_qs);
}

TEST_F(VaultControllerSaving, aFullDiskKeepsTheChangesAndTheNextFlushWritesThem)
{
    const VaultNote first = note(u"Diary"_qs, u"Monday"_qs);
    const SecretBytes key = unlocked({first});
    controller->edit(first.id, std::nullopt, u"Tuesday"_qs);
    AtomicFile::Io fullDisk;
    fullDisk.write = refuseAsAFullDisk;
    // The pointer refers to a local, so the standard functions are put back before the test ends.
    // The result of flush() is kept in a variable so that the checks run after that.
    AtomicFile::replaceStandardIo(&fullDisk);
    const bool written = controller->flush();
    AtomicFile::replaceStandardIo(nullptr);
    EXPECT_FALSE(written);
    EXPECT_TRUE(controller->isDirty());
    EXPECT_EQ(controller->errorText(), notWritten + u"There isn’t enough space on the disk."_qs);
    // The failed write must leave the old file whole and readable, not cut short.
    EXPECT_EQ(notesOnDisk(key, vaultPath()).constFirst().text, u"Monday"_qs);
    // No further edit is needed: the sealed change from before the failure is what gets written.
    EXPECT_TRUE(controller->flush());
    EXPECT_EQ(notesOnDisk(key, vaultPath()).constFirst().text, u"Tuesday"_qs);
}

TEST_F(VaultControllerSaving, noteEditsAddAndDeleteKeepTheListSealed)
{
    const VaultNote first = note(u"Diary"_qs, u"Monday"_qs);
    const SecretBytes key = unlocked({first});
    controller->addNote();
    ASSERT_EQ(controller->notes().size(), 2);
    // A new note goes to the front of the list, so the first entry is the added one and Diary has
    // moved to index 1.
    const QUuid added = controller->notes().constFirst().id;
    EXPECT_EQ(controller->selection(), added);
    EXPECT_EQ(controller->notes().constFirst().title, u"Untitled"_qs);

    // The answer is an index into the alert's buttons: 0 is Cancel and 1 is Delete. Both calls
    // ask, which is why two alerts are counted below.
    alerts.answer = 0;
    controller->deleteNote();
    EXPECT_EQ(controller->notes().size(), 2);
    alerts.answer = 1;
    controller->deleteNote();
    ASSERT_EQ(alerts.asked.size(), 2);
    EXPECT_EQ(alerts.asked.constFirst().messageText, u"Delete this vault document?"_qs);
    EXPECT_EQ(alerts.asked.constFirst().buttons, QStringList({u"Cancel"_qs, u"Delete"_qs}));
    EXPECT_EQ(controller->notes(), QList<VaultNote>({first}));
    // Once the selected note is deleted, the selection moves to the one that remains.
    EXPECT_EQ(controller->selection(), first.id);

    // An id that is not in the list changes nothing and adds no note.
    controller->edit(QUuid::createUuid(), u"Nobody"_qs, std::nullopt);
    EXPECT_TRUE(controller->flush());
    EXPECT_EQ(notesOnDisk(key, vaultPath()), QList<VaultNote>({first}));
}

// The payload built from JSON kept for each note must equal the encoding of the whole list, both
// at first and after notes are removed or edited.
TEST_F(VaultControllerSaving, theKeptJsonOfEachNoteMakesTheSameBytesAsEncodingTheList)
{
    // Quotes, a line break, a slash, a tab, a character outside ASCII and empty strings are where
    // two ways of writing JSON would most easily differ.
    const QList<VaultNote> notes {note(u"One \"quoted\""_qs, u"line\nbreak ☃"_qs), note(QString(), QString()),
                                  note(u"Three"_qs, u"slash / tab \t"_qs)};
    VaultEncodedNotes encoded(notes);
    EXPECT_EQ(encoded.payload().view(), VaultNote::encodeList(notes));
    QList<VaultNote> changed = notes;
    // Three moves from index 2 to 1 while the note at index 0 gets new text, so JSON reused by
    // position alone would give the wrong bytes.
    changed.removeAt(1);
    changed[0].text = u"edited"_qs;
    EXPECT_EQ(encoded.with(changed).payload().view(), VaultNote::encodeList(changed));
    EXPECT_EQ(VaultEncodedNotes().payload().view(), QByteArrayView("[]"));
}

using VaultControllerLocking = VaultControllerFixture;

// Locking drops the notes, the selection and the typed credential but keeps the vault loaded, so a
// later unlock needs only the password.
TEST_F(VaultControllerLocking, aLockForgetsTheNotesAndTheKeyAndKeepsTheVaultOpen)
{
    const VaultNote first = note(u"Diary"_qs, u"Monday"_qs);
    unlocked({first});
    const QUuid before = controller->generation();
    controller->lock();
    EXPECT_FALSE(controller->isUnlocked());
    EXPECT_TRUE(controller->notes().isEmpty());
    EXPECT_FALSE(controller->selection());
    EXPECT_TRUE(controller->credential().isEmpty());
    EXPECT_TRUE(controller->isLoaded());
    EXPECT_NE(controller->generation(), before);
    // Without the key, nothing can change the notes.
    controller->edit(first.id, std::nullopt, u"Tuesday"_qs);
    controller->addNote();
    EXPECT_TRUE(controller->notes().isEmpty());
    EXPECT_FALSE(controller->isDirty());
}

// A lock has to write the pending edit while it still has the key. The host is told to end editing
// exactly once, whereas clearing it more than once is accepted.
TEST_F(VaultControllerLocking, aLockWithANoteOpenKeepsItsTextInTheFile)
{
    const VaultNote first = note(u"Diary"_qs, u"Monday"_qs);
    const SecretBytes key = unlocked({first});
    RecordingHost host(*controller);
    controller->setHost(&host);
    controller->edit(first.id, std::nullopt, u"Tuesday"_qs);
    controller->lock();
    // The host is a local while the controller belongs to the fixture, so it is detached before it
    // goes out of scope.
    controller->setHost(nullptr);
    EXPECT_GE(host.cleared, 1);
    EXPECT_EQ(host.editingEnded, 1);
    EXPECT_FALSE(controller->isDirty());
    EXPECT_EQ(notesOnDisk(key, vaultPath()).constFirst().text, u"Tuesday"_qs);
}

TEST_F(VaultControllerLocking, aLockThatCannotWriteKeepsTheSealedChangesForTheNextUnlock)
{
    const VaultNote first = note(u"Diary"_qs, u"Monday"_qs);
    unlocked({first});
    controller->edit(first.id, std::nullopt, u"Tuesday"_qs);
    // These bytes are no vault at all, so the lock cannot save over them, and the text found after
    // the next unlock can only come from the envelope kept in memory.
    writeTestFile(vaultPath(), "changed by someone else");
    controller->lock();
    EXPECT_FALSE(controller->isUnlocked());
    EXPECT_TRUE(controller->isDirty());
    EXPECT_TRUE(controller->errorText().startsWith(notWritten));
    controller->setCredential(vaultPassword);
    controller->unlock();
    ASSERT_TRUE(awaitNotBusy());
    ASSERT_TRUE(controller->isUnlocked());
    EXPECT_EQ(controller->notes().constFirst().text, u"Tuesday"_qs);
    // After the unlock the message no longer gives the reason for the failed write. It tells the
    // user what can still be done about the unsaved changes.
    EXPECT_EQ(controller->errorText(),
              u"Changes are held in memory only. Retry saving or save an encrypted backup before quitting."_qs);
}

// Runs once for a new vault and once for an existing one. In both cases the lock comes while the
// key is still being derived, and the late result must not unlock, write or report anything.
TEST_F(VaultControllerLocking, aLockDuringAKeyDerivationVoidsItsResult)
{
    for (const bool creating : {true, false}) {
        SCOPED_TRACE(creating ? "create" : "unlock");
        const QString path = pathFor(creating ? u"New.halvenorvault"_qs : u"Private.halvenorvault"_qs);
        VaultController &vault = make();
        if (creating) {
            panels.saveAt = QUrl::fromLocalFile(path);
            vault.beginCreate();
            vault.setCredential(vaultPassword);
            vault.setConfirmation(vaultPassword);
            vault.create();
        } else {
            writeVault({note(u"Diary"_qs, u"Monday"_qs)}, path);
            vault.load(QUrl::fromLocalFile(path));
            vault.setCredential(vaultPassword);
            vault.unlock();
        }
        // Without a derivation still under way the lock would have nothing to void, and the checks
        // below would prove nothing.
        ASSERT_TRUE(vault.isBusy());
        const QByteArray onDisk = readTestFile(path);
        vault.lock();
        EXPECT_FALSE(vault.isBusy());
        // Gives the voided result its chance to arrive before the state is checked again.
        settle();
        EXPECT_FALSE(vault.isBusy());
        EXPECT_FALSE(vault.isUnlocked());
        EXPECT_FALSE(vault.error());
        EXPECT_EQ(readTestFile(path), onDisk);
        // A voided create leaves no file behind, while the vault written for the unlock case is
        // still there.
        EXPECT_EQ(QFileInfo::exists(path), !creating);
    }
}

using VaultControllerIdle = VaultControllerFixture;

TEST_F(VaultControllerIdle, locksAtTheFirstTickAtOrAfterTheLimit)
{
    struct Row {
        std::optional<int> stored;
        int readsAs;
        int limitMinutes;
    };
    // A missing setting and 0 both read as 5 minutes; -3 reads back as -3 but is held to a limit
    // of 1 minute. The row without a value must come first, because the later rows store one.
    for (const Row &row : {Row {std::nullopt, 5, 5}, Row {0, 5, 5}, Row {-3, -3, 1}, Row {15, 15, 15}}) {
        SCOPED_TRACE(row.stored.value_or(99));
        if (row.stored)
            UserDefaults::standard().setInteger(*row.stored, u"vaultIdleMinutes"_qs);
        VaultController &vault = make();
        EXPECT_EQ(vault.idleMinutes(), row.readsAs);
        unlocked({note(u"Diary"_qs, u"Monday"_qs)});
        const std::chrono::milliseconds limit = std::chrono::minutes(row.limitMinutes);
        // With a limit of 5 minutes, activity at 150,000 ms restarts the count. A tick 299,999 ms
        // later leaves the vault unlocked, and one at exactly 300,000 ms locks it.
        clockReading += limit / 2;
        vault.noteActivity();
        clockReading += limit - std::chrono::milliseconds(1);
        vault.checkIdle();
        EXPECT_TRUE(vault.isUnlocked());
        clockReading += std::chrono::milliseconds(1);
        vault.checkIdle();
        EXPECT_FALSE(vault.isUnlocked());
    }
}

TEST_F(VaultControllerLocking, settingTheIdleMinutesStoresThemAtOnce)
{
    make().setIdleMinutes(15);
    EXPECT_EQ(UserDefaults::standard().integerForKey(u"vaultIdleMinutes"_qs), 15);
}

// The desktop's signals that the person left: the screen saver on the session bus, logind's
// sleep on the system bus, each a private bus of the test's own.
TEST_F(VaultControllerLocking, theSystemsLocksEachLockAnUnlockedVault)
{
    QDir(root()).mkpath(u"session"_qs);
    QDir(root()).mkpath(u"system"_qs);
    PrivateBus session(pathFor(u"session"_qs));
    PrivateBus system(pathFor(u"system"_qs));
    ASSERT_FALSE(session.address().isEmpty());
    ASSERT_FALSE(system.address().isEmpty());
    // Owning this name lets a match on the sender org.freedesktop.login1 accept signals from this
    // connection. The screen saver's connection sends without taking a name.
    QDBusConnection logind = QDBusConnection::connectToBus(system.address(), u"logind"_qs);
    ASSERT_TRUE(logind.registerService(u"org.freedesktop.login1"_qs));
    QDBusConnection screenSaver = QDBusConnection::connectToBus(session.address(), u"screensaver"_qs);
    // Both connections are put in place before make() builds the controller that listens on them.
    services.systemBus = QDBusConnection::connectToBus(system.address(), u"vault-system"_qs);
    services.sessionBus = QDBusConnection::connectToBus(session.address(), u"vault-session"_qs);
    make(true);

    QDBusMessage screenLocked = QDBusMessage::createSignal(u"/org/freedesktop/ScreenSaver"_qs,
                                                           u"org.freedesktop.ScreenSaver"_qs, u"ActiveChanged"_qs);
    // True means that the screen saver has started, and for PrepareForSleep that sleep is about to
    // begin; both signals are also sent with false when that state ends.
    screenLocked << true;
    QDBusMessage sleeping = QDBusMessage::createSignal(u"/org/freedesktop/login1"_qs, u"org.freedesktop.login1.Manager"_qs,
                                                       u"PrepareForSleep"_qs);
    sleeping << true;
    for (const auto &[bus, signal] : {std::pair(screenSaver, screenLocked), std::pair(logind, sleeping)}) {
        SCOPED_TRACE(signal.member().toStdString());
        // The signal before has locked the vault, so each round unlocks it again.
        unlocked({note(u"Diary"_qs, u"Monday"_qs)});
        ASSERT_TRUE(bus.send(signal));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->isUnlocked(); }, EventWaits::deadlineMs));
    }
    QDBusConnection::disconnectFromBus(u"logind"_qs);
    QDBusConnection::disconnectFromBus(u"screensaver"_qs);
    // The controller goes before the two connections it was given, and all four connections are
    // dropped before the private buses, which end with the test.
    controller.reset();
    QDBusConnection::disconnectFromBus(u"vault-system"_qs);
    QDBusConnection::disconnectFromBus(u"vault-session"_qs);
}

} // namespace
