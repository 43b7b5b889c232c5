#include "Core/Plugins/PluginLoadError.h"
#include "Core/Plugins/PluginManifest.h"

#include <QJsonDocument>

#include "support/ValuePrinting.h"

#include <gtest/gtest.h>

namespace {

std::expected<PluginManifest, QString> manifestFrom(const char *json)
{
    return PluginManifest::decode(QByteArray(json));
}

// Why the manifest does not decode; empty when it does.
QString refusalOf(const QByteArray &json)
{
    const std::expected<PluginManifest, QString> manifest = PluginManifest::decode(json);
    return manifest ? QString() : manifest.error();
}

PluginManifest decodedManifest(const char *json)
{
    std::expected<PluginManifest, QString> manifest = manifestFrom(json);
    EXPECT_TRUE(manifest.has_value()) << json << ": " << qPrintable(manifest.error());
    return manifest.value_or(PluginManifest());
}

constexpr const char *nineteenStrings = R"({"id": "p", "name": "P", "git": "WRITE", "terminal": "run",
    "hosts": ["cdn.example.net", "https://API.example.net/"],
    "secrets": [{"name": "service", "host": "api.example.net", "header": "X-Service", "prefix": "pre "}]})";

TEST(PluginManifestTest, aManifestOfIdAndNameTakesEveryDefault)
{
    const PluginManifest manifest = decodedManifest(R"({"id": "com.example.a", "name": "A", "unknown": [1, 2]})");
    EXPECT_EQ(manifest.id, u"com.example.a"_qs);
    EXPECT_EQ(manifest.name, u"A"_qs);
    EXPECT_EQ(manifest.version, u"0"_qs);
    EXPECT_EQ(manifest.apiVersion, 1);
    EXPECT_EQ(manifest.main, u"main.js"_qs);
    EXPECT_FALSE(manifest.author || manifest.summary || manifest.homepage || manifest.license);
    EXPECT_TRUE(manifest.hosts.isEmpty());
    EXPECT_EQ(manifest.git, PluginGitAccess::none);
    EXPECT_EQ(manifest.terminal, PluginTerminalAccess::none);
    EXPECT_EQ(manifest.commands, PluginCommandAccess::none);
    EXPECT_TRUE(manifest.secrets.isEmpty());
    EXPECT_FALSE(manifest.asksForSomething());
    EXPECT_EQ(manifest.capabilityFingerprint(), u"d1410a3b9c7044e2b5f9e97802aaf2570dfa8d3dac6c4a53ee06a203c2d4c447"_qs);
}

TEST(PluginManifestTest, everyKeyIsReadFromItsOwnName)
{
    const PluginManifest manifest = decodedManifest(R"({"id": "i", "name": "n", "version": "2.1", "apiVersion": 12,
        "main": "lib/main.js", "author": "Ann", "description": "Does things", "homepage": "HTTPS://Example.org/p",
        "license": "MIT", "commands": "Query", "terminal": "RUN", "git": "yes"})");
    EXPECT_EQ(manifest.version, u"2.1"_qs);
    EXPECT_EQ(manifest.apiVersion, 12);
    EXPECT_EQ(manifest.main, u"lib/main.js"_qs);
    EXPECT_EQ(manifest.author, u"Ann"_qs);
    EXPECT_EQ(manifest.summary, u"Does things"_qs);
    EXPECT_EQ(manifest.homepage, QUrl(u"https://example.org/p"_qs));
    EXPECT_EQ(manifest.license, u"MIT"_qs);
    EXPECT_EQ(manifest.commands, PluginCommandAccess::query);
    EXPECT_EQ(manifest.terminal, PluginTerminalAccess::run);
    EXPECT_EQ(manifest.git, PluginGitAccess::none);
    EXPECT_TRUE(manifest.asksForSomething());
}

