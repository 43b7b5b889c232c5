/*
 * Checks how an open vault's credentials change: a new password, a new recovery key, and the text
 * file the recovery key is saved to. The tests act through the controller, wait for the key
 * derivation, and then judge the result by decoding the vault file and trying credentials on it
 * with VaultCrypto, so a wrong state in the controller cannot hide a wrong file. The last test
 * opens a committed vault with both of its credentials, and first makes that fixture from the
 * known-answer vault if it is missing.
 */
#include "VaultControllerFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// The macro must expand to a string literal, since it is joined to the path at compile time. The
// fixtures are therefore read from, and when missing written to, the source tree.
const QString vaultFixtures = QStringLiteral(HALVENOR_SOURCE_DIR "/tests/Core/Vault");
const QString knownAnswer = vaultFixtures + u"/known-answer.halvenorvault"_qs;
const QString recoveryFixture = vaultFixtures + u"/known-answer-recovery.halvenorvault"_qs;
const QString recoveryKeyFixture = vaultFixtures + u"/known-answer-recovery-key.txt"_qs;
const QString knownAnswerPassword = u"correct horse battery staple"_qs;
const QString changedPassword = u"correct horse battery staple 2"_qs;
const QString freshPassword = u"a brand new passphrase"_qs;
const QString recoveryRefusal = u"Save the recovery key separately from your vault."_qs;

// Adds helpers that look at the vault file on their own, apart from what the controller reports.
class VaultCredentialsTest : public VaultControllerFixture {
protected:
    void choose(const QString &path) { panels.saveAt = QUrl::fromLocalFile(path); }

    // Drops the decoding error, so callers that dereference the result at once rely on the file
    // being a readable vault.
    std::optional<VaultEnvelope> envelopeOnDisk(const QString &path) const
    {
        auto envelope = VaultCrypto::decode(readTestFile(path));
        return envelope ? std::optional(*envelope) : std::nullopt;
    }

    // A file that does not decode gives false, just as a refused credential does. With a password,
    // each call derives the key again, which takes a good part of a second.
    bool opens(const QString &path, const QString &credential, bool recovery) const
    {
        const auto envelope = envelopeOnDisk(path);
        return envelope && VaultCrypto::unlock(*envelope, credential, recovery).has_value();
    }

    // Fills in the form and starts the change as a user would. It returns while the key is still
    // being derived, so callers wait with awaitNotBusy() before they look at the file.
    void changeTo(const QString &password, const QString &confirmation)
    {
        controller->setChangingPassword(true);
        controller->setCredential(password);
        controller->setConfirmation(confirmation);
        controller->changePassword();
    }
};

TEST_F(VaultCredentialsTest, passwordsThatDifferOrAreShortAreRefusedAndTheFormStays)
{
    unlocked({note(u"One"_qs, u"first"_qs)});
    const QByteArray before = readTestFile(vaultPath());
    struct Case {
        QString password;
        QString confirmation;
        QString refusal;
    };
    // A trailing space is enough to make the passwords differ. Two empty ones do match, so they
    // get past that check and are refused for their length.
    for (const Case &test : {Case {freshPassword, freshPassword + u' ', u"The passwords do not match."_qs},
                             Case {QString(), QString(), u"Use a vault password of at least 12 characters."_qs}}) {
        changeTo(test.password, test.confirmation);
        ASSERT_TRUE(awaitNotBusy());
        settle();
        EXPECT_EQ(controller->errorText(), test.refusal);
        EXPECT_TRUE(controller->isChangingPassword());
        // What was typed stays in the form, so that it can be corrected.
        EXPECT_EQ(controller->confirmation(), test.confirmation);
    }
    EXPECT_EQ(readTestFile(vaultPath()), before);
}

