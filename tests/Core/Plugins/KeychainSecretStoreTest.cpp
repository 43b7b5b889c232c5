/*
 * Tests KeychainSecretStore against a real Secret Service on D-Bus and against sessions that have
 * none. The KeychainSecretStoreTest suite only prepares a session: it starts a child with a gtest
 * filter and a bus address, and the child runs the suites that hold the real checks. Those suites
 * skip themselves outside such a child. What the store wrote is also read back with secret-tool,
 * so a mistake shared by the store's own reading and writing would still show.
 */
#include "Core/Plugins/KeychainSecretStore.h"
#include "Platform/SecretServiceKeyring.h"

#include "Core/KeyringChildSession.h"
#include "Core/PrivateBus.h"
#include "support/IsolatedTest.h"
#include "support/ValuePrinting.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/prctl.h>

// The keyring's own tests run in a child of this program, inside a session bus of their own
// (the suites named "…ChildSession", which the test list leaves out): a process talks to one
// session bus for its life, and no test may reach the keyring of the person running it.

namespace {

const QString keyringPlugin = u"com.example.keyring"_qs;

// Tests change the label, header or host on a copy of this value to see which fields tie a saved
// secret to its credential.
PluginSecret keyringCredential(const QString &name = u"token"_qs)
{
    return PluginSecret {.name = name, .label = u"API Token"_qs, .header = u"Authorization"_qs,
                         .prefix = u"Bearer "_qs, .host = u"api.example.com"_qs};
}

// An exit code of -1 means that the tool did not start, did not end in time or crashed, which
// keeps those cases apart from the codes it returns itself.
struct ToolRun {
    int exitCode = -1;
    QString output;
};

ToolRun runKeyringTool(const QStringList &arguments)
{
    // Both output streams are read as one text, so a listing holds whatever the tool prints to
    // either.
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(u"secret-tool"_qs, arguments);
    // After 20 seconds the default result is returned, and the QProcess destructor kills a tool
    // that is still running.
    if (!tool.waitForFinished(20'000))
        return {};
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, QString::fromUtf8(tool.readAll())};
}

// The item is found by two attributes: the service, a fixed prefix followed by the plug-in's
// identifier, and the account, the secret's name. The exit code is 0 when there is a match and 1
// when there is none.
ToolRun lookUpInKeyring(const QString &pluginID, const QString &name)
{
    return runKeyringTool({u"lookup"_qs, u"service"_qs, u"com.halvenor.plugin-secret:"_qs + pluginID, u"account"_qs, name});
}

// The items `secret-tool search --all` lists for a plug-in, one "[path]" line each.
qsizetype itemsInKeyring(const QString &pluginID, QString *listing = nullptr)
{
    const ToolRun run = runKeyringTool({u"search"_qs, u"--all"_qs, u"service"_qs, u"com.halvenor.plugin-secret:"_qs + pluginID});
    if (listing)
        *listing = run.output;
    // Only lines that begin with "[" are counted, not the label and attribute lines under them, so
    // two items give 2 and empty output gives 0.
    qsizetype items = 0;
    for (const QString &line : run.output.split(u'\n'))
        items += line.startsWith(u'[') ? 1 : 0;
    return items;
}

bool inChildSession()
{
    return KeyringChildSession::inChild();
}

// The half that runs in the normal test process. It hands the child this test's own home, run and
// root folders, and makes no call to a store itself.
class KeychainSecretStoreTest : public IsolatedTest {
protected:
    // Runs the tests that `filter` names in a child of this program and expects them all to pass.
    void expectChildPasses(const QString &program, QStringList arguments, const QString &filter,
                           const QHash<QString, QString> &variables)
    {
        KeyringChildSession::expectChildPasses(program, arguments, filter, variables, folders());
    }

    KeyringChildSession::Folders folders() const { return {home(), pathFor(u"run"_qs), root()}; }
};

TEST_F(KeychainSecretStoreTest, keepsCredentialsInARealKeyring)
{
    KeyringChildSession::expectPassesInKeyring(u"KeychainSecretStoreInKeyringChildSession.*"_qs, folders());
}

TEST_F(KeychainSecretStoreTest, withoutASessionBusReadsFindNothingAndWritesSaySo)
{
    const QString filter = u"KeychainSecretStoreNoKeyringChildSession.*"_qs;
    // The address names a socket that nobody listens on, so connecting fails. Leaving the variable
    // out would not do the same, since a D-Bus client may then look for the user's usual bus.
    expectChildPasses(QCoreApplication::applicationFilePath(), {u"--gtest_filter="_qs + filter}, filter,
                      {{u"DBUS_SESSION_BUS_ADDRESS"_qs, u"unix:path="_qs + pathFor(u"no-bus"_qs)}});
}

TEST_F(KeychainSecretStoreTest, withABusButNoKeyringReadsFindNothingAndWritesSaySo)
{
    // The bus object has to live until the child is done, so it stays in this scope during the
    // call below.
    PrivateBus bus(root());
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed or did not start, so no D-Bus session can be started";
    const QString address = bus.address();
    // Then a keyring comes, and is not asked until a minute has passed.
    const QString filter = u"KeychainSecretStoreNoKeyringChildSession.*:KeychainSecretStoreLateKeyringChildSession.*"_qs;
    expectChildPasses(QCoreApplication::applicationFilePath(), {u"--gtest_filter="_qs + filter}, filter,
                      {{u"DBUS_SESSION_BUS_ADDRESS"_qs, address}});
}

class KeychainSecretStoreInKeyringChildSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so a run of the whole program
        // without a filter does not write to the user's keyring.
        if (!inChildSession())
            GTEST_SKIP() << "runs only as a child of KeychainSecretStoreTest, inside its own session bus";
    }

