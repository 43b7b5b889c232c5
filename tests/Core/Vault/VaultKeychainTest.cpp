/*
 * Checks the vault keychain against a Secret Service keyring and against a session that has none.
 * The VaultKeychainTest cases only launch: each names a filter for one of the two child-session
 * fixtures and expects that run to pass. Those fixtures skip themselves outside such a child, so
 * in a plain run of the binary they show as skipped and their outcome arrives through the
 * launching case. Inside the child, results are also looked at from outside VaultKeychain, through
 * secret-tool or SecretServiceKeyring.
 */
#include "Core/Vault/VaultKeychain.h"

#include "Core/KeyringChildSession.h"
#include "Core/Vault/VaultJson.h"
#include "support/IsolatedTest.h"

#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// A full message is this opening, then the cause, then stillOpens, so a cause is written in the
// tests with neither a capital nor a full stop.
const QString unavailable = u"Computer unlock is unavailable: "_qs;
const QString stillOpens = u". Your vault password and recovery key still open this vault."_qs;

// Keys made from different letters compare unequal, which lets a test tell which store took
// effect: 'k' is the key that should stay, 'd' the one that should be refused.
SecretBytes vaultKeyOf(char fill)
{
    return SecretBytes(QByteArray(32, fill));
}

// Searches by the account attribute alone and merges standard error into the result, so a failed
// expectation prints whatever the tool said. An empty string means the tool did not start or did
// not finish within 20 seconds; the contains checks then fail.
QString keyringListing(const QUuid &localId)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(u"secret-tool"_qs, {u"search"_qs, u"--all"_qs, u"account"_qs, VaultJson::uuidText(localId)});
    return tool.waitForFinished(20'000) ? QString::fromUtf8(tool.readAll()) : QString();
}

class VaultKeychainTest : public IsolatedTest {
protected:
    KeyringChildSession::Folders folders() const { return {home(), pathFor(u"run"_qs), root()}; }
};

TEST_F(VaultKeychainTest, keepsTheUnlockItemInARealKeyring)
{
    // The pattern has to match the child fixture's name: rename the fixture and this string must
    // follow.
    KeyringChildSession::expectPassesInKeyring(u"VaultKeychainInKeyringChildSession.*"_qs, folders());
}

TEST_F(VaultKeychainTest, withoutASecretServiceEveryCallSaysSoAndNamesTheWayBack)
{
    const QString filter = u"VaultKeychainNoKeyringChildSession.*"_qs;
    // Runs this same binary again with the session bus address pointing at a socket path that this
    // test never creates, so the child has no bus on which to find a Secret Service.
    KeyringChildSession::expectChildPasses(QCoreApplication::applicationFilePath(), {u"--gtest_filter="_qs + filter}, filter,
                                           {{u"DBUS_SESSION_BUS_ADDRESS"_qs, u"unix:path="_qs + pathFor(u"no-bus"_qs)}},
                                           folders());
}

class VaultKeychainInKeyringChildSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so starting the binary directly does
        // not write test items into the developer's own keyring.
        if (!KeyringChildSession::inChild())
            GTEST_SKIP() << "runs only as a child of VaultKeychainTest, inside its own session bus";
    }

    VaultKeychain keychain;
};

TEST_F(VaultKeychainInKeyringChildSession, storesReadsRefusesADuplicateAndRemovesTwice)
{
    const QUuid localId = QUuid::createUuid();
    ASSERT_TRUE(keychain.store(vaultKeyOf('k'), localId));
    const QString listing = keyringListing(localId);
    EXPECT_TRUE(listing.contains(u"label = Halvenor Vault — local unlock"_qs)) << listing.toStdString();
    EXPECT_TRUE(listing.contains(u"attribute.account = "_qs + VaultJson::uuidText(localId))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(u"schema = com.halvenor.vault.local-key"_qs)) << listing.toStdString();
    EXPECT_TRUE(listing.contains(u"attribute.service = com.halvenor.vault.local-key"_qs)) << listing.toStdString();
    EXPECT_EQ(keychain.read(localId), vaultKeyOf('k'));

    // The second store uses another key, so the read after it shows which one the keyring holds:
    // still 32 times 'k', hence a refusal and not a replacement.
    const auto duplicate = keychain.store(vaultKeyOf('d'), localId);
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().message(), unavailable + u"an unlock item with this id already exists"_qs + stillOpens);
    EXPECT_EQ(keychain.read(localId), vaultKeyOf('k'));
    EXPECT_EQ(keychain.read(QUuid::createUuid()).error().code, VaultKeychainError::Code::itemMissing);

    ASSERT_TRUE(keychain.remove(localId));
    // Removing an item that is already gone counts as success, so a caller may repeat a removal.
    EXPECT_TRUE(keychain.remove(localId));
    EXPECT_EQ(keychain.read(localId).error().code, VaultKeychainError::Code::itemMissing);
}