// The password only wraps the key that seals the notes. Changing it replaces the salt and the
// password's box, while the notes' key and the recovery box stay as they were.
TEST_F(VaultCredentialsTest, aPasswordChangeKeepsAnEditMadeDuringItsDerivationAndTheRecoveryKey)
{
    const SecretBytes key = unlocked({note(u"One"_qs, u"first"_qs)});
    controller->recovery();
    const QString recoveryKey = controller->recoveryDisplayText();
    const VaultEnvelope before = *envelopeOnDisk(vaultPath());

    changeTo(freshPassword, freshPassword);
    EXPECT_TRUE(controller->isBusy());
    // This edit falls between the start of the derivation and its result, so finishing the change
    // from a copy of the vault taken at the start would lose the note.
    controller->addNote();
    ASSERT_TRUE(awaitNotBusy());
    settle();

    EXPECT_FALSE(controller->isChangingPassword());
    EXPECT_TRUE(controller->credential().isEmpty());
    EXPECT_TRUE(controller->confirmation().isEmpty());
    EXPECT_FALSE(controller->isDirty());
    const VaultEnvelope after = *envelopeOnDisk(vaultPath());
    EXPECT_NE(after.salt, before.salt);
    EXPECT_EQ(after.rounds, 600'000u);
    EXPECT_EQ(after.recoveryKey, before.recoveryKey);
    // The key from before the change still opens the notes, and the count is the first note plus
    // the one added meanwhile.
    EXPECT_EQ(notesOnDisk(key, vaultPath()).size(), 2);
    EXPECT_TRUE(opens(vaultPath(), freshPassword, false));
    EXPECT_FALSE(opens(vaultPath(), vaultPassword, false));
    EXPECT_TRUE(opens(vaultPath(), recoveryKey, true));
}

// A lock in the middle of the change drops it entirely: the form closes, the file keeps its bytes
// and the old password still unlocks.
TEST_F(VaultCredentialsTest, aLockDuringTheChangeLeavesTheFileAndTheOldPassword)
{
    unlocked({note(u"One"_qs, u"first"_qs)});
    const QByteArray before = readTestFile(vaultPath());
    changeTo(freshPassword, freshPassword);
    controller->lock();
    EXPECT_FALSE(controller->isBusy());
    EXPECT_FALSE(controller->isChangingPassword());
    settle();
    EXPECT_EQ(readTestFile(vaultPath()), before);
    controller->setCredential(vaultPassword);
    controller->unlock();
    ASSERT_TRUE(awaitNotBusy());
    EXPECT_TRUE(controller->isUnlocked()) << controller->errorText().toStdString();
}

TEST_F(VaultCredentialsTest, aPasswordChangeThatCannotBeWrittenKeepsTheOldFileAndTheForm)
{
    unlocked({note(u"One"_qs, u"first"_qs)});
    const QByteArray before = readTestFile(vaultPath());
    {
        // The scope has to cover the wait as well, because the write comes only after the
        // derivation. At the closing brace writing works again, which the later flush() needs.
        FullDisk full;
        changeTo(freshPassword, freshPassword);
        ASSERT_TRUE(awaitNotBusy());
        settle();
    }
    EXPECT_EQ(controller->errorText(), u"Changes are held in memory only. There isn’t enough space on the disk."_qs);
    // The new password is already in the envelope in memory while the file still opens with the
    // old one. The flush below writes it without the password being typed again.
    EXPECT_TRUE(controller->isDirty());
    EXPECT_TRUE(controller->isChangingPassword());
    EXPECT_EQ(readTestFile(vaultPath()), before);
    EXPECT_TRUE(opens(vaultPath(), vaultPassword, false));
    ASSERT_TRUE(controller->flush());
    EXPECT_TRUE(opens(vaultPath(), freshPassword, false));
}

// The first recovery key is made without a question, since it replaces nothing. After that an
// alert asks, and Cancel must leave both the shown key and the file alone.
TEST_F(VaultCredentialsTest, aNewRecoveryKeyAsksFirstWhenOneExistsAndCancelKeepsTheOld)
{
    unlocked({note(u"One"_qs, u"first"_qs)});
    controller->recovery();
    EXPECT_TRUE(alerts.asked.isEmpty());
    const QString first = controller->recoveryDisplayText();
    // 71 characters are 64 hexadecimal digits in eight groups of 8, with 7 dashes between them.
    ASSERT_EQ(first.size(), 71);
    // The file is read straight after recovery(), so the new key must already be on disk when that
    // call returns.
    EXPECT_TRUE(opens(vaultPath(), first, true));

    alerts.answer = 0;
    controller->recovery();
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_EQ(alerts.asked[0].messageText, u"Replace the recovery key?"_qs);
    EXPECT_EQ(alerts.asked[0].informativeText, u"The old key will stop opening this vault. It may still open older backups."_qs);
    EXPECT_EQ(alerts.asked[0].buttons, (QStringList {u"Cancel"_qs, u"Replace"_qs}));
    // Index 0 is Cancel, so accepting the default keeps the old key.
    EXPECT_EQ(alerts.asked[0].defaultButton, 0);
    EXPECT_EQ(controller->recoveryDisplayText(), first);
    EXPECT_TRUE(opens(vaultPath(), first, true));

    alerts.answer = 1;
    controller->recovery();
    const QString second = controller->recoveryDisplayText();
    EXPECT_NE(second, first);
    EXPECT_FALSE(opens(vaultPath(), first, true));
    EXPECT_TRUE(opens(vaultPath(), second, true));
    EXPECT_TRUE(opens(vaultPath(), vaultPassword, false));
    // A lock also takes away the recovery key on display.
    controller->lock();
    EXPECT_FALSE(controller->recoveryDisplay());
}

TEST_F(VaultCredentialsTest, theRecoveryKeyFileIsRefusedOnAVaultAndIsOtherwiseTheOwnersAlone)
{
    unlocked({note(u"One"_qs, u"first"_qs)});
    controller->recovery();
    const QByteArray vaultBytes = readTestFile(vaultPath());
    const QString link = pathFor(u"key.txt"_qs);
    // The link has a harmless name but leads to the vault, so a check of the extension alone would
    // let the key overwrite it.
    ASSERT_TRUE(QFile::link(vaultPath(), link));
    for (const QString &target : {pathFor(u"x.HALVENORVAULT"_qs), link, vaultPath()}) {
        SCOPED_TRACE(target.toStdString());
        choose(target);
        controller->saveRecovery();
        EXPECT_EQ(controller->errorText(), recoveryRefusal);
        EXPECT_EQ(readTestFile(vaultPath()), vaultBytes);
    }
    // The refusal comes before anything is created, so no empty file is left under the chosen
    // name.
    EXPECT_FALSE(QFileInfo::exists(pathFor(u"x.HALVENORVAULT"_qs)));

    const QString saved = pathFor(u"Halvenor Recovery Key.txt"_qs);
    choose(saved);
    controller->saveRecovery();
    EXPECT_EQ(panels.askedToSave.constLast().suggestedName, u"Halvenor Recovery Key.txt"_qs);
    const QByteArray bytes = readTestFile(saved);
    // 28 bytes for the first line, 53 for the second and the blank one, and 72 for the key with
    // its line break make 153.
    EXPECT_EQ(bytes.size(), 153);
    EXPECT_EQ(bytes, "Halvenor vault recovery key\nKeep this separate from your vault and its backups.\n\n"
                         + controller->recoveryDisplayText().toUtf8() + '\n');
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(saved).constData(), &status), 0);
    // The mask keeps the permission bits along with setuid, setgid and sticky, so the mode must be
    // exactly read and write for the owner.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// Made from the known-answer vault by the program itself when missing, so that another
