/*
 * Exercises how a plugin script saves, checks and clears a credential, from the manifest's
 * declaration down to the store. Each PluginCredentials call takes the manifest, a set of handlers
 * and a credential name; the handlers carry the consent check and the access to the store. An
 * in-memory store stands in for the keyring, so the tests can look at its entries directly, make
 * it fail or destroy it. Setting and clearing answer with nullopt on success and a sentence for
 * the script on failure.
 */
#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginCredentials.h"
#include "Core/Plugins/PluginManifest.h"

#include "support/ValuePrinting.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Serves both as the manifest's declaration and as the key for direct store lookups, so the two
// agree until a test edits the manifest.
PluginSecret tokenCredential()
{
    return PluginSecret {.name = u"token"_qs, .label = u"API Token"_qs, .header = u"Authorization"_qs,
                         .prefix = u"Bearer "_qs, .host = u"api.example.com"_qs};
}

PluginManifest credentialManifest()
{
    PluginManifest manifest;
    manifest.id = u"com.example.notes"_qs;
    manifest.name = u"Notes"_qs;
    // The second host lets a test move the credential to another host that the manifest also
    // lists.
    manifest.hosts = {u"api.example.com"_qs, u"other.example.com"_qs};
    manifest.secrets = {tokenCredential()};
    return manifest;
}

class PluginCredentialsTest : public ::testing::Test {
protected:
    PluginCredentialsHandlers handlers()
    {
        // The closure reads the field when it is called, so a test can change consent through
        // networkAllowed alone.
        return PluginCredentialsHandlers::over(store, manifest.id, [this] { return networkAllowed; });
    }
    // Asks the store directly with the unedited declaration, bypassing the checks in
    // PluginCredentials.
    std::optional<QString> stored() { return store->value(manifest.id, tokenCredential()); }

    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    PluginManifest manifest = credentialManifest();
    bool networkAllowed = true;
};

TEST_F(PluginCredentialsTest, setSecretChecksInOrderAndStoresTheTrimmedValue)
{
    const QString undeclared = u"“Token” is not a credential this plugin declares in its manifest."_qs;
    const QString switchedOff = u"Network access for “Notes” is switched off. Turn it on in Manage Plugins."_qs;
    const QString empty = u"A credential cannot be empty. Use clearSecret() to remove one."_qs;
    const QString tooLong = u"A credential may be at most 4096 bytes."_qs;
    const QString breaks = u"A credential cannot contain line breaks or NUL characters."_qs;
    struct Case {
        const char *what;
        QString name;
        QString value;
        bool allowed;
        // The expected sentence, or nullopt when the value is accepted.
        std::optional<QString> answer;
        std::optional<QString> kept;
    };
    // Rows that break two rules at once pin the order: name, then consent, then value. Trimming
    // comes before the value checks, so "  abc \n" is accepted despite its line break and blanks
    // alone count as empty. The limit is in UTF-8 bytes: 2048 characters of two bytes make 4096
    // and fit, while 4097 single-byte ones do not. A line break inside is refused because the
    // value goes into an HTTP header, where it could begin another header line.
    const QList<Case> cases = {
        {"names match exactly", u"Token"_qs, u"v"_qs, true, undeclared, std::nullopt},
        {"the name comes before consent", u"Token"_qs, u"v"_qs, false, undeclared, std::nullopt},
        {"consent comes before the value", u"token"_qs, u"   "_qs, false, switchedOff, std::nullopt},
        {"spaces only", u"token"_qs, u" \t \n"_qs, true, empty, std::nullopt},
        {"trimmed", u"token"_qs, u"  abc \n"_qs, true, std::nullopt, u"abc"_qs},
        {"4096 bytes", u"token"_qs, QString(4096, u'a'), true, std::nullopt, QString(4096, u'a')},
        {"2048 two-byte characters", u"token"_qs, QString(2048, u'é'), true, std::nullopt, QString(2048, u'é')},
        {"4097 bytes", u"token"_qs, QString(4097, u'a'), true, tooLong, std::nullopt},
        {"a NUL inside", u"token"_qs, u"ab"_qs + QChar(0) + u"c"_qs, true, breaks, std::nullopt},
        {"a line break inside", u"token"_qs, u"ab\r\nCookie: x"_qs, true, breaks, std::nullopt},
    };
    for (const Case &test : cases) {
        // A new store per row keeps a value accepted by one row from showing up in the next row's
        // expectation.
        store = std::make_shared<MemorySecretStore>();
        networkAllowed = test.allowed;
        EXPECT_EQ(PluginCredentials::setSecret(&manifest, handlers(), test.name, test.value), test.answer) << test.what;
        EXPECT_EQ(stored(), test.kept) << test.what;
    }
}