TEST(PluginManifestTest, aHomepageIsKeptOnlyAsAnHttpURLWithAHost)
{
    const std::pair<const char *, bool> cases[] = {
        {R"("http://example.org")", true},   {R"("https://example.org/x")", true}, {R"("ftp://example.org")", false},
        {R"("example.org")", false},         {R"("https://")", false},             {R"("mailto:a@example.org")", false},
        {R"x("javascript:alert(1)")x", false}, {R"("")", false},
    };
    for (const auto &[homepage, kept] : cases) {
        const QByteArray json = QByteArray(R"({"id": "i", "name": "n", "homepage": )") + homepage + "}";
        EXPECT_EQ(decodedManifest(json.constData()).homepage.has_value(), kept) << homepage;
    }
}

TEST(PluginManifestTest, aKeyOfTheWrongTypeFailsWithItsName)
{
    const std::pair<const char *, const char16_t *> cases[] = {
        {R"({"name": "n"})", u"“id” is missing"},
        {R"({"id": 3, "name": "n"})", u"“id” must be a string"},
        {R"({"id": "", "name": "n"})", u"the id must not be empty"},
        {R"({"id": "i"})", u"“name” is missing"},
        {R"({"id": "i", "name": "n", "apiVersion": "12"})", u"“apiVersion” must be a whole number"},
        {R"({"id": "i", "name": "n", "apiVersion": 1.5})", u"“apiVersion” must be a whole number"},
        {R"({"id": "i", "name": "n", "hosts": "api.example.net"})", u"“hosts” must be an array of strings"},
        {R"({"id": "i", "name": "n", "hosts": ["a.example", 7]})", u"“hosts” must be an array of strings"},
        {R"({"id": "i", "name": "n", "git": true})", u"“git” must be a string"},
        {R"({"id": "i", "name": "n", "main": ["main.js"]})", u"“main” must be a string"},
        {R"({"id": "i", "name": "n", "homepage": 1})", u"“homepage” must be a string"},
        {R"({"id": "i", "name": "n", "secrets": {}})", u"“secrets” must be an array of objects"},
        {R"({"id": "i", "name": "n", "secrets": [{"label": "x"}]})", u"“name” of a credential in “secrets” is missing"},
        {R"({"id": "i", "name": "n", "secrets": [{"name": "k", "header": false}]})",
         u"“header” of a credential in “secrets” must be a string"},
        {R"(["id", "name"])", u"the file must hold one JSON object"},
    };
    for (const auto &[json, reason] : cases)
        EXPECT_EQ(refusalOf(json), QString::fromUtf16(reason)) << json;
}

TEST(PluginManifestTest, textThatIsNoJsonFailsWithTheParsersReason)
{
    const std::expected<PluginManifest, QString> truncated = manifestFrom(R"({"id": "i", "name": )");
    ASSERT_FALSE(truncated);
    EXPECT_TRUE(truncated.error().startsWith(u"it is not valid JSON ("_qs)) << qPrintable(truncated.error());
    const QByteArray deep = QByteArray(10'000, '[') + QByteArray(10'000, ']');
    EXPECT_FALSE(PluginManifest::decode(deep));
    // A byte-order mark before the object is read past, as the platform's decoder does.
    EXPECT_TRUE(PluginManifest::decode(QByteArray("\xEF\xBB\xBF{\"id\": \"i\", \"name\": \"n\"}")));
}

TEST(PluginManifestTest, hostsAreBareLowerCaseNamesWithoutRepeats)
{
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u" API.Example.net ", u"api.example.net"},
        {u"\tapi.example.net\t", u"api.example.net"},
        {u"https://api.example.net/x", u"api.example.net"},
        {u"api.example.net:8443", u"api.example.net"},
        {u"https://api.example.net:8443/v1?q#f", u"api.example.net"},
        {u"https://api.example.net:99999", u"api.example.net"},
        {u"https://user:secret@api.example.net", u"api.example.net"},
        {u"https://[::1]:80/", u"::1"},
        {u"bücher.example", u"xn--bcher-kva.example"},
        {u"", u""},
        {u"   ", u""},
        {u"\napi.example.net", u""},
        {u"api example.net", u""},
        {u"*.example.net", u""},
    };
    for (const auto &[entry, host] : cases)
        EXPECT_EQ(PluginManifest::hostname(QString::fromUtf16(entry)), QString::fromUtf16(host)) << QString::fromUtf16(entry).toStdString();

    const PluginManifest manifest = decodedManifest(
        R"({"id": "i", "name": "n", "hosts": [" API.Example.net ", "https://api.example.net/x", "", "cdn.example.net"]})");
    EXPECT_EQ(manifest.hosts, QStringList({u"api.example.net"_qs, u"cdn.example.net"_qs}));
}

TEST(PluginManifestTest, credentialsTakeTheirDefaultsAndMatchHostsInAnyCase)
{
    const PluginManifest manifest
        = decodedManifest(R"({"id": "i", "name": "n", "hosts": ["api.example.net"], "secrets": [{"name": "token", "host": "API.example.net"}]})");
    ASSERT_EQ(manifest.secrets.size(), 1);
    EXPECT_EQ(manifest.secrets[0], (PluginSecret{u"token"_qs, u"token"_qs, u"Authorization"_qs, QString(), u"api.example.net"_qs}));
    EXPECT_TRUE(manifest.asksForSomething());
}

TEST(PluginManifestTest, credentialsThatCannotBeUsedFailWithTheirReason)
{
    const auto secretsOf = [](const char *secrets) -> QByteArray {
        return QByteArray(R"({"id": "i", "name": "n", "hosts": ["api.example.net", "b.example"], "secrets": )") + secrets + "}";
    };
    const std::pair<const char *, const char16_t *> cases[] = {
        {R"([{"name": "", "host": "api.example.net"}])", u"a credential needs a name and a header"},
        {R"([{"name": "k", "header": "", "host": "api.example.net"}])", u"a credential needs a name and a header"},
        {R"([{"name": "k", "host": "https://api.example.net"}])",
         u"the credential “k” is for https://api.example.net, which this plugin does not declare in \"hosts\""},
        {R"([{"name": "k"}])", u"the credential “k” is for , which this plugin does not declare in \"hosts\""},
        {R"([{"name": "k", "host": "api.example.net"}, {"name": "k", "host": "b.example"}])", u"two credentials are both called “k”"},
        {R"([{"name": "a", "host": "api.example.net"}, {"name": "b", "header": "authorization", "host": "api.example.net"}])",
         u"“a” and “b” both send authorization to api.example.net; only one credential can occupy a header"},
    };
    for (const auto &[secrets, reason] : cases)
        EXPECT_EQ(refusalOf(secretsOf(secrets)), PluginLoadError::malformedSecret(QString::fromUtf16(reason)).description()) << secrets;
    EXPECT_TRUE(PluginManifest::decode(
        secretsOf(R"([{"name": "a", "host": "api.example.net"}, {"name": "b", "host": "b.example"}])")));
}

TEST(PluginManifestTest, theFingerprintFollowsCapabilitiesAlone)
{
    const PluginManifest manifest = decodedManifest(nineteenStrings);
    EXPECT_EQ(manifest.git, PluginGitAccess::write);
    EXPECT_EQ(manifest.capabilityFingerprint(), u"397f3a0a15711fb53d4d5a59733f66d15b3e7581da9761dff595e825b421ef09"_qs);

    const char *unchanged[] = {
        R"({"id": "p", "name": "P", "git": "write", "terminal": "run", "version": "9", "description": "d",
            "hosts": ["https://API.example.net/", "cdn.example.net"],
            "secrets": [{"name": "service", "label": "Service key", "host": "api.example.net", "header": "x-SERVICE", "prefix": "pre "}]})",
    };
    for (const char *json : unchanged)
        EXPECT_EQ(decodedManifest(json).capabilityFingerprint(), manifest.capabilityFingerprint()) << json;

    PluginManifest withQueries = manifest;
    withQueries.commands = PluginCommandAccess::query;
    EXPECT_NE(withQueries.capabilityFingerprint(), manifest.capabilityFingerprint());
    PluginManifest withPrefix = manifest;
    withPrefix.secrets[0].prefix = u"pre"_qs;
    EXPECT_NE(withPrefix.capabilityFingerprint(), manifest.capabilityFingerprint());
}

