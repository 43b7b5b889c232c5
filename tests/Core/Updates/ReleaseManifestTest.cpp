/*
 * Checks how a release manifest is decoded and vetted, and how version numbers are parsed and
 * ordered. The first test starts from a manifest that is accepted, changes one key at a time with
 * with(), and sends the JSON through ReleaseManifest::decode(); outcome() boils the result down to
 * one string that a table can compare. The second test calls components() and isNewer() directly.
 */
#include "Core/Updates/ReleaseManifest.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "UpdatePrinting.h"

#include <gtest/gtest.h>

namespace {

const QString host = u"halvenor.app"_qs;
const QString goodSum = QString(64, u'a');

QJsonObject goodObject()
{
    return {{u"version"_qs, u"2.2"_qs},   {u"build"_qs, u"220"_qs},
            {u"sha256"_qs, goodSum},      {u"sizeBytes"_qs, 1000},
            {u"size"_qs, u"1 KB"_qs},     {u"url"_qs, u"https://halvenor.app/quenby/2.2.tar.xz"_qs}};
}

QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    // An undefined value removes the key, which is how the case table spells a missing field. The
    // object is taken by value, so the caller's own stays as it was.
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

// The refusal's text, the decoder's failure as "decoding", or empty for a manifest taken.
QString outcome(const QByteArray &bytes)
{
    const std::expected<ReleaseManifest, UpdateError> manifest = ReleaseManifest::decode(bytes, host);
    if (manifest)
        return {};
    // Errors of another kind than a refusal collapse into one word, so the table does not depend
    // on their wording.
    return manifest.error().kind == UpdateError::refused ? manifest.error().text : u"decoding"_qs;
}

QString outcome(const QJsonObject &object)
{
    return outcome(QJsonDocument(object).toJson());
}

} // namespace

TEST(ReleaseManifestTest, vettingRefusesInItsOrderWithItsTexts)
{
    const QString elsewhere = u"the manifest points somewhere other than halvenor.app"_qs;
    const QString notSha = u"the manifest's checksum is not a SHA-256"_qs;
    struct Case {
        QString key;
        QJsonValue value;
        QString expected;
    };
    // An empty expectation means the manifest is taken. The host matches in any case, but the
    // scheme must be written in lower case. 268435456 bytes (256 MiB) is the largest size taken,
    // and one byte more is refused. 1.5 and 9007199254740994 (2^53 + 2) fail earlier, in decoding,
    // so they get no size complaint.
    const QList<Case> cases = {
        {u"url"_qs, u"https://HALVENOR.app/x"_qs, {}},
        {u"url"_qs, u"http://halvenor.app/x"_qs, elsewhere},
        {u"url"_qs, u"HTTPS://halvenor.app/x"_qs, elsewhere},
        {u"url"_qs, u"https:/x"_qs, elsewhere},
        {u"url"_qs, u"file:///x"_qs, elsewhere},
        {u"url"_qs, u"https://halvenor.app.evil.net/x"_qs, elsewhere},
        {u"sha256"_qs, goodSum.toUpper(), notSha},
        {u"sha256"_qs, QString(63, u'a'), notSha},
        {u"sha256"_qs, QString(65, u'a'), notSha},
        {u"sha256"_qs, QString(64, u'g'), notSha},
        {u"sizeBytes"_qs, 268435456, {}},
        {u"sizeBytes"_qs, 268435457, u"the manifest describes a 268435457-byte download"_qs},
        {u"sizeBytes"_qs, 0, u"the manifest describes a 0-byte download"_qs},
        {u"sizeBytes"_qs, -1, u"the manifest describes a -1-byte download"_qs},
        {u"version"_qs, u"1.x"_qs, u"“1.x” is not a version number"_qs},
        {u"extra"_qs, u"ignored"_qs, {}},
        {u"build"_qs, QJsonValue::Undefined, u"decoding"_qs},
        {u"sizeBytes"_qs, 1.5, u"decoding"_qs},
        {u"sizeBytes"_qs, 9007199254740994.0, u"decoding"_qs},
        {u"sizeBytes"_qs, u"1000"_qs, u"decoding"_qs},
        {u"version"_qs, 2, u"decoding"_qs},
        {u"url"_qs, u""_qs, u"decoding"_qs},
        {u"url"_qs, u"https://halvenor.app/a b%zz"_qs, u"decoding"_qs},
    };
    for (const Case &test : cases)
        EXPECT_EQ(outcome(with(goodObject(), test.key, test.value)), test.expected) << test.key.toStdString();

    // A bad address hides a bad checksum, which hides a bad size, which hides a bad version.
    QJsonObject several = with(goodObject(), u"url"_qs, u"http://halvenor.app/x"_qs);
    several = with(several, u"sha256"_qs, u"A"_qs);
    several = with(several, u"sizeBytes"_qs, 0);
    several = with(several, u"version"_qs, u"x"_qs);
    EXPECT_EQ(outcome(several), elsewhere);
    // With the address and checksum repaired, the size 0 and the version "x" are still wrong, and
    // the size is the one reported.
    EXPECT_EQ(outcome(with(with(several, u"url"_qs, goodObject().value(u"url"_qs)), u"sha256"_qs, goodSum)),
              u"the manifest describes a 0-byte download"_qs);

    // Valid JSON that is not an object fails just like JSON that breaks off.
    EXPECT_EQ(outcome(QByteArray("[1]")), u"decoding"_qs);
    EXPECT_EQ(outcome(QByteArray("{\"version\":")), u"decoding"_qs);
    // Written by hand so that the digits of 2^53 + 1 reach the decoder as they are; a double
    // cannot hold that number and would round it to a neighbour.
    EXPECT_EQ(outcome(QByteArray("{\"version\":\"2.2\",\"build\":\"1\",\"sha256\":\"") + goodSum.toLatin1()
                      + "\",\"sizeBytes\":9007199254740993,\"size\":\"\",\"url\":\"https://halvenor.app/\"}"),
              u"decoding"_qs);
    const std::expected<ReleaseManifest, UpdateError> taken = ReleaseManifest::decode(QJsonDocument(goodObject()).toJson(), host);
    ASSERT_TRUE(taken);
    // Comparing the whole manifest also catches a value that lands in the wrong field.
    EXPECT_EQ(*taken, (ReleaseManifest {u"2.2"_qs, u"220"_qs, goodSum, 1000, u"1 KB"_qs,
                                        QUrl(u"https://halvenor.app/quenby/2.2.tar.xz"_qs)}));
}