TEST_F(PluginCredentialsTest, missingHandlersAndAGoneRuntimeRefuse)
{
    const QString cannot = u"This build cannot store credentials."_qs;
    // Consent is given but nothing can reach a store, so the refusals below are about storage and
    // not about the network.
    PluginCredentialsHandlers onlyConsent;
    onlyConsent.networkAllowed = [] { return true; };
    EXPECT_EQ(PluginCredentials::setSecret(&manifest, onlyConsent, u"token"_qs, u"v"_qs), cannot);
    EXPECT_EQ(PluginCredentials::clearSecret(&manifest, onlyConsent, u"token"_qs), cannot);
    EXPECT_FALSE(PluginCredentials::hasSecret(&manifest, onlyConsent, u"token"_qs));
    // No consent closure at all counts as switched off.
    EXPECT_EQ(PluginCredentials::setSecret(&manifest, {}, u"token"_qs, u"v"_qs),
              u"Network access for “Notes” is switched off. Turn it on in Manage Plugins."_qs);

    const QString undeclared = u"“token” is not a credential this plugin declares in its manifest."_qs;
    // With no manifest nothing is declared, so even a correct name gets the sentence for an
    // undeclared one.
    EXPECT_EQ(PluginCredentials::setSecret(nullptr, handlers(), u"token"_qs, u"v"_qs), undeclared);
    EXPECT_EQ(PluginCredentials::clearSecret(nullptr, handlers(), u"token"_qs), undeclared);
    EXPECT_FALSE(PluginCredentials::hasSecret(nullptr, handlers(), u"token"_qs));
}

TEST_F(PluginCredentialsTest, clearingNeedsNoConsentAndSucceedsWithNothingStored)
{
    EXPECT_EQ(PluginCredentials::clearSecret(&manifest, handlers(), u"token"_qs), std::nullopt);
    ASSERT_EQ(PluginCredentials::setSecret(&manifest, handlers(), u"token"_qs, u"abc"_qs), std::nullopt);
    // Consent is withdrawn after saving. Only setting depends on it, so the user's script can
    // still find and remove what was stored.
    networkAllowed = false;
    EXPECT_TRUE(PluginCredentials::hasSecret(&manifest, handlers(), u"token"_qs));
    EXPECT_EQ(PluginCredentials::clearSecret(&manifest, handlers(), u"token"_qs), std::nullopt);
    EXPECT_FALSE(PluginCredentials::hasSecret(&manifest, handlers(), u"token"_qs));
    // Clearing is lenient about missing values but not about names: a different case is still
    // refused.
    EXPECT_EQ(PluginCredentials::clearSecret(&manifest, handlers(), u"Token"_qs),
              u"“Token” is not a credential this plugin declares in its manifest."_qs);
}

TEST_F(PluginCredentialsTest, keyringFailuresReachTheScriptAsSentences)
{
    // From here on the store refuses both saving and removing, and its reason must appear inside
    // the sentence with the verb that fits the operation.
    store->setFailure(u"the collection is locked"_qs);
    EXPECT_EQ(PluginCredentials::setSecret(&manifest, handlers(), u"token"_qs, u"abc"_qs),
              u"Could not save this credential in your keyring: the collection is locked."_qs);
    EXPECT_EQ(PluginCredentials::clearSecret(&manifest, handlers(), u"token"_qs),
              u"Could not remove this credential in your keyring: the collection is locked."_qs);
    // A third verb shows that the sentence is built from the operation it is given. The outer
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((PluginSecretError {u"update"_qs, u"denied"_qs}.description()),
              u"Could not update this credential in your keyring: denied."_qs);
}