    // Each test gets a new store. It is built before SetUp, so also for a test that is then
    // skipped.
    KeychainSecretStore store;
};

TEST_F(KeychainSecretStoreInKeyringChildSession, savesOneItemThatSecretToolFinds)
{
    ASSERT_TRUE(store.set(u"first"_qs, keyringPlugin, keyringCredential()));
    // Saving under the same plug-in and name replaces the item, so the count below stays at 1. The
    // accented letter checks that the text comes back whole from secret-tool and from the store.
    ASSERT_TRUE(store.set(u"sécond"_qs, keyringPlugin, keyringCredential()));
    QString listing;
    EXPECT_EQ(itemsInKeyring(keyringPlugin, &listing), 1) << listing.toStdString();
    EXPECT_TRUE(listing.contains(u"label = Halvenor — API Token"_qs)) << listing.toStdString();
    // The binding is saved as an attribute of the item, where a later read can compare it with the
    // credential asked for.
    EXPECT_TRUE(listing.contains(u"attribute.binding = "_qs + PluginSecretStoring::binding(keyringCredential())))
        << listing.toStdString();
    const ToolRun lookup = lookUpInKeyring(keyringPlugin, u"token"_qs);
    EXPECT_EQ(lookup.exitCode, 0);
    EXPECT_EQ(lookup.output, u"sécond"_qs);
    EXPECT_EQ(store.value(keyringPlugin, keyringCredential()), u"sécond"_qs);
    EXPECT_TRUE(store.hasValue(keyringPlugin, keyringCredential()));
    // Another store over the same keyring keeps nothing of its own: it reads the item.
    EXPECT_EQ(KeychainSecretStore().value(keyringPlugin, keyringCredential()), u"sécond"_qs);
}