TEST_F(VaultKeychainInKeyringChildSession, anotherItemOfTheSameAccountIsNeitherReadNorRemoved)
{
    const QUuid localId = QUuid::createUuid();
    // Shares the account with the vault's item but not the service or the schema. Its secret is 32
    // bytes, the length of a vault key, so a lookup by account alone could not be caught by a
    // length check.
    const SecretServiceKeyring::Attributes other = {{"service", "com.example.other"}, {"account", VaultJson::uuidText(localId).toUtf8()}};
    SecretServiceKeyring keyring;
    ASSERT_TRUE(keyring.store("com.example.other", other, u"Another program's item"_qs, QByteArray(32, 'o')));
    EXPECT_EQ(keychain.read(localId).error().code, VaultKeychainError::Code::itemMissing);
    ASSERT_TRUE(keychain.store(vaultKeyOf('k'), localId));
    ASSERT_TRUE(keychain.remove(localId));
    // The outer result says whether the lookup worked, the inner one whether an item was found;
    // both are checked before the secret is read.
    const auto kept = keyring.find("com.example.other", other);
    ASSERT_TRUE(kept && *kept);
    EXPECT_EQ((*kept)->secret, QByteArray(32, 'o'));
}

TEST_F(VaultKeychainInKeyringChildSession, anItemOfAnotherSizeIsNoVaultKey)
{
    const QUuid localId = QUuid::createUuid();
    SecretServiceKeyring keyring;
    // Stored under the keychain's own schema, query, label and content type so that read does find
    // it. Only the length is off, 31 bytes where a key has 32.
    ASSERT_TRUE(keyring.store(VaultKeychain::schemaName, VaultKeychain::query(localId), VaultKeychain::itemLabel(),
                              QByteArray(31, 'x'), VaultKeychain::contentType));
    const auto read = keychain.read(localId);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), unavailable + u"the unlock item in your keyring is not a vault key"_qs + stillOpens);
}

TEST_F(VaultKeychainInKeyringChildSession, aLockedKeyringIsToldApartFromAMissingItem)
{
    const QUuid localId = QUuid::createUuid();
    ASSERT_TRUE(keychain.store(vaultKeyOf('k'), localId));
    QDBusInterface service(u"org.freedesktop.secrets"_qs, u"/org/freedesktop/secrets"_qs, u"org.freedesktop.Secret.Service"_qs);
    const QDBusMessage locked = service.call(u"Lock"_qs, QVariant::fromValue(QList<QDBusObjectPath> {
                                                              QDBusObjectPath(u"/org/freedesktop/secrets/aliases/default"_qs)}));
    // A reply only shows that the service answered the call; that the keyring is now locked shows
    // in the read below.
    ASSERT_EQ(locked.type(), QDBusMessage::ReplyMessage) << locked.errorMessage().toStdString();
    // Unlocking would need a person at the keyring's prompt; there is none here.
    EXPECT_EQ(keychain.read(localId).error(), VaultKeychainError::of(VaultKeychainError::Code::keyringLocked));
    // The id is already taken, yet the lock is what gets reported, not the duplicate.
    EXPECT_EQ(keychain.store(vaultKeyOf('d'), localId).error().code, VaultKeychainError::Code::keyringLocked);
}

class VaultKeychainNoKeyringChildSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this guard the case would run against the session's real Secret Service, where
        // the calls below need not fail.
        if (!KeyringChildSession::inChild())
            GTEST_SKIP() << "runs only as a child of VaultKeychainTest, inside its own session bus";
    }
};

TEST_F(VaultKeychainNoKeyringChildSession, everyCallFailsWithNoSecretService)
{
    VaultKeychain keychain;
    const QString message = unavailable + u"no Secret Service is running in this session"_qs + stillOpens;
    EXPECT_EQ(keychain.store(vaultKeyOf('k'), QUuid::createUuid()).error().message(), message);
    EXPECT_EQ(keychain.read(QUuid::createUuid()).error().message(), message);
    // With a service running, removing an unknown id succeeds; here it must fail, so an
    // unreachable keyring is not mistaken for an absent item.
    EXPECT_EQ(keychain.remove(QUuid::createUuid()).error().message(), message);
}

} // namespace
