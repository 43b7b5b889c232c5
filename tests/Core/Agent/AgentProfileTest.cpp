/*
 * Checks how an agent catalogue is decoded, downloaded and cached. The first test hands documents
 * straight to AgentProfileCatalog::decode; the others drive AgentProfileStore or
 * AgentProfileClient next to a local TLS server. The fixture's `served`, `handler` and `clock` are
 * shared state: a test assigns to them to change the answer or the time, and the lambdas given to
 * the server and the store read them at the moment of the call. Downloads are asynchronous, so a
 * test calls refreshIfStale(), looks at isFetching(), and waits with the event loop running before
 * it compares lists.
 */
#include "Core/Agent/AgentProfileCatalog.h"
#include "Core/Agent/AgentProfileClient.h"
#include "Core/Agent/AgentProfileStore.h"
#include "Platform/InternetDate.h"
#include "Platform/Json.h"

#include "../Plugins/LocalTlsServer.h"
#include "../Plugins/TestCertificates.h"

#include "support/EventWaits.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace AgentProfileTests {

using ProfileKind = AgentProfileError::Kind;
using Response = std::optional<QByteArray>;

// The alias is the stem and the index, the label the same in upper case: a count of 2 and the stem
// "m" give m0/M0 and m1/M1. No alias repeats, so a long list can only be refused for its length.
QJsonArray optionList(qsizetype count, const QString &stem)
{
    QJsonArray list;
    for (qsizetype index = 0; index < count; ++index)
        list.append(QJsonObject{{"alias", QString(stem + QString::number(index))}, {"label", QString(stem.toUpper() + QString::number(index))}});
    return list;
}

// The default lists keep the rules, so a test that passes only an id varies nothing else.
QJsonObject agent(const QString &id, QJsonArray models = optionList(2, u"m"_qs), QJsonArray efforts = optionList(2, u"e"_qs))
{
    return QJsonObject{{"id", id}, {"models", models}, {"efforts", efforts}};
}

// Without an argument this is the well-formed baseline. A test breaks one thing by passing other
// agents or by overwriting a key of the result.
QJsonObject catalogue(QJsonArray agents = {agent(u"claude-code"_qs)})
{
    return QJsonObject{{"schemaVersion", 1}, {"generatedAt", "2026-12-01T09:30:00Z"}, {"agents", agents}};
}

QByteArray bytesOf(const QJsonObject &object)
{
    return Json::writeCompact(object);
}

// A catalogue whose one model is `option`.
QJsonObject withModel(const QJsonObject &option)
{
    return catalogue({agent(u"claude-code"_qs, QJsonArray{option})});
}

// Empty means the document was accepted. That lets one column of the table below hold both
// outcomes, acceptance and the kind of a refusal.
std::optional<ProfileKind> refusal(const QByteArray &bytes)
{
    const auto decoded = AgentProfileCatalog::decode(bytes);
    return decoded ? std::nullopt : std::optional(decoded.error().kind);
}