TEST_F(KeychainSecretStoreInKeyringChildSession, aStaleBindingIsDeletedOnReadAndCaseOrLabelKeepIt)
{
    ASSERT_TRUE(store.set(u"abc"_qs, keyringPlugin, keyringCredential()));
    // The label is no part of the binding, and the header's name is compared without regard to
    // case, so the value is still found.
    PluginSecret renamed = keyringCredential();
    renamed.label = u"Renamed"_qs;
    renamed.header = u"authorization"_qs;
    EXPECT_EQ(store.value(keyringPlugin, renamed), u"abc"_qs);

    // The host is part of the binding: a secret saved for api.example.com must not be handed out
    // for another host.
    PluginSecret moved = keyringCredential();
    moved.host = u"elsewhere.example.com"_qs;
    EXPECT_EQ(store.value(keyringPlugin, moved), std::nullopt);
    // The refused read has deleted the item, so the credential it was saved with finds nothing any
    // more either.
    EXPECT_EQ(lookUpInKeyring(keyringPlugin, u"token"_qs).exitCode, 1);
    EXPECT_EQ(store.value(keyringPlugin, keyringCredential()), std::nullopt);
}

TEST_F(KeychainSecretStoreInKeyringChildSession, removeAndRemoveAllClearOnlyThatPlugin)
{
    // Removing something that is not there counts as success, for one credential and for a whole
    // plug-in.
    EXPECT_TRUE(store.remove(keyringPlugin, keyringCredential(u"never"_qs)));
    EXPECT_TRUE(store.removeAll(u"com.example.nothing"_qs));
    ASSERT_TRUE(store.set(u"a"_qs, keyringPlugin, keyringCredential(u"one"_qs)));
    ASSERT_TRUE(store.set(u"b"_qs, keyringPlugin, keyringCredential(u"two"_qs)));
    // The same secret name under another plug-in shows that removal goes by plug-in and name
    // together; this value has to survive both removals below.
    ASSERT_TRUE(store.set(u"c"_qs, u"com.example.other"_qs, keyringCredential(u"one"_qs)));
    ASSERT_TRUE(store.remove(keyringPlugin, keyringCredential(u"one"_qs)));
    EXPECT_EQ(itemsInKeyring(keyringPlugin), 1);
    ASSERT_TRUE(store.removeAll(keyringPlugin));
    EXPECT_EQ(itemsInKeyring(keyringPlugin), 0);
    EXPECT_EQ(store.value(u"com.example.other"_qs, keyringCredential(u"one"_qs)), u"c"_qs);
}

TEST_F(KeychainSecretStoreInKeyringChildSession, aKeyringLockedOrGoneGivesNoValueAndRefusesWrites)
{
    ASSERT_TRUE(store.set(u"abc"_qs, keyringPlugin, keyringCredential()));
    QDBusInterface service(u"org.freedesktop.secrets"_qs, u"/org/freedesktop/secrets"_qs, u"org.freedesktop.Secret.Service"_qs);
    // Lock takes a list of object paths, and the alias "default" leads to the default collection.
    // The call goes straight to the service, so the store is not told that anything changed.
    const QDBusMessage locked = service.call(u"Lock"_qs, QVariant::fromValue(QList<QDBusObjectPath> {
                                                              QDBusObjectPath(u"/org/freedesktop/secrets/aliases/default"_qs)}));
    ASSERT_EQ(locked.type(), QDBusMessage::ReplyMessage) << locked.errorMessage().toStdString();
    // Unlocking would need a person at a prompt; there is none here, so it stays locked.
    EXPECT_EQ(store.value(keyringPlugin, keyringCredential()), std::nullopt);
    // Another name is used, so this write would have to create an item in the locked keyring
    // rather than replace one.
    const auto saved = store.set(u"new"_qs, keyringPlugin, keyringCredential(u"other"_qs));
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().description().startsWith(u"Could not "_qs)) << saved.error().description().toStdString();

    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    ASSERT_TRUE(bus);
    // The bus knows which process owns the service's name, so the keyring can be killed without
    // having been started by this test.
    const QDBusReply<uint> keyringProcess = bus->servicePid(u"org.freedesktop.secrets"_qs);
    ASSERT_TRUE(keyringProcess.isValid());
    ASSERT_EQ(::kill(pid_t(keyringProcess.value()), SIGKILL), 0);
    // The bus drops the name a moment after the process dies. Without this wait the next read
    // could still meet the old owner.
    ASSERT_TRUE(QTest::qWaitFor([bus] { return !bus->isServiceRegistered(u"org.freedesktop.secrets"_qs).value(); }, 10'000));
    // The bus may start the keyring again, locked as it was, with nobody to unlock it.
    EXPECT_EQ(store.value(keyringPlugin, keyringCredential()), std::nullopt);
    EXPECT_FALSE(store.set(u"new"_qs, keyringPlugin, keyringCredential()));
}

// Run under both parents that offer no keyring, one without a bus and one with a bus but no
// service, so both have to lead to the same answers.
class KeychainSecretStoreNoKeyringChildSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!inChildSession())
            GTEST_SKIP() << "runs only as a child of KeychainSecretStoreTest, inside its own session bus";
    }
};