TEST(PluginManifestTest, credentialsAreFingerprintedInNameOrder)
{
    const PluginManifest forwards = decodedManifest(R"({"id": "p", "name": "P", "hosts": ["a.example"],
        "secrets": [{"name": "one", "host": "a.example", "header": "A"}, {"name": "two", "host": "a.example", "header": "B"}]})");
    const PluginManifest backwards = decodedManifest(R"({"id": "p", "name": "P", "hosts": ["a.example"],
        "secrets": [{"name": "two", "host": "a.example", "header": "B"}, {"name": "one", "host": "a.example", "header": "A"}]})");
    EXPECT_EQ(forwards.capabilityFingerprint(), backwards.capabilityFingerprint());
}

TEST(PluginManifestTest, loadErrorsSayWhatWentWrongWordForWord)
{
    const std::pair<PluginLoadError, const char16_t *> cases[] = {
        {PluginLoadError::unreadableManifest(u"/p/Tool.halvenorplugin"_qs), u"“Tool.halvenorplugin” has no readable manifest.json."},
        {PluginLoadError::malformedManifest(u"/p/Tool.halvenorplugin/"_qs, u"why"_qs),
         u"“Tool.halvenorplugin” has a manifest.json that could not be read: why"},
        {PluginLoadError::missingScript(u"/p/T.halvenorplugin/lib/main.js"_qs), u"The script “main.js” named by manifest.json is missing."},
        {PluginLoadError::unsupportedAPIVersion(13, 12), u"This plugin needs plugin API 13; this version of Halvenor speaks 12."},
        {PluginLoadError::duplicateID(u"x.y"_qs), u"Another installed plugin already uses the id “x.y”."},
        {PluginLoadError::builtIn(u"x.y"_qs), u"“x.y” is built into Halvenor; it can be switched off but not replaced or removed."},
        {PluginLoadError::malformedSecret(u"reason"_qs), u"This plugin's manifest declares credentials that cannot be used: reason."},
        {PluginLoadError::script(u"TypeError: x"_qs), u"TypeError: x"},
    };
    for (const auto &[error, description] : cases)
        EXPECT_EQ(error.description(), QString::fromUtf16(description));
}

} // namespace
