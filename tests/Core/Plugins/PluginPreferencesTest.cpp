/*
 * Checks how plug-in consents, switched-off ids and credentials are kept, through the answers
 * given and through the raw stored values. Each test builds PluginPreferences over the window's
 * user defaults, a plug-in folder inside the test's own directory and an in-memory secret store,
 * then drives it with setters, forget calls or reconcile. A consent is stored as plug-in id to
 * manifest fingerprint, and holds only while the manifest asks for that capability and still has
 * that fingerprint. The defaults are shared state, so the fixture resets them around each test.
 */
#include "Core/Plugins/PluginPreferences.h"

#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginBundle.h"
#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"

#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Network, git write and terminal run asked for, one credential.
constexpr const char *askingManifest = R"({"id": "p", "name": "P", "git": "WRITE", "terminal": "run",
    "hosts": ["cdn.example.net", "https://API.example.net/"],
    "secrets": [{"name": "service", "host": "api.example.net", "header": "X-Service", "prefix": "pre "}]})";

// A manifest that fails to decode is reported but does not stop the test: the bundle then carries
// a default manifest, and the checks after it fail as well.
PluginBundle bundleOf(const QByteArray &json)
{
    auto manifest = PluginManifest::decode(json);
    EXPECT_TRUE(manifest.has_value()) << json.constData();
    return PluginBundle{QStringLiteral("/plugins/x.halvenorplugin"), manifest.value_or(PluginManifest()), false};
}

// The credential askingManifest declares, built by hand so that a test can store and look up its
// value without going through the decoder.
const PluginSecret serviceSecret{u"service"_qs, u"service"_qs, u"X-Service"_qs, u"pre "_qs, u"api.example.net"_qs};

class PluginPreferencesTest : public IsolatedTest {
protected:
    // The plug-in folder has to exist before a test starts: with it missing, reconcile forgets
    // nothing, and the tests of forgetting would fail.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        UserDefaults::resetForTesting();
        QDir().mkpath(userDirectory());
    }

    // Undoes SetUp in reverse order, so that no consent or switched-off id is left for the next
    // test.
    void TearDown() override
    {
        UserDefaults::resetForTesting();
        IsolatedTest::TearDown();
    }

    QString userDirectory() const { return pathFor(u"data/Halvenor/Plugins"_qs); }
    // The same store the preferences under test write to, so a test can look behind their answers
    // or plant a malformed value.
    UserDefaults &defaults() { return PluginPreferences::defaultsForWindow(false); }

    // Shared with the preferences under test: a failure set here reaches their next credential
    // call.
    MemorySecretStore secrets;
};

TEST_F(PluginPreferencesTest, aGrantHoldsWhileTheManifestKeepsItsFingerprint)
{
    PluginPreferences preferences(defaults(), userDirectory(), secrets);
    QSignalSpy changed(&preferences, &PluginPreferences::changed);
    const PluginBundle bundle = bundleOf(askingManifest);

    // Each grant announces itself once, hence three signals for three calls.
    preferences.setAllowsNetwork(true, bundle);
    preferences.setAllowsGitWrite(true, bundle);
    preferences.setAllowsTerminalRun(true, bundle);
    EXPECT_EQ(changed.count(), 3);
    // The fingerprint is spelled out instead of computed, so a change in how it is made shows
    // here. Such a change would void consents already stored, since they would no longer match.
    EXPECT_EQ(defaults().dictionaryForKey(u"networkConsentByPluginID"_qs),
              (QVariantMap{{u"p"_qs, u"397f3a0a15711fb53d4d5a59733f66d15b3e7581da9761dff595e825b421ef09"_qs}}));
    EXPECT_TRUE(preferences.allowsNetwork(bundle));
    EXPECT_TRUE(preferences.allowsGitWrite(bundle));
    EXPECT_TRUE(preferences.allowsTerminalRun(bundle));
    // Granted while not asked for: stored, yet no test holds.
    preferences.setAllowsCommandQuery(true, bundle);
    EXPECT_FALSE(preferences.allowsCommandQuery(bundle));

    // Asking for one more capability changes the fingerprint, which voids the earlier grants too,
    // not just the new one. The stored command query grant does not help either: it was given to
    // the old fingerprint.
    PluginBundle updated = bundle;
    updated.manifest.commands = PluginCommandAccess::query;
    for (const PluginPreferences::Capability capability : PluginPreferences::capabilities)
        EXPECT_FALSE(preferences.allows(capability, updated)) << int(capability);
    for (const PluginPreferences::Capability capability : {PluginPreferences::Capability::network,
                                                           PluginPreferences::Capability::gitWrite,
                                                           PluginPreferences::Capability::terminalRun})
        EXPECT_TRUE(preferences.allows(capability, bundle)) << int(capability);

    // With hosts and secrets both cleared, nothing in the manifest names a host any more. The
    // grant is stored with this manifest's own fingerprint and still does not hold, because
    // network access is not asked for.
    PluginBundle hostless = bundle;
    hostless.manifest.hosts.clear();
    hostless.manifest.secrets.clear();
    preferences.setAllowsNetwork(true, hostless);
    EXPECT_FALSE(preferences.allowsNetwork(hostless));

    // Withdrawing removes the entry instead of storing a refusal; the key itself stays, with an
    // empty map.
    preferences.setAllowsGitWrite(false, bundle);
    EXPECT_FALSE(preferences.allowsGitWrite(bundle));
    EXPECT_EQ(defaults().dictionaryForKey(u"gitWriteConsentByPluginID"_qs), QVariantMap());
}