// implementation of the format can check both of its credentials against the committed files.
void makeRecoveryFixtures(VaultController &vault, AnsweringPanels &panels, const QString &folder)
{
    // The steps work on a copy, because the password change rewrites the vault and the
    // known-answer file must stay as committed.
    const QString working = folder + u"/fixture.halvenorvault"_qs;
    const QString keyFile = folder + u"/fixture-key.txt"_qs;
    ASSERT_TRUE(QFile::copy(knownAnswer, working));
    vault.load(QUrl::fromLocalFile(working));
    vault.setCredential(knownAnswerPassword);
    vault.unlock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vault.isBusy(); }, EventWaits::deadlineMs));
    ASSERT_TRUE(vault.isUnlocked());
    // The recovery key is made before the password changes, so the fixture also shows that it
    // outlives the change.
    vault.recovery();
    panels.saveAt = QUrl::fromLocalFile(keyFile);
    vault.saveRecovery();
    vault.setCredential(changedPassword);
    vault.setConfirmation(changedPassword);
    vault.changePassword();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vault.isBusy(); }, EventWaits::deadlineMs));
    ASSERT_TRUE(vault.errorText().isEmpty()) << vault.errorText().toStdString();
    // Both fixtures are written last, after the checks above, so a failed step does not leave a
    // half-made pair in the source tree.
    writeTestFile(recoveryFixture, readTestFile(working));
    writeTestFile(recoveryKeyFixture, readTestFile(keyFile));
}

