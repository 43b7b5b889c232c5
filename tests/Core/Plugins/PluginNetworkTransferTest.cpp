#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginManifest.h"
#include "Core/Plugins/PluginNetwork.h"
#include "Core/Plugins/PluginNetworkAccess.h"
#include "Core/Plugins/PluginNetworkSession.h"

#include "LocalTlsServer.h"
#include "TestCertificates.h"

#include "support/EventWaits.h"
#include "support/ValuePrinting.h"

#include <QTest>

#include <gtest/gtest.h>

#include <zlib.h>

#include <memory>

namespace {

using FetchOutcome = PluginNetworkAccess::Outcome;

const TestCertificates::Authority &testAuthority()
{
    static const TestCertificates::Authority authority = TestCertificates::makeAuthority();
    return authority;
}

QByteArray gzipped(const QByteArray &bytes)
{
    z_stream stream {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray packed(qsizetype(deflateBound(&stream, uLong(bytes.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(packed.data());
    stream.avail_out = uInt(packed.size());
    deflate(&stream, Z_FINISH);
    packed.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return packed;
}

class PluginNetworkTransferTest : public ::testing::Test {
protected:
    PluginNetworkTransferTest()
    {
        manifest.id = u"com.example.net"_qs;
        manifest.name = u"Net"_qs;
        manifest.hosts = {u"127.0.0.1"_qs, u"localhost"_qs};
        manifest.secrets = {token, other};
        handlers = PluginCredentialsHandlers::over(store, manifest.id, [] { return true; });
    }

    QString url(const QString &path, const QString &host = u"127.0.0.1"_qs) const
    {
        return u"https://"_qs + host + u":"_qs + QString::number(server.port()) + path;
    }

    // Starts `fetch(request)`; the outcome lands in the returned slot.
    std::shared_ptr<std::optional<FetchOutcome>> start(const QVariantMap &request)
    {
        auto outcome = std::make_shared<std::optional<FetchOutcome>>();
        const auto started = access.fetch(&manifest, handlers, request, [this, outcome](const FetchOutcome &answer) {
            inFlightWhenAnswered << access.inFlight();
            *outcome = answer;
        });
        EXPECT_TRUE(started && *started) << (started && !*started ? started->error().toStdString() : "");
        return outcome;
    }

    FetchOutcome fetched(const QVariantMap &request)
    {
        const auto outcome = start(request);
        if (!QTest::qWaitFor([&outcome] { return outcome->has_value(); }, EventWaits::deadlineMs))
            return std::unexpected(u"(no answer)"_qs);
        return **outcome;
    }

    QVariantMap resolved(const QVariantMap &request)
    {
        const FetchOutcome outcome = fetched(request);
        EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().toStdString());
        return outcome.value_or(QVariantMap {});
    }

    QList<QByteArray> requestedPaths() const
    {
        QList<QByteArray> paths;
        for (const LocalTlsServer::Request &request : server.requests())
            paths << request.path;
        return paths;
    }

    const PluginSecret token {u"token"_qs, u"Token"_qs, u"Authorization"_qs, u"Bearer "_qs, u"127.0.0.1"_qs};
    const PluginSecret other {u"other"_qs, u"Other"_qs, u"X-Other"_qs, {}, u"localhost"_qs};
    LocalTlsServer::Handler route = [](const LocalTlsServer::Request &) {
        return LocalTlsServer::response(200, {{"Content-Type", "text/plain"}}, "hello");
    };
    LocalTlsServer server {testAuthority().issue({u"DNS:localhost"_qs, u"IP:127.0.0.1"_qs}),
                           [this](const LocalTlsServer::Request &request) { return route(request); }};
    PluginNetworkSession session {{testAuthority().certificate}};
    PluginNetworkAccess access {session};
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    PluginManifest manifest;
    PluginCredentialsHandlers handlers;
    // The count in flight as each answer reached the script's side.
    QList<int> inFlightWhenAnswered;
};

TEST_F(PluginNetworkTransferTest, sendsToADeclaredHostWithItsCredentialAndOnlyCleanHeaders)
{
    ASSERT_TRUE(store->set(u"abc"_qs, manifest.id, token));
    ASSERT_TRUE(store->set(u"xyz"_qs, manifest.id, other));
    const QVariantMap answer = resolved({
        {u"url"_qs, url(u"/v1/items?q=1"_qs)},
        {u"method"_qs, u"patch"_qs},
        {u"body"_qs, u"payload"_qs},
        {u"headers"_qs, QVariantMap {{u"authorization"_qs, u"mine"_qs}, {u"X-Custom"_qs, u"yes"_qs}, {u"Cookie"_qs, u"a=1"_qs},
                                     {u"X-Test"_qs, u"v\r\nCookie: injected=1"_qs}, {u"X-Number"_qs, 5.0}, {u"Host"_qs, u"evil"_qs}}},
    });
    EXPECT_EQ(answer.value(u"status"_qs), QVariant(200.0));
    EXPECT_EQ(answer.value(u"ok"_qs), QVariant(true));
    EXPECT_EQ(answer.value(u"headers"_qs).toMap().value(u"content-type"_qs), QVariant(u"text/plain"_qs));
    EXPECT_EQ(answer.value(u"body"_qs), QVariant(u"hello"_qs));
    EXPECT_EQ(answer.value(u"isText"_qs), QVariant(true));
    EXPECT_EQ(inFlightWhenAnswered, QList<int> {0});

    ASSERT_EQ(server.requests().size(), 1);
    const LocalTlsServer::Request &sent = server.requests().first();
    EXPECT_EQ(sent.method, "PATCH");
    EXPECT_EQ(sent.path, "/v1/items?q=1");
    EXPECT_EQ(sent.body, "payload");
    EXPECT_EQ(sent.header("authorization"), QByteArray("Bearer abc"));
    EXPECT_EQ(sent.header("x-custom"), QByteArray("yes"));
    EXPECT_EQ(sent.header("cookie"), std::nullopt);
    EXPECT_EQ(sent.header("x-test"), std::nullopt);
    EXPECT_EQ(sent.header("x-number"), std::nullopt);
    EXPECT_EQ(sent.header("x-other"), std::nullopt);
    EXPECT_EQ(sent.header("host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));

    // The other host gets its own credential and never the first one.
    resolved({{u"url"_qs, url(u"/other"_qs, u"localhost"_qs)}, {u"headers"_qs, QVariantMap {{u"Authorization"_qs, u"mine"_qs}}}});
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].header("authorization"), QByteArray("mine"));
    EXPECT_EQ(server.requests()[1].header("x-other"), QByteArray("xyz"));
}

TEST_F(PluginNetworkTransferTest, anUndeclaredHostIsRefusedAsWrittenAndNeverReached)
{
    manifest.hosts = {u"127.0.0.1"_qs};
    const auto started = access.fetch(&manifest, handlers, QVariantMap {{u"url"_qs, url(u"/"_qs, u"LOCALHOST"_qs)}},
                                      [](const FetchOutcome &) { ADD_FAILURE() << "sent"; });
    ASSERT_TRUE(started && !*started);
    EXPECT_EQ(started->error(), u"This plugin has not declared LOCALHOST in its manifest, or network access for it is switched off."_qs);
    EXPECT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PluginNetworkTransferTest, aRedirectIsTheAnswerAndItsTargetIsNeverFetched)
{
    route = [](const LocalTlsServer::Request &request) {
        if (request.path == "/old")
            return LocalTlsServer::response(301, {{"Location", "/new"}}, "moved");
        return LocalTlsServer::response(200, {}, "new");
    };
    const QVariantMap answer = resolved({{u"url"_qs, url(u"/old"_qs)}});
    EXPECT_EQ(answer.value(u"status"_qs), QVariant(301.0));
    EXPECT_EQ(answer.value(u"ok"_qs), QVariant(false));
    EXPECT_EQ(answer.value(u"headers"_qs).toMap().value(u"location"_qs), QVariant(u"/new"_qs));
    EXPECT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(requestedPaths(), QList<QByteArray> {"/old"});
}

TEST_F(PluginNetworkTransferTest, responsesAreCappedAtFiveMegabytesHoweverTheyCome)
{
    const QByteArray exact(PluginNetwork::largestResponse, 'a');
    const QByteArray over(PluginNetwork::largestResponse + 1, 'a');
    const QByteArray tooLarge = "The response was larger than 5 MB.";
    // A header block of 5 MB in lines of 64 bytes.
    QList<std::pair<QByteArray, QByteArray>> manyHeaders;
    for (int index = 0; index < 82'000; ++index)
        manyHeaders.append({"X-Many-" + QByteArray::number(index), QByteArray(48, 'm')});
    QHash<QByteArray, QByteArray> responses = {
        {"/announced-exact", LocalTlsServer::response(200, {}, exact)},
        {"/announced-over", LocalTlsServer::response(200, {}, over)},
        {"/chunked-exact", LocalTlsServer::chunkedResponse(200, {}, exact)},
        {"/chunked-over", LocalTlsServer::chunkedResponse(200, {}, over)},
        {"/gzip-over", LocalTlsServer::response(200, {{"Content-Encoding", "gzip"}}, gzipped(QByteArray(6 * 1024 * 1024, 'z')))},
        {"/huge-header", LocalTlsServer::response(200, {{"X-Huge", QByteArray(PluginNetwork::largestResponse, 'h')}}, "small")},
        {"/many-headers", LocalTlsServer::response(200, manyHeaders, "small")},
    };
    route = [&responses](const LocalTlsServer::Request &request) { return std::optional(responses.value(request.path)); };
    struct Case {
        QString path;
        bool delivered;
    };
    for (const Case &test : QList<Case> {{u"/announced-exact"_qs, true}, {u"/announced-over"_qs, false}, {u"/chunked-exact"_qs, true},
                                         {u"/chunked-over"_qs, false}, {u"/gzip-over"_qs, false}}) {
        const FetchOutcome outcome = fetched({{u"url"_qs, url(test.path)}});
        if (test.delivered) {
            ASSERT_TRUE(outcome) << test.path.toStdString() << ": " << outcome.error().toStdString();
            EXPECT_EQ(outcome->value(u"body"_qs).toString().size(), PluginNetwork::largestResponse) << test.path.toStdString();
        } else {
            ASSERT_FALSE(outcome) << test.path.toStdString();
            EXPECT_EQ(outcome.error(), QString::fromLatin1(tooLarge)) << test.path.toStdString();
        }
        EXPECT_EQ(access.inFlight(), 0);
    }
    // Qt's parser throws away a header block past its own limits (far below 5 MB) and goes on
    // with the body: the script sees none of it.
    for (const QString &path : {u"/huge-header"_qs, u"/many-headers"_qs}) {
        const FetchOutcome outcome = fetched({{u"url"_qs, url(path)}});
        if (!outcome)
            continue;
        qsizetype headerBytes = 0;
        const QVariantMap headers = outcome->value(u"headers"_qs).toMap();
        for (auto header = headers.cbegin(); header != headers.cend(); ++header)
            headerBytes += header.key().size() + header.value().toString().size();
        EXPECT_LT(headerBytes, 65'536) << path.toStdString();
    }
}

TEST_F(PluginNetworkTransferTest, cookiesAreNeverKeptOrSent)
{
    route = [](const LocalTlsServer::Request &) {
        return LocalTlsServer::response(200, {{"Set-Cookie", "session=secret; Path=/"}}, "set");
    };
    resolved({{u"url"_qs, url(u"/first"_qs)}});
    resolved({{u"url"_qs, url(u"/second"_qs)}});
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].header("cookie"), std::nullopt);
}

TEST_F(PluginNetworkTransferTest, aSeventhRequestIsRefusedWhileSixRun)
{
    route = [](const LocalTlsServer::Request &) { return std::optional<QByteArray>(); };
    QList<std::shared_ptr<std::optional<FetchOutcome>>> running;
    for (int index = 0; index < 6; ++index)
        running << start({{u"url"_qs, url(u"/hold/"_qs + QString::number(index))}});
    EXPECT_EQ(access.inFlight(), 6);
    const auto refused = access.fetch(&manifest, handlers, QVariantMap {{u"url"_qs, url(u"/seventh"_qs)}},
                                      [](const FetchOutcome &) { ADD_FAILURE() << "sent"; });
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(refused->error(), u"This plugin already has 6 requests in flight."_qs);
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.held() == 6; }, EventWaits::deadlineMs)) << server.held();

    server.answerHeld(LocalTlsServer::response(200, {}, "done"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return access.inFlight() == 5; }, EventWaits::deadlineMs));
    EXPECT_EQ(inFlightWhenAnswered, QList<int> {5});
    const auto again = start({{u"url"_qs, url(u"/seventh"_qs)}});
    EXPECT_EQ(access.inFlight(), 6);
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.held() == 6; }, EventWaits::deadlineMs)) << server.held();
    for (int index = 0; index < 6; ++index)
        server.answerHeld(LocalTlsServer::response(200, {}, "done"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return access.inFlight() == 0; }, EventWaits::deadlineMs));
    for (const auto &outcome : running)
        EXPECT_TRUE(outcome->has_value() && **outcome);
}

