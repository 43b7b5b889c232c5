/*
 * Checks how quitting treats a vault with unsaved changes, using a real encrypted file and the
 * process-wide vault controller. The test creates a vault, unlocks it, edits a note and then
 * changes the file behind the controller's back, so that the write made by the quit fails. With
 * the original bytes restored, the same quit goes through, and the file is decrypted to see the
 * edit.
 */
#include "App/AppDelegate.h"

#include "Core/Vault/VaultController.h"
#include "Core/Vault/VaultCrypto.h"
#include "Core/Vault/VaultHost.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Platform/UserDefaults.h"

#include "support/EventWaits.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

class PresentedCount : public VaultHost {
public:
    void present() override { ++presented; }
    void endEditing() override {}
    void clearNoteEditor() override {}
    bool isFrontmost() const override { return false; }

    int presented = 0;
};

class AppDelegateVaultTest : public IsolatedTest {
protected:
    void TearDown() override
    {
        // The controller is shared by the whole process, so a vault left unlocked would carry over
        // into the next test.
        VaultController &vault = VaultController::shared();
        vault.lock();
        vault.setHost(nullptr);
        IsolatedTest::TearDown();
    }
};

// The quit check keeps unsaved vault changes: a write that fails brings the vault forward and
// cancels the quit; once it can be written, the quit writes it, locks and goes on.
TEST_F(AppDelegateVaultTest, ALiveVaultWhoseWriteFailsShowsTheVaultAndCancelsTheQuit)
{
    const QString path = pathFor(u"Private.halvenorvault"_qs);
    const QString password = u"correct horse battery"_qs;
    auto created = VaultCrypto::create(password);
    ASSERT_TRUE(created);
    const VaultNote note {QUuid::createUuid(), u"Diary"_qs, u"Monday"_qs};
    ASSERT_TRUE(VaultCrypto::update(created->envelope, {note}, created->key));
    // Kept byte for byte, since the second half of the test puts exactly this content back.
    const QByteArray original = created->envelope.toJson();
    writeTestFile(path, original);

    VaultController &vault = VaultController::shared();
    PresentedCount host;
    vault.setHost(&host);
    vault.load(QUrl::fromLocalFile(path));
    vault.setCredential(password);
    vault.unlock();
    // Unlocking finishes later, in the event loop. No longer being busy does not prove success,
    // hence the separate check that follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vault.isBusy(); }, EventWaits::deadlineMs));
    ASSERT_TRUE(vault.isUnlocked());
    vault.edit(note.id, std::nullopt, u"Tuesday"_qs);
    // The file no longer holds what was loaded, which makes the write fail.
    writeTestFile(path, "changed by someone else");

    WorkspaceRegistry registry(UserDefaults::standard());
    AppDelegate delegate(registry);
    // Even a quit that may ask nothing is cancelled here. The vault stays unlocked, so the edit is
    // still in memory for the second try.
    EXPECT_FALSE(delegate.shouldTerminate(AppDelegate::Questions::none));
    EXPECT_EQ(host.presented, 1);
    EXPECT_TRUE(vault.isUnlocked());
    EXPECT_FALSE(registry.isTerminating);

    writeTestFile(path, original);
    EXPECT_TRUE(delegate.shouldTerminate(AppDelegate::Questions::none));
    EXPECT_FALSE(vault.isUnlocked());
    EXPECT_FALSE(vault.isDirty());
    // Read back from disk with the key from creation, which shows that the edit was written before
    // the vault was locked.
    const auto envelope = VaultCrypto::decode(readTestFile(path));
    ASSERT_TRUE(envelope);
    EXPECT_EQ(VaultCrypto::notes(*envelope, created->key)->constFirst().text, u"Tuesday"_qs);
}

} // namespace