TEST(ReleaseManifestTest, versionsParseAndCompareByTheirNumbers)
{
    // One to four parts are taken. A sign is allowed in front of the first part but not of a later
    // one, and "-0.1" gives 0 and 1 because minus zero is zero. The last text is one more than the
    // largest qint64, so it is rejected rather than wrapped.
    const QList<std::pair<QString, std::optional<QList<qint64>>>> versions = {
        {u"1"_qs, QList<qint64> {1}},
        {u"1.2.3.4"_qs, QList<qint64> {1, 2, 3, 4}},
        {u"10.0.0"_qs, QList<qint64> {10, 0, 0}},
        {u"+1.2"_qs, QList<qint64> {1, 2}},
        {u"-0.1"_qs, QList<qint64> {0, 1}},
        {u"1.2.3.4.5"_qs, std::nullopt},
        {u"1..2"_qs, std::nullopt},
        {u"1.2."_qs, std::nullopt},
        {u".1"_qs, std::nullopt},
        {u"1.2a"_qs, std::nullopt},
        {u" 1.2"_qs, std::nullopt},
        {u""_qs, std::nullopt},
        {u"1.-2"_qs, std::nullopt},
        {u"1.++2"_qs, std::nullopt},
        {u"9223372036854775808"_qs, std::nullopt},
    };
    for (const auto &[text, numbers] : versions)
        EXPECT_EQ(ReleaseManifest::components(text), numbers) << text.toStdString();

    struct Order {
        QString candidate;
        QString reference;
        bool newer;
    };
    // Parts compare as numbers, so 1.10 is newer than 1.9. A missing part counts as zero, which
    // makes 1.2 and 1.2.0 equal and neither of them newer. Text that is not a version gives false
    // on either side.
    const QList<Order> orders = {
        {u"1.10"_qs, u"1.9"_qs, true},   {u"1.2"_qs, u"1.2.0"_qs, false}, {u"1.2.0"_qs, u"1.2"_qs, false},
        {u"1.2.1"_qs, u"1.2"_qs, true},  {u"0.9"_qs, u"0.10"_qs, false},  {u"x"_qs, u"1"_qs, false},
        {u"2"_qs, u"x"_qs, false},       {u"2.2"_qs, u"0.1.0"_qs, true},
    };
    for (const Order &order : orders)
        EXPECT_EQ(ReleaseManifest::isNewer(order.candidate, order.reference), order.newer)
            << order.candidate.toStdString() << " " << order.reference.toStdString();
}