// One wrong value spoils the whole map: the right fingerprint of "p" counts for nothing beside the
// number 12 under "q". So a damaged store refuses access and never grants it by halves.
TEST_F(PluginPreferencesTest, consentMapsHoldingAnythingButStringsReadAsEmpty)
{
    PluginPreferences preferences(defaults(), userDirectory(), secrets);
    const PluginBundle bundle = bundleOf(askingManifest);
    const QString fingerprint = bundle.manifest.capabilityFingerprint();
    const QVariant stored[] = {
        QVariant(QVariantMap{{u"p"_qs, fingerprint}, {u"q"_qs, 12}}),
        QVariant(QVariantMap{{u"p"_qs, fingerprint}, {u"q"_qs, QVariantList{u"a"_qs}}}),
        QVariant(QVariantList{fingerprint}),
        QVariant(fingerprint),
        QVariant(qint64(7)),
    };
    for (const QVariant &value : stored) {
        defaults().set(value, u"networkConsentByPluginID"_qs);
        EXPECT_TRUE(preferences.consents(PluginPreferences::Capability::network).isEmpty()) << value.typeName();
        EXPECT_FALSE(preferences.allowsNetwork(bundle)) << value.typeName();
    }
    // The last stored value is the number 7. A grant starts from the empty map this reads as, so
    // it replaces the damaged value and ends with one entry.
    preferences.setAllowsNetwork(true, bundle);
    EXPECT_EQ(defaults().dictionaryForKey(u"networkConsentByPluginID"_qs), (QVariantMap{{u"p"_qs, fingerprint}}));

    // The list follows the same rule: the 3 makes it unreadable, so "b" is not taken as switched
    // off.
    defaults().set(QVariant(QVariantList{u"b"_qs, 3}), u"disabledPluginIDs"_qs);
    EXPECT_TRUE(preferences.disabledIDs().isEmpty());
}

TEST_F(PluginPreferencesTest, switchedOffIdsAreStoredSortedAndReloadFollows)
{
    PluginPreferences preferences(defaults(), userDirectory(), secrets);
    int reloads = 0;
    // Called for each change of the switched-off set, including the one that switches a plug-in on
    // again: three off and one on make four.
    preferences.setReloadHandler([&] { ++reloads; });
    preferences.setEnabled(u"zeta"_qs, false);
    preferences.setEnabled(u"alpha"_qs, false);
    preferences.setEnabled(u"Beta"_qs, false);
    // The order is by character code, in which capitals come before small letters, so "Beta"
    // precedes "alpha".
    EXPECT_EQ(defaults().stringArrayForKey(u"disabledPluginIDs"_qs), (QStringList{u"Beta"_qs, u"alpha"_qs, u"zeta"_qs}));
    preferences.setEnabled(u"zeta"_qs, true);
    EXPECT_EQ(preferences.disabledIDs(), (QSet<QString>{u"Beta"_qs, u"alpha"_qs}));
    EXPECT_EQ(reloads, 4);

    // The stand-by window keeps its own.
    PluginPreferences detached(PluginPreferences::defaultsForWindow(true), userDirectory(), secrets);
    EXPECT_TRUE(detached.disabledIDs().isEmpty());
    // Both objects use the same key name and the same folder; only the defaults suite differs, and
    // that alone keeps their sets apart.
    detached.setEnabled(u"x"_qs, false);
    EXPECT_EQ(UserDefaults::suite(u"com.halvenor.detached-window"_qs).stringArrayForKey(u"disabledPluginIDs"_qs),
              QStringList{u"x"_qs});
    EXPECT_EQ(preferences.disabledIDs(), (QSet<QString>{u"Beta"_qs, u"alpha"_qs}));
}

