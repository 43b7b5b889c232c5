#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginManifest.h"
#include "Core/Plugins/PluginNetwork.h"
#include "Core/Plugins/PluginNetworkAccess.h"

#include "support/ValuePrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Headers = QList<std::pair<QString, QString>>;

std::expected<PluginNetworkRequest, PluginNetworkError> checkedRequest(const QString &url, const QStringList &hosts = {u"api.example.com"_qs})
{
    return PluginNetwork::request(url, std::nullopt, {}, std::nullopt, std::nullopt, hosts);
}

QString requestRefusal(const std::expected<PluginNetworkRequest, PluginNetworkError> &request)
{
    return request ? QString() : request.error().description();
}

TEST(PluginNetworkTest, urlsAreCheckedInOrderAndUndeclaredHostsNamedAsWritten)
{
    const QString malformed = u"That is not a URL this plugin can request."_qs;
    const QString notHttps = u"Only https requests are allowed."_qs;
    const auto undeclared = [](const QString &host) -> QString {
        return u"This plugin has not declared "_qs + host + u" in its manifest, or network access for it is switched off."_qs;
    };
    const QString international = QUrl(u"https://bücher.example/"_qs).host();
    struct Case {
        QString url;
        QStringList hosts;
        QString refusal;
    };
    const QList<Case> cases = {
        {u"https://api.example.com/v1?q=1"_qs, {u"api.example.com"_qs}, {}},
        {u" \t https://api.example.com/v1 \t"_qs, {u"api.example.com"_qs}, {}},
        {u"HTTPS://API.Example.COM/v1"_qs, {u"api.example.com"_qs}, {}},
        {u"https://api.example.com:8443/v1"_qs, {u"api.example.com"_qs}, {}},
        {u"https://[::1]:8443/v1"_qs, {u"::1"_qs}, {}},
        {u"https://bücher.example/"_qs, {international}, {}},
        {u""_qs, {u"api.example.com"_qs}, malformed},
        {u"not a url"_qs, {u"api.example.com"_qs}, malformed},
        {u"\nhttps://api.example.com/"_qs, {u"api.example.com"_qs}, malformed},
        {u"https://api.example.com/a b"_qs, {u"api.example.com"_qs}, malformed},
        {u"https:///path"_qs, {u"api.example.com"_qs}, malformed},
        {u"https://user:password@api.example.com/"_qs, {u"api.example.com"_qs}, malformed},
        {u"http://api.example.com/"_qs, {u"api.example.com"_qs}, notHttps},
        {u"ftp://api.example.com/"_qs, {u"api.example.com"_qs}, notHttps},
        {u"https://EVIL.Example.com:444/x"_qs, {u"api.example.com"_qs}, undeclared(u"EVIL.Example.com"_qs)},
        {u"https://[::2]:8443/"_qs, {u"::1"_qs}, undeclared(u"[::2]"_qs)},
        {u"https://api.example.com.evil.net/"_qs, {u"api.example.com"_qs}, undeclared(u"api.example.com.evil.net"_qs)},
    };
    for (const Case &test : cases)
        EXPECT_EQ(requestRefusal(checkedRequest(test.url, test.hosts)), test.refusal) << test.url.toStdString();
}

TEST(PluginNetworkTest, methodsTimeoutsAndBodiesAreNormalised)
{
    const auto made = [](std::optional<QString> method, std::optional<double> timeout) {
        return *PluginNetwork::request(u"https://api.example.com/"_qs, method, {}, u"ä"_qs, timeout, {u"api.example.com"_qs});
    };
    EXPECT_EQ(made(std::nullopt, std::nullopt).method, u"GET"_qs);
    EXPECT_EQ(made(u"patch"_qs, std::nullopt).method, u"PATCH"_qs);
    EXPECT_EQ(made(u"TRACE"_qs, std::nullopt).method, u"GET"_qs);
    EXPECT_EQ(made(u"head"_qs, std::nullopt).method, u"HEAD"_qs);
    EXPECT_EQ(made(std::nullopt, std::nullopt).body, QByteArray("\xc3\xa4"));
    const double infinity = std::numeric_limits<double>::infinity();
    const QList<std::pair<std::optional<double>, double>> timeouts = {
        {std::nullopt, 30}, {0, 30}, {-1, 30}, {infinity, 30}, {std::nan(""), 30}, {500, 120}, {0.5, 0.5}, {120, 120},
    };
    for (const auto &[given, used] : timeouts)
        EXPECT_EQ(made(std::nullopt, given).timeout, used) << given.value_or(-99);
}