TEST(AgentProfileCatalogTest, EveryRuleRefusesTheWholeCatalogue)
{
    QJsonObject schemaTwo = catalogue();
    schemaTwo["schemaVersion"] = 2;
    // The ids run from agent0 to agent8, all different, so the rule against repeated ids cannot be
    // what refuses this one.
    QJsonArray nine;
    for (int index = 0; index < 9; ++index)
        nine.append(agent(u"agent"_qs + QString::number(index)));
    // A date in the wrong form, here and in `zoneless`, is reported as undecodable, like a value
    // of the wrong JSON type, and not as invalidProfile, the kind for a value that can be read but
    // breaks a rule.
    QJsonObject fractional = catalogue();
    fractional["generatedAt"] = "2026-12-01T09:30:00.5Z";
    QJsonObject zoneless = catalogue();
    zoneless["generatedAt"] = "2026-12-01T09:30:00";
    // The escape takes exactly four hex digits, so the "b" behind it is a letter of its own and
    // the invisible character stands between "a" and "b".
    const QString zeroWidthJoiner = QStringLiteral("a\u200Db");

    // Limits are tried on both sides: 48 and 49 efforts, aliases of 64 and 65, labels of 48 and
    // 49. The label with the em dash is 47 letters and one character that takes three bytes in
    // UTF-8, so 50 bytes pass and the limit counts characters. Aliases need only be unique within
    // one list, as the row with "x" among both models and efforts shows.
    const struct {
        const char *name;
        QByteArray document;
        std::optional<ProfileKind> result;
    } cases[] = {
        {"well formed", bytesOf(catalogue()), std::nullopt},
        {"schema 2", bytesOf(schemaTwo), ProfileKind::unsupportedSchema},
        {"nine agents", bytesOf(catalogue(nine)), ProfileKind::invalidProfile},
        {"no agents", bytesOf(catalogue(QJsonArray{})), ProfileKind::invalidProfile},
        {"empty models", bytesOf(catalogue({agent(u"claude-code"_qs, QJsonArray{})})), ProfileKind::invalidProfile},
        {"48 efforts", bytesOf(catalogue({agent(u"claude-code"_qs, optionList(1, u"m"_qs), optionList(48, u"e"_qs))})), std::nullopt},
        {"49 efforts", bytesOf(catalogue({agent(u"claude-code"_qs, optionList(1, u"m"_qs), optionList(49, u"e"_qs))})),
         ProfileKind::invalidProfile},
        {"two agents of one id", bytesOf(catalogue({agent(u"x"_qs), agent(u"x"_qs)})), ProfileKind::invalidProfile},
        {"an id of 65", bytesOf(catalogue({agent(QString(65, u'i'))})), ProfileKind::invalidProfile},
        {"an empty id", bytesOf(catalogue({agent(QString())})), ProfileKind::invalidProfile},
        {"a repeated alias",
         bytesOf(catalogue({agent(u"claude-code"_qs, QJsonArray{QJsonObject{{"alias", "opus"}}, QJsonObject{{"alias", "opus"}}})})),
         ProfileKind::invalidProfile},
        {"one alias in both lists",
         bytesOf(catalogue({agent(u"claude-code"_qs, QJsonArray{QJsonObject{{"alias", "x"}}}, QJsonArray{QJsonObject{{"alias", "x"}}})})),
         std::nullopt},
        {"opus[1m]", bytesOf(withModel({{"alias", "opus[1m]"}})), std::nullopt},
        {"lower-case, digits, hyphens", bytesOf(withModel({{"alias", "claude-opus-5-2"}})), std::nullopt},
        {"alias of 64", bytesOf(withModel({{"alias", QString(64, u'a')}})), std::nullopt},
        {"alias starting with a dot", bytesOf(withModel({{"alias", ".opus"}})), ProfileKind::invalidProfile},
        {"alias starting with a hyphen", bytesOf(withModel({{"alias", "-opus"}})), ProfileKind::invalidProfile},
        {"alias of 65", bytesOf(withModel({{"alias", QString(65, u'a')}})), ProfileKind::invalidProfile},
        {"alias with a blank", bytesOf(withModel({{"alias", "op us"}})), ProfileKind::invalidProfile},
        {"no label", bytesOf(withModel({{"alias", "opus"}})), std::nullopt},
        {"null label", bytesOf(withModel({{"alias", "opus"}, {"label", QJsonValue::Null}})), std::nullopt},
        {"label of 48 with an em dash", bytesOf(withModel({{"alias", "opus"}, {"label", QString(QString(47, u'l') + u'\u2014')}})),
         std::nullopt},
        {"label of 49", bytesOf(withModel({{"alias", "opus"}, {"label", QString(49, u'l')}})), ProfileKind::invalidProfile},
        {"label with a tab", bytesOf(withModel({{"alias", "opus"}, {"label", "a\tb"}})), ProfileKind::invalidProfile},
        {"label with a line feed", bytesOf(withModel({{"alias", "opus"}, {"label", "a\nb"}})), ProfileKind::invalidProfile},
        {"label with a zero-width joiner", bytesOf(withModel({{"alias", "opus"}, {"label", zeroWidthJoiner}})),
         ProfileKind::invalidProfile},
        {"fractional seconds", bytesOf(fractional), ProfileKind::undecodable},
        {"no zone", bytesOf(zoneless), ProfileKind::undecodable},
        {"a number for an alias", bytesOf(withModel({{"alias", 5}})), ProfileKind::undecodable},
        {"not JSON", "{", ProfileKind::undecodable},
    };
    // EXPECT and not ASSERT, so that one wrong row does not hide the rows after it.
    for (const auto &row : cases)
        EXPECT_EQ(refusal(row.document), row.result) << row.name;
    EXPECT_EQ(AgentProfileError::of(ProfileKind::invalidResponse).message,
              u"The agent profile server returned an unexpected response."_qs);
}