TEST_F(PluginCredentialsTest, aChangedDestinationDeletesTheValueAndCaseOrLabelKeepIt)
{
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(PluginSecret &);
        bool kept;
    };
    // Host, prefix and header name decide where and how the value is sent, so changing one of them
    // must not carry the old value along. Header names are compared without regard to case, as
    // HTTP does, and the label is only shown to people.
    const QList<Case> cases = {
        {"header case", [](PluginSecret &secret) { secret.header = u"AUTHORIZATION"_qs; }, true},
        {"label", [](PluginSecret &secret) { secret.label = u"Another label"_qs; }, true},
        {"host", [](PluginSecret &secret) { secret.host = u"other.example.com"_qs; }, false},
        {"prefix", [](PluginSecret &secret) { secret.prefix = u"Token "_qs; }, false},
        {"header", [](PluginSecret &secret) { secret.header = u"X-Api-Key"_qs; }, false},
    };
    for (const Case &test : cases) {
        store = std::make_shared<MemorySecretStore>();
        manifest = credentialManifest();
        ASSERT_EQ(PluginCredentials::setSecret(&manifest, handlers(), u"token"_qs, u"abc"_qs), std::nullopt);
        // Edits the declaration after the value was saved, as an updated plugin would. The
        // hasSecret() call that follows is the first to compare the two.
        test.change(manifest.secrets[0]);
        EXPECT_EQ(PluginCredentials::hasSecret(&manifest, handlers(), u"token"_qs), test.kept) << test.what;
        // Counting entries shows that a mismatched value was really deleted and not just reported
        // as absent.
        EXPECT_EQ(store->entries().size(), test.kept ? 1 : 0) << test.what;
        // Back as it was, a deleted value does not come back.
        manifest = credentialManifest();
        EXPECT_EQ(PluginCredentials::hasSecret(&manifest, handlers(), u"token"_qs), test.kept) << test.what;
    }
}

TEST_F(PluginCredentialsTest, storingTwiceKeepsOneValueAndRemoveAllTakesOnlyThatPlugin)
{
    ASSERT_EQ(PluginCredentials::setSecret(&manifest, handlers(), u"token"_qs, u"one"_qs), std::nullopt);
    ASSERT_EQ(PluginCredentials::setSecret(&manifest, handlers(), u"token"_qs, u"two"_qs), std::nullopt);
    // Goes to the store directly because the fixture's handlers are bound to this manifest's id.
    // Both plugins use the same declaration, so the plugin id alone keeps their values apart.
    ASSERT_TRUE(store->set(u"other"_qs, u"com.example.other"_qs, tokenCredential()));
    // One entry per plugin: the second save replaced "one" instead of adding to it.
    EXPECT_EQ(store->entries().size(), 2);
    EXPECT_EQ(stored(), u"two"_qs);
    EXPECT_TRUE(store->removeAll(manifest.id));
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(store->value(u"com.example.other"_qs, tokenCredential()), u"other"_qs);
    // Removing for a plugin with no entries counts as success.
    EXPECT_TRUE(store->removeAll(u"com.example.none"_qs));
}

TEST_F(PluginCredentialsTest, handlersOutlivingTheirStoreFindNothing)
{
    const PluginCredentialsHandlers kept = handlers();
    ASSERT_EQ(PluginCredentials::setSecret(&manifest, kept, u"token"_qs, u"abc"_qs), std::nullopt);
    // Drops the fixture's reference while the handlers live on. Had they shared ownership, the
    // store would survive and hasSecret() would still find the value. The consent closure keeps
    // working, so setSecret() gets as far as the store and reports that it is gone.
    store.reset();
    EXPECT_FALSE(PluginCredentials::hasSecret(&manifest, kept, u"token"_qs));
    EXPECT_EQ(PluginCredentials::setSecret(&manifest, kept, u"token"_qs, u"abc"_qs),
              u"Could not save this credential in your keyring: the window that kept this credential has closed."_qs);
}

} // namespace