TEST_F(VaultCredentialsTest, theCommittedRecoveryFixtureOpensWithItsKeyAndItsNewPasswordOnly)
{
    // The key file fits only the vault it was made with, so if either is missing both are made
    // again.
    if (!QFileInfo::exists(recoveryFixture) || !QFileInfo::exists(recoveryKeyFixture))
        makeRecoveryFixtures(make(), panels, root());
    const QByteArray keyFile = readTestFile(recoveryKeyFixture);
    ASSERT_EQ(keyFile.size(), 153);
    // Four line breaks give five parts: two lines of text, a blank one, the key, and an empty part
    // after the last break.
    const QList<QByteArray> lines = keyFile.split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "Halvenor vault recovery key");
    EXPECT_EQ(lines[1], "Keep this separate from your vault and its backups.");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[4], "");
    const QString key = QString::fromUtf8(lines[3]);
    EXPECT_EQ(key, key.toUpper());

    const auto envelope = envelopeOnDisk(recoveryFixture);
    ASSERT_TRUE(envelope);
    // Decoding and encoding again must give the same bytes, which ties down the order and the form
    // of the fields.
    EXPECT_EQ(envelope->toJson(), readTestFile(recoveryFixture));
    EXPECT_EQ(envelope->id, envelopeOnDisk(knownAnswer)->id);
    // The key has to open the vault as saved, in lower case and without its dashes.
    for (const QString &typed : {key, key.toLower(), QString(key).remove(u'-')}) {
        SCOPED_TRACE(typed.toStdString());
        const auto opened = VaultCrypto::unlock(*envelope, typed, true);
        ASSERT_TRUE(opened);
        const auto notes = VaultCrypto::notes(*envelope, *opened);
        ASSERT_TRUE(notes);
        EXPECT_EQ(notes->constFirst().title, u"Known answer"_qs);
    }
    EXPECT_TRUE(VaultCrypto::unlock(*envelope, changedPassword, false));
    EXPECT_FALSE(VaultCrypto::unlock(*envelope, knownAnswerPassword, false));

    // Skipping ends the test here, so the checks inside the program come first and count even
    // where Python is absent.
    if (QStandardPaths::findExecutable(u"python3"_qs).isEmpty())
        GTEST_SKIP() << "python3 is not installed, so the new password is not checked outside the program";
    QProcess python;
    python.start(u"python3"_qs, {vaultFixtures + u"/open-vault.py"_qs, recoveryFixture, changedPassword});
    // Raises the 30 seconds that QProcess waits by default, as the script has to derive the key
    // too.
    ASSERT_TRUE(python.waitForFinished(120'000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

} // namespace