// Reconcile is given the ids present now and compares them with the stored known ids. What is
// known but no longer present loses its consents and credentials, and then its place among the
// known ids.
TEST_F(PluginPreferencesTest, reconcileForgetsVanishedPluginsAndRetriesFailedCredentials)
{
    PluginPreferences preferences(defaults(), userDirectory(), secrets);
    QSignalSpy changed(&preferences, &PluginPreferences::changed);
    PluginBundle kept = bundleOf(askingManifest);
    PluginBundle gone = kept;
    gone.manifest.id = u"gone"_qs;
    for (const PluginBundle &bundle : {kept, gone}) {
        // Every capability is granted, even one the manifest does not ask for, so that each
        // consent map has an entry for "gone" to be removed.
        for (const PluginPreferences::Capability capability : PluginPreferences::capabilities)
            preferences.setAllows(capability, true, bundle);
        ASSERT_TRUE(secrets.set(u"v"_qs, bundle.id(), serviceSecret));
    }
    // The first call only records both ids. Without that record the next call could not tell that
    // "gone" was ever there.
    preferences.reconcile({u"p"_qs, u"gone"_qs});
    EXPECT_EQ(defaults().stringArrayForKey(u"knownPluginIDs"_qs), (QStringList{u"gone"_qs, u"p"_qs}));
    const int announced = changed.count();

    // The consents go at once, but the credential cannot be deleted, so "gone" stays among the
    // known ids. That entry is what makes the next reconcile try again.
    secrets.setFailure(u"The keyring is locked."_qs);
    preferences.reconcile({u"p"_qs});
    for (const PluginPreferences::Capability capability : PluginPreferences::capabilities) {
        EXPECT_EQ(preferences.consents(capability).keys(), QStringList{u"p"_qs}) << int(capability);
        EXPECT_EQ(defaults().dictionaryForKey(PluginPreferences::consentKey(capability))->size(), 1);
    }
    EXPECT_TRUE(secrets.hasValue(u"gone"_qs, serviceSecret));
    EXPECT_EQ(defaults().stringArrayForKey(u"knownPluginIDs"_qs), (QStringList{u"gone"_qs, u"p"_qs}));

    // With the store working, the retry deletes the credential and only then drops the id; the
    // credential of "p" is untouched throughout.
    secrets.setFailure(std::nullopt);
    preferences.reconcile({u"p"_qs});
    EXPECT_FALSE(secrets.hasValue(u"gone"_qs, serviceSecret));
    EXPECT_TRUE(secrets.hasValue(u"p"_qs, serviceSecret));
    EXPECT_EQ(defaults().stringArrayForKey(u"knownPluginIDs"_qs), QStringList{u"p"_qs});
    // Neither the failed nor the finished clean-up emitted the signal.
    EXPECT_EQ(changed.count(), announced);

    // Without the folder nothing is known to be gone.
    ASSERT_TRUE(QDir(userDirectory()).removeRecursively());
    // An empty set would otherwise mean that "p" is gone too and take its consent and credential.
    preferences.reconcile({});
    EXPECT_EQ(defaults().stringArrayForKey(u"knownPluginIDs"_qs), QStringList{u"p"_qs});
    EXPECT_TRUE(preferences.allowsNetwork(kept));
    EXPECT_TRUE(secrets.hasValue(u"p"_qs, serviceSecret));
}

TEST_F(PluginPreferencesTest, forgettingRemovesOneEntryWithoutAnnouncing)
{
    PluginPreferences preferences(defaults(), userDirectory(), secrets);
    const PluginBundle bundle = bundleOf(askingManifest);
    preferences.setAllowsNetwork(true, bundle);
    preferences.setAllowsTerminalRun(true, bundle);
    // Attached after the grants, so the count at the end covers the forget calls alone.
    QSignalSpy changed(&preferences, &PluginPreferences::changed);
    preferences.forgetNetworkConsent(u"p"_qs);
    EXPECT_FALSE(preferences.allowsNetwork(bundle));
    EXPECT_TRUE(preferences.allowsTerminalRun(bundle));
    preferences.forgetTerminalConsent(u"p"_qs);
    // Nothing was granted for these two capabilities; forgetting an absent entry is quiet.
    preferences.forgetGitConsent(u"p"_qs);
    preferences.forgetCommandQueryConsent(u"p"_qs);
    EXPECT_FALSE(preferences.allowsTerminalRun(bundle));
    EXPECT_EQ(defaults().dictionaryForKey(u"terminalRunConsentByPluginID"_qs), QVariantMap());
    EXPECT_EQ(changed.count(), 0);
}

} // namespace