// Made at the first call and kept for the whole process. The server's certificate and the one
// handed to the client must come from the same authority; a new one at each call would leave the
// client unable to verify the server.
const TestCertificates::Authority &profileAuthority()
{
    static const TestCertificates::Authority authority = TestCertificates::makeAuthority();
    return authority;
}

// The catalogue served on "127.0.0.1"; "localhost" is another host on the same server.
class AgentProfileStoreTest : public IsolatedTest {
protected:
    // The port is the one the local server listens on, so it differs from run to run and has to be
    // asked for.
    AgentProfileClient client() const { return AgentProfileClient(u"127.0.0.1"_qs, server.port(), {profileAuthority().certificate}); }
    // The stores of one test share a folder, so a cache written before this call is what the new
    // store finds.
    std::unique_ptr<AgentProfileStore> makeStore() const
    {
        auto store = std::make_unique<AgentProfileStore>(folder(), client());
        // Reads the member at each call instead of copying it, so a test can move `clock` under a
        // store that already exists. The store must not outlive the fixture.
        store->now = [this] { return clock; };
        return store;
    }
    QString folder() const { return pathFor(u"Support"_qs); }

    // Turns the callback of load() into a return value by running the event loop until the answer
    // is in.
    std::expected<AgentProfileClient::Downloaded, AgentProfileError> loaded(const AgentProfileClient &from)
    {
        // The outer optional says whether an answer has come, the inner expected what it was.
        std::optional<std::expected<AgentProfileClient::Downloaded, AgentProfileError>> outcome;
        from.load([&outcome](const auto &result) { outcome = result; });
        EXPECT_FALSE(outcome) << "told after the call returned";
        // Past the deadline the caller gets a transport error. The test of refused answers expects
        // invalidResponse, so silence fails there and is not taken for a refusal.
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, EventWaits::deadlineMs))
            return std::unexpected(AgentProfileError::of(ProfileKind::transport, u"(no answer)"_qs));
        return *outcome;
    }
    // True says only that no download is under way, not that one succeeded. On an idle store it
    // returns at once, so refreshIfStale() has to come first.
    bool awaitFetched(AgentProfileStore &store)
    {
        return QTest::qWaitFor([&] { return !store.isFetching(); }, EventWaits::deadlineMs);
    }
    // Writes the store's own cache format: the catalogue as base64, which keeps its bytes exactly,
    // beside the time of the download. Nothing is checked here, so a test can also plant a
    // catalogue that breaks a rule.
    void writeCache(const QByteArray &profile, const QDateTime &fetchedAt)
    {
        writeTestFile(folder() + u"/AgentProfiles.json"_qs,
                      Json::writeCompact(QJsonObject{{"fetchedAt", InternetDate::format(fetchedAt)},
                                                     {"profile", QString::fromLatin1(profile.toBase64())}}));
    }

    // One model and one effort, so the lists cannot be mistaken for the longer built-in ones. The
    // effort has no label and comes back with an empty optional.
    QByteArray served = bytesOf(catalogue({agent(u"claude-code"_qs, QJsonArray{QJsonObject{{"alias", "opus"}, {"label", "Opus"}}},
                                                 QJsonArray{QJsonObject{{"alias", "high"}}})}));
    std::function<Response(const LocalTlsServer::Request &)> handler = [this](const LocalTlsServer::Request &) {
        return Response(LocalTlsServer::response(200, {}, served));
    };
    // Goes through `handler` at each request, so a handler assigned while the server runs answers
    // the next one. The certificate covers both hosts: a redirect to localhost, if followed, would
    // not be stopped by a mismatched name. As the server is declared after `served` and `handler`,
    // it is destroyed before them.
    LocalTlsServer server{profileAuthority().issue({u"DNS:localhost"_qs, u"IP:127.0.0.1"_qs}),
                          [this](const LocalTlsServer::Request &request) { return handler(request); }};
    // A fixed time makes the ages in the tests exact and independent of the day they run.
    QDateTime clock = QDateTime(QDate(2026, 12, 10), QTime(12, 0), Qt::UTC);
};