TEST(PluginNetworkTest, headerTablesKeepOnlyCleanStringEntries)
{
    const QVariantMap given = {
        {u"X-Custom"_qs, u"yes"_qs},
        {u"Cookie"_qs, u"a=1"_qs},
        {u"HOST"_qs, u"elsewhere"_qs},
        {u"X-Number"_qs, 5.0},
        {u"X-List"_qs, QVariantList {u"a"_qs}},
        {u"X-Test"_qs, u"v\r\nCookie: injected=1"_qs},
        {u"X-Nul"_qs, QString(u"v"_qs + QChar(0))},
        {u"Bad Name"_qs, u"v"_qs},
        {u"Bad:Name"_qs, u"v"_qs},
        {QString(), u"v"_qs},
    };
    const auto checked = PluginNetwork::request(u"https://api.example.com/"_qs, std::nullopt, PluginNetwork::headers(given),
                                                std::nullopt, std::nullopt, {u"api.example.com"_qs});
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->headers, (Headers {{u"X-Custom"_qs, u"yes"_qs}}));
    EXPECT_TRUE(PluginNetwork::headers(QVariantList {u"a"_qs}).isEmpty());
    EXPECT_TRUE(PluginNetwork::headers(5.0).isEmpty());
    EXPECT_TRUE(PluginNetwork::headers(u"Authorization: x"_qs).isEmpty());
}