TEST_F(KeychainSecretStoreNoKeyringChildSession, readsFindNothingAndWritesSayWhatToDo)
{
    KeychainSecretStore store;
    const QString noKeyring = u"no keyring is running; start GNOME Keyring or another Secret Service and try again."_qs;
    // The second round meets a store that has already failed once, and it must give the same
    // results and the same full messages.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(store.value(keyringPlugin, keyringCredential()), std::nullopt);
        const auto saved = store.set(u"abc"_qs, keyringPlugin, keyringCredential());
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().description(), u"Could not save this credential in your keyring: "_qs + noKeyring);
        const auto removed = store.remove(keyringPlugin, keyringCredential());
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error().description(), u"Could not remove this credential in your keyring: "_qs + noKeyring);
        EXPECT_FALSE(store.removeAll(keyringPlugin));
    }
}

class KeychainSecretStoreLateKeyringChildSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!inChildSession())
            GTEST_SKIP() << "runs only as a child of KeychainSecretStoreTest, inside its own session bus";
    }
};

TEST_F(KeychainSecretStoreLateKeyringChildSession, anUnreachableKeyringIsNotAskedAgainForAMinute)
{
    if (QStandardPaths::findExecutable(u"gnome-keyring-daemon"_qs).isEmpty())
        GTEST_SKIP() << "gnome-keyring-daemon is not installed (package gnome-keyring)";
    KeychainSecretStore store;
    // This failed attempt comes before the keyring exists and starts the minute in which the store
    // does not ask again.
    ASSERT_FALSE(store.set(u"abc"_qs, keyringPlugin, keyringCredential()));

    QProcess keyring;
    keyring.start(u"gnome-keyring-daemon"_qs, {u"--unlock"_qs, u"--components=secrets"_qs});
    // With --unlock the daemon reads the password from its standard input up to the end, so the
    // channel has to be closed before it goes on.
    keyring.write("halvenor-test");
    keyring.closeWriteChannel();
    // The started command ends by itself while the daemon goes on in the background, so this wait
    // does not stop the keyring.
    ASSERT_TRUE(keyring.waitForFinished(20'000));
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    ASSERT_TRUE(bus);
    // The service must be on the bus before the next call; otherwise that refusal could just mean
    // that the keyring was not ready yet.
    ASSERT_TRUE(QTest::qWaitFor([bus] { return bus->isServiceRegistered(u"org.freedesktop.secrets"_qs).value(); }, 20'000));

    const auto quiet = store.set(u"abc"_qs, keyringPlugin, keyringCredential());
    ASSERT_FALSE(quiet);
    // The message field holds the bare reason, without the "Could not save" part that
    // description() puts before it.
    EXPECT_TRUE(quiet.error().message.startsWith(u"no keyring is running"_qs));
    // A new keyring object with a new store has no failed attempt behind it, so it reaches the
    // daemon within the same minute. It is declared first and so outlives the store that was given
    // it.
    SecretServiceKeyring freshKeyring;
    KeychainSecretStore fresh(QString::fromLatin1(KeychainSecretStore::defaultPrefix), freshKeyring);
    EXPECT_TRUE(fresh.set(u"abc"_qs, keyringPlugin, keyringCredential()));
    EXPECT_EQ(fresh.value(keyringPlugin, keyringCredential()), u"abc"_qs);
}

} // namespace