TEST_F(AgentProfileStoreTest, WithoutAFileOrANetworkTheBuiltInListsShowInOrder)
{
    // With an empty host there is nothing to ask, so the refresh below starts no download even
    // though no cache exists.
    AgentProfileStore store(folder(), AgentProfileClient(QString()));
    store.refreshIfStale();
    EXPECT_FALSE(store.isFetching());
    const AgentProfileStore::Options options = store.options(u"claude-code"_qs);
    QStringList models, labels, efforts;
    for (const AgentProfileOption &option : options.models) {
        models << option.alias;
        labels << option.label.value_or(QString());
    }
    // Joined as alias=label, so one comparison covers names, labels and order.
    for (const AgentProfileOption &option : options.efforts)
        efforts << option.alias + u'=' + option.label.value_or(QString());
    EXPECT_EQ(models, (QStringList{u"default"_qs, u"best"_qs, u"opus"_qs, u"sonnet"_qs, u"haiku"_qs, u"fable"_qs, u"opusplan"_qs,
                                   u"opus[1m]"_qs, u"sonnet[1m]"_qs, u"fable[1m]"_qs}));
    EXPECT_EQ(labels.last(), u"Fable \u2014 1M context"_qs);
    // Index 6 is "opusplan" in the list above.
    EXPECT_EQ(labels.at(6), u"Opus plan, Sonnet execute"_qs);
    EXPECT_EQ(efforts, (QStringList{u"auto=Auto"_qs, u"low=Low"_qs, u"medium=Medium"_qs, u"high=High"_qs, u"xhigh=Very high"_qs,
                                    u"max=Maximum"_qs}));
    EXPECT_FALSE(QFile::exists(store.cacheFile()));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AgentProfileStoreTest, ADownloadReplacesTheListsOfItsAgentAndIsCachedAsReceived)
{
    auto store = makeStore();
    store->refreshIfStale();
    ASSERT_TRUE(store->isFetching());
    store->refreshIfStale();
    ASSERT_TRUE(awaitFetched(*store));
    EXPECT_EQ(server.requests().size(), 1) << "a second call meanwhile starts nothing";
    EXPECT_EQ(server.requests().first().path, "/agents/profiles.json");

    const AgentProfileStore::Options options = store->options(u"claude-code"_qs);
    EXPECT_EQ(options.models, (QList<AgentProfileOption>{{u"opus"_qs, u"Opus"_qs}}));
    EXPECT_EQ(options.efforts, (QList<AgentProfileOption>{{u"high"_qs, std::nullopt}}));
    EXPECT_EQ(store->options(u"codex"_qs), AgentProfileStore::builtIn()) << "another agent gets the built-in lists";

    // The end of the fetch is not taken as proof that the file is written, so the file is awaited
    // on its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(store->cacheFile()); }, EventWaits::deadlineMs));
    const QJsonObject cache = QJsonDocument::fromJson(readTestFile(store->cacheFile())).object();
    // Compared byte for byte: the cache holds what the server sent, not a catalogue encoded anew.
    EXPECT_EQ(QByteArray::fromBase64(cache.value(u"profile").toString().toLatin1()), served);
    EXPECT_EQ(InternetDate::parse(cache.value(u"fetchedAt").toString()), clock);

    // A later run without the network offers the same catalogue.
    AgentProfileStore again(folder(), AgentProfileClient(QString()));
    EXPECT_EQ(again.options(u"claude-code"_qs), options);
}