TEST(PluginNetworkTest, credentialsReplaceScriptHeadersOnlyOnTheirHost)
{
    PluginNetworkRequest request;
    request.url = QUrl(u"https://api.example.com/"_qs);
    request.headers = {{u"authorization"_qs, u"mine"_qs}, {u"X-Key"_qs, u"mine"_qs}};
    const PluginSecret token {u"token"_qs, u"Token"_qs, u"Authorization"_qs, u"Bearer "_qs, u"api.example.com"_qs};
    const PluginSecret elsewhere {u"other"_qs, u"Other"_qs, u"X-Other"_qs, {}, u"other.example.com"_qs};
    const PluginSecret broken {u"broken"_qs, u"Broken"_qs, u"X-Key"_qs, u"a\r\n"_qs, u"api.example.com"_qs};
    const PluginSecret badValue {u"bad"_qs, u"Bad"_qs, u"X-Bad"_qs, {}, u"api.example.com"_qs};
    const PluginSecret badName {u"name"_qs, u"Name"_qs, u"X Bad"_qs, {}, u"api.example.com"_qs};
    const QNetworkRequest built = PluginNetwork::networkRequest(
        request, {{token, u"abc"_qs}, {elsewhere, u"x"_qs}, {broken, u"x"_qs}, {badValue, u"a\nb"_qs}, {badName, u"x"_qs}});
    EXPECT_EQ(built.rawHeader("Authorization"), QByteArray("Bearer abc"));
    EXPECT_EQ(built.rawHeaderList().count("authorization") + built.rawHeaderList().count("Authorization"), 1);
    EXPECT_EQ(built.rawHeader("X-Key"), QByteArray("mine"));
    EXPECT_FALSE(built.hasRawHeader("X-Other"));
    EXPECT_FALSE(built.hasRawHeader("X-Bad"));
    EXPECT_FALSE(built.hasRawHeader("X Bad"));
    EXPECT_EQ(built.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(), int(QNetworkRequest::ManualRedirectPolicy));
    EXPECT_EQ(built.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(), int(QNetworkRequest::AlwaysNetwork));
    EXPECT_EQ(built.attribute(QNetworkRequest::CookieLoadControlAttribute).toInt(), int(QNetworkRequest::Manual));
    EXPECT_EQ(built.transferTimeout(), 30'000);
}

TEST(PluginNetworkTest, resultsNameHeadersInLowerCaseAndTellText)
{
    const QVariantMap text = PluginNetwork::result(201, {{"Content-Type", "text/plain"}, {"X-Mixed", "Ä"}}, "hé");
    EXPECT_EQ(text.value(u"status"_qs), QVariant(201.0));
    EXPECT_EQ(text.value(u"ok"_qs), QVariant(true));
    EXPECT_EQ(text.value(u"headers"_qs).toMap(), (QVariantMap {{u"content-type"_qs, u"text/plain"_qs}, {u"x-mixed"_qs, u"Ä"_qs}}));
    EXPECT_EQ(text.value(u"body"_qs), QVariant(u"hé"_qs));
    EXPECT_EQ(text.value(u"isText"_qs), QVariant(true));
    const QVariantMap binary = PluginNetwork::result(404, {}, QByteArray("\xff\xfe\x00", 3));
    EXPECT_EQ(binary.value(u"ok"_qs), QVariant(false));
    EXPECT_EQ(binary.value(u"body"_qs), QVariant(QString()));
    EXPECT_EQ(binary.value(u"isText"_qs), QVariant(false));
    EXPECT_EQ(PluginNetwork::result(200, {}, {}).value(u"isText"_qs), QVariant(true));
    EXPECT_EQ(PluginNetwork::result(0, {}, {}).value(u"ok"_qs), QVariant(false));
}

class PluginNetworkGateTest : public ::testing::Test {
protected:
    PluginNetworkGateTest()
    {
        manifest.id = u"com.example.net"_qs;
        manifest.name = u"Net"_qs;
        manifest.hosts = {u"api.example.com"_qs};
        handlers.networkAllowed = [this] { return allowed; };
    }

    QString refusalOf(const PluginManifest *given, const QVariant &request)
    {
        const auto started = access.fetch(given, handlers, request, [](const PluginNetworkAccess::Outcome &) {
            ADD_FAILURE() << "a refused request was sent";
        });
        if (!started)
            return u"(nothing)"_qs;
        return *started ? u"(started)"_qs : started->error();
    }

    PluginManifest manifest;
    PluginCredentialsHandlers handlers;
    bool allowed = true;
    PluginNetworkAccess access;
};

TEST_F(PluginNetworkGateTest, fetchRefusesInOrderBeforeAnythingIsSent)
{
    PluginManifest noHosts = manifest;
    noHosts.hosts.clear();
    const QVariantMap plainHttp = {{u"url"_qs, u"http://api.example.com/"_qs}};
    EXPECT_EQ(refusalOf(nullptr, plainHttp), u"(nothing)"_qs);
    EXPECT_EQ(refusalOf(&manifest, u"https://api.example.com/"_qs), u"fetch needs an object with a url."_qs);
    EXPECT_EQ(refusalOf(&manifest, QVariantList {}), u"fetch needs an object with a url."_qs);
    EXPECT_EQ(refusalOf(&noHosts, plainHttp), u"“Net” declares no hosts in its manifest, so it cannot make requests."_qs);
    allowed = false;
    EXPECT_EQ(refusalOf(&manifest, plainHttp), u"Network access for “Net” is switched off. Turn it on in Manage Plugins."_qs);
    handlers.networkAllowed = nullptr;
    EXPECT_EQ(refusalOf(&manifest, plainHttp), u"Network access for “Net” is switched off. Turn it on in Manage Plugins."_qs);
    handlers.networkAllowed = [this] { return allowed; };
    allowed = true;
    EXPECT_EQ(refusalOf(&manifest, QVariantMap {}), u"That is not a URL this plugin can request."_qs);
    EXPECT_EQ(refusalOf(&manifest, QVariantMap {{u"url"_qs, 5.0}}), u"That is not a URL this plugin can request."_qs);
    EXPECT_EQ(refusalOf(&manifest, plainHttp), u"Only https requests are allowed."_qs);
    EXPECT_EQ(access.inFlight(), 0);
}

TEST_F(PluginNetworkGateTest, canReachNetworkNeedsHostsAndConsent)
{
    EXPECT_TRUE(access.canReachNetwork(&manifest, handlers));
    EXPECT_FALSE(access.canReachNetwork(nullptr, handlers));
    allowed = false;
    EXPECT_FALSE(access.canReachNetwork(&manifest, handlers));
    EXPECT_FALSE(access.canReachNetwork(&manifest, {}));
    allowed = true;
    manifest.hosts.clear();
    EXPECT_FALSE(access.canReachNetwork(&manifest, handlers));
}

} // namespace