TEST_F(PluginNetworkTransferTest, aServerThatNeverAnswersTimesOut)
{
    route = [](const LocalTlsServer::Request &) { return std::optional<QByteArray>(); };
    const FetchOutcome outcome = fetched({{u"url"_qs, url(u"/silent"_qs)}, {u"timeout"_qs, 0.5}});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), u"The request timed out."_qs);
    EXPECT_EQ(access.inFlight(), 0);
}

TEST_F(PluginNetworkTransferTest, errorStatusesAndBinaryBodiesResolve)
{
    route = [](const LocalTlsServer::Request &) { return LocalTlsServer::response(404, {}, QByteArray("\xff\xfe\x00", 3)); };
    const QVariantMap answer = resolved({{u"url"_qs, url(u"/missing"_qs)}});
    EXPECT_EQ(answer.value(u"status"_qs), QVariant(404.0));
    EXPECT_EQ(answer.value(u"ok"_qs), QVariant(false));
    EXPECT_EQ(answer.value(u"body"_qs), QVariant(QString()));
    EXPECT_EQ(answer.value(u"isText"_qs), QVariant(false));
}

TEST_F(PluginNetworkTransferTest, aCertificateForAnotherNameIsRefused)
{
    LocalTlsServer impostor(testAuthority().issue({u"DNS:other.example"_qs}), [](const LocalTlsServer::Request &) {
        return LocalTlsServer::response(200, {}, "impostor");
    });
    ASSERT_TRUE(store->set(u"abc"_qs, manifest.id, token));
    const FetchOutcome outcome = fetched({{u"url"_qs, QString(u"https://127.0.0.1:"_qs + QString::number(impostor.port()) + u"/"_qs)}});
    ASSERT_FALSE(outcome);
    EXPECT_FALSE(outcome.error().isEmpty());
    EXPECT_TRUE(impostor.requests().isEmpty());
}

} // namespace