TEST_F(AgentProfileStoreTest, ACopyLessThanADayOldIsNotFetchedAgain)
{
    // 23 * 3600 is 82,800 seconds, so the copy dates from 13:00 the day before.
    writeCache(served, clock.addSecs(-23 * 3600));
    auto store = makeStore();
    store->refreshIfStale();
    EXPECT_FALSE(store->isFetching());
    EXPECT_EQ(store->options(u"claude-code"_qs).models.first().alias, u"opus"_qs);

    // The age is now exactly 86,400 seconds, and that already counts as stale: a copy is fresh
    // only below 24 hours.
    clock = clock.addSecs(3600);
    store->refreshIfStale();
    EXPECT_TRUE(store->isFetching()) << "24 hours on";
    ASSERT_TRUE(awaitFetched(*store));
    EXPECT_EQ(server.requests().size(), 1);
    store->refreshIfStale();
    EXPECT_FALSE(store->isFetching()) << "fresh again";
}

TEST_F(AgentProfileStoreTest, ACacheThatBreaksARuleIsIgnoredAndFetchedAgain)
{
    // At sixty seconds old the copy would be fresh, so only the alias starting with a dot can be
    // why it is fetched again.
    writeCache(bytesOf(withModel({{"alias", ".bad"}})), clock.addSecs(-60));
    auto store = makeStore();
    EXPECT_EQ(store->options(u"claude-code"_qs), AgentProfileStore::builtIn());
    store->refreshIfStale();
    EXPECT_TRUE(store->isFetching());
    ASSERT_TRUE(awaitFetched(*store));
    EXPECT_EQ(store->options(u"claude-code"_qs).models.first().alias, u"opus"_qs);
}

TEST_F(AgentProfileStoreTest, AFailedOrRefusedDownloadLeavesTheListsAsTheyWere)
{
    // The status is 200, so the client lets this through and it is the schema number that gets it
    // refused.
    handler = [](const LocalTlsServer::Request &) { return Response(LocalTlsServer::response(200, {}, "{\"schemaVersion\": 2}")); };
    auto store = makeStore();
    store->refreshIfStale();
    ASSERT_TRUE(awaitFetched(*store));
    EXPECT_EQ(store->options(u"claude-code"_qs), AgentProfileStore::builtIn());
    // The clock has not moved since the failure; a refused download therefore does not count as a
    // fetch that makes the store fresh.
    store->refreshIfStale();
    EXPECT_TRUE(store->isFetching()) << "a failure is tried again at the next refresh";
    ASSERT_TRUE(awaitFetched(*store));
}

TEST_F(AgentProfileStoreTest, OnlyA200OverHttpsFromTheCatalogueHostIsTaken)
{
    // Shows first that this client and server do get along, so the refusals below come from the
    // answers and not from the connection.
    ASSERT_TRUE(loaded(client()));
    const auto redirectTo = [](const QString &url) {
        return LocalTlsServer::response(302, {{"Location", url.toUtf8()}}, {});
    };
    const quint16 port = server.port();
    const struct {
        const char *name;
        std::function<Response(const LocalTlsServer::Request &)> serve;
        // Requests the server may see for one load. A redirect to localhost that was followed
        // would come back to this same server and raise the count above 1.
        qsizetype requests;
    } cases[] = {
        {"304", [&](const auto &) { return Response(LocalTlsServer::response(304, {}, {})); }, 1},
        {"203", [&](const auto &) { return Response(LocalTlsServer::response(203, {}, served)); }, 1},
        // Never followed: the other host is not even asked.
        {"to another host", [&](const auto &) { return Response(redirectTo(u"https://localhost:%1/x"_qs.arg(port))); }, 1},
        {"to http", [&](const auto &) { return Response(redirectTo(u"http://127.0.0.1:%1/x"_qs.arg(port))); }, 1},
    };
    for (const auto &row : cases) {
        handler = row.serve;
        // The server's list keeps growing through the test, so each row looks at the difference.
        const qsizetype before = server.requests().size();
        const auto outcome = loaded(client());
        // This has to be an ASSERT, since error() may not be called on a result that holds a
        // value.
        ASSERT_FALSE(outcome) << row.name;
        EXPECT_EQ(outcome.error().kind, ProfileKind::invalidResponse) << row.name;
        EXPECT_EQ(server.requests().size() - before, row.requests) << row.name;
    }
}

} // namespace AgentProfileTests
