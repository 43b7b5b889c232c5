/*
 * Builds catalogue documents as JSON and checks that PluginCatalog::decode accepts or refuses them
 * as a whole. The builders nest: release() goes into catalogEntry(), which goes into document(),
 * and bytes() turns the result into text. The with... helpers change one part of that good
 * document, so a refusal can be traced to that part. A table of cases drives most of the checks;
 * the single tests after it look at decoded values, the catalogue's address, the error texts and
 * the limit on the document's length.
 */
#include "Core/Plugins/PluginCatalog.h"

#include "support/ValuePrinting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Kind = PluginCatalogError::Kind;

// Passed to decode() as the catalogue's host and also used in the releases' URLs; the two have to
// agree for a document to be accepted.
const QString host = u"catalog.example.org"_qs;
// The right form for a SHA-256 digest, 64 lower-case hexadecimal digits. No package is hashed
// here, so the value itself does not matter.
const QString digest = QString(64, u'a');

// The download URL is put together from the slug and the version because the decoder compares it
// with both. A caller that changes one of them in the finished object has to mind the URL too.
QJsonObject release(const QString &version = u"1.0.0"_qs, const QString &slug = u"tool"_qs)
{
    return {{u"version"_qs, version},
            {u"apiVersion"_qs, 12},
            {u"sizeBytes"_qs, 1024},
            {u"sha256"_qs, digest},
            {u"publishedAt"_qs, u"2026-11-30T10:00:00Z"_qs},
            {u"downloadURL"_qs, u"https://catalog.example.org/download/plugins/%1/%2"_qs.arg(slug, version)},
            {u"capabilities"_qs, QJsonObject{{u"gitWrite"_qs, false}, {u"networkHosts"_qs, QJsonArray{u"api.example.org"_qs}},
                                              {u"secretNames"_qs, QJsonArray()}}}};
}

QJsonObject catalogEntry(const QString &identifier = u"org.example.tool"_qs, const QString &slug = u"tool"_qs)
{
    // One argument fills both id and identifier, so a test that needs them to differ overrides
    // one. The current version stays 1.0.0 and must be among the versions.
    return {{u"id"_qs, identifier},
            {u"identifier"_qs, identifier},
            {u"slug"_qs, slug},
            {u"title"_qs, u"Tool"_qs},
            {u"shortDescription"_qs, u"Does things."_qs},
            {u"publisher"_qs, QJsonObject{{u"slug"_qs, u"example"_qs}, {u"title"_qs, u"Example"_qs}, {u"verified"_qs, true}}},
            {u"currentVersion"_qs, u"1.0.0"_qs},
            {u"versions"_qs, QJsonArray{release(u"1.0.0"_qs, slug)}}};
}

QJsonObject document(const QJsonArray &plugins = QJsonArray{catalogEntry()})
{
    // The time carries an offset of one hour on purpose: the test of the decoded fields expects it
    // converted to UTC.
    return {{u"schemaVersion"_qs, 1}, {u"generatedAt"_qs, u"2026-12-01T08:00:00+01:00"_qs}, {u"plugins"_qs, plugins}};
}

QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The document with one key of the first entry's first release changed.
QByteArray withRelease(const QString &key, const QJsonValue &value)
{
    // The changed release replaces the good one and is the entry's only version. Its version
    // number normally stays 1.0.0, so it is still the current release.
    QJsonObject changed = release();
    changed[key] = value;
    QJsonObject entry = catalogEntry();
    entry[u"versions"_qs] = QJsonArray{changed};
    return bytes(document({entry}));
}

// Sets a key of the entry itself, such as its title or its whole list of versions, and leaves the
// rest of the document good.
QByteArray withItem(const QString &key, const QJsonValue &value)
{
    QJsonObject entry = catalogEntry();
    entry[key] = value;
    return bytes(document({entry}));
}

QByteArray withURL(const QString &url)
{
    // The URL is passed as text and not through QUrl, which would tidy away details the cases
    // depend on, such as a scheme in capitals.
    return withRelease(u"downloadURL"_qs, url);
}

// One row of the table. The name becomes part of the test's name, so it has to be unique and made
// of letters, digits or underscores.
struct Case {
    const char *name;
    QByteArray document;
    // None: it decodes; otherwise the refusal.
    std::optional<Kind> refusal;
};

class PluginCatalogDocumentTest : public ::testing::TestWithParam<Case> {};

TEST_P(PluginCatalogDocumentTest, decodesOrRefusesWhole)
{
    const auto decoded = PluginCatalog::decode(GetParam().document, host);
    if (!GetParam().refusal)
        EXPECT_TRUE(decoded) << decoded.error().description().toStdString();
    else
        EXPECT_EQ(decoded ? std::nullopt : std::optional(decoded.error().kind), GetParam().refusal);
}

// Brackets 10,000 deep but properly closed, so depth is the only thing wrong. It has to end in an
// ordinary decoding refusal and not exhaust the stack.
QByteArray deeplyNested()
{
    return "{\"schemaVersion\": 1, \"generatedAt\": \"2026-12-01T08:00:00Z\", \"plugins\": " + QByteArray(10'000, '[')
           + QByteArray(10'000, ']') + "}";
}

// For rules that hold between entries, such as those on repeated identifiers and slugs.
QByteArray twoItems(const QJsonObject &first, const QJsonObject &second)
{
    return bytes(document({first, second}));
}

// Takes the object by value, so the caller's stays as it was. Keys are replaced or added at the
// top level only; a nested object is replaced as a whole, not merged.
QJsonObject withKeys(QJsonObject object, const QJsonObject &changes)
{
    for (auto change = changes.begin(); change != changes.end(); ++change)
        object[change.key()] = change.value();
    return object;
}

// Removes a key of the document itself, not of an entry or a release.
QByteArray withoutKey(const QString &key)
{
    QJsonObject changed = document();
    changed.remove(key);
    return bytes(changed);
}

// A value of the wrong type or form is a decoding error, while a well-formed one that breaks a
// rule makes the catalogue invalid: a size of 1.5 is the first, a size of 0 the second. The
// largest size is 52,428,800 bytes, 50 times 1024 times 1024, and one more is refused. API 13
// decodes, as a newer release may be listed. Repeated ids pass where identifiers and slugs differ.
// In URLs a capitalised host or a trailing slash is allowed, an empty query is not. One bad old
// release refuses everything.
INSTANTIATE_TEST_SUITE_P(
    Documents, PluginCatalogDocumentTest,
    ::testing::Values(
        Case{"good", bytes(document()), std::nullopt},
        Case{"empty", bytes(document(QJsonArray())), std::nullopt},
        Case{"schema2", bytes(withKeys(document(), {{u"schemaVersion"_qs, 2}})), Kind::unsupportedSchema},
        Case{"noSchema", withoutKey(u"schemaVersion"_qs), Kind::decoding},
        Case{"schemaFraction", bytes(withKeys(document(), {{u"schemaVersion"_qs, 1.5}})), Kind::decoding},
        Case{"notJson", "{\"schemaVersion\": 1,", Kind::decoding},
        Case{"nested", deeplyNested(), Kind::decoding},
        Case{"dateFraction", bytes(withKeys(document(), {{u"generatedAt"_qs, u"2026-12-01T08:00:00.5Z"_qs}})), Kind::decoding},
        Case{"dateNoZone", withRelease(u"publishedAt"_qs, u"2026-11-30T10:00:00"_qs), Kind::decoding},
        Case{"dateOnly", withRelease(u"publishedAt"_qs, u"2026-11-30"_qs), Kind::decoding},
        Case{"sizeFraction", withRelease(u"sizeBytes"_qs, 1.5), Kind::decoding},
        Case{"sizeString", withRelease(u"sizeBytes"_qs, u"1024"_qs), Kind::decoding},
        Case{"nullMinimum", withRelease(u"minimumAppVersion"_qs, QJsonValue::Null), std::nullopt},
        Case{"sameIdOtherIdentifier", twoItems(catalogEntry(), withKeys(catalogEntry(u"org.example.b"_qs, u"b"_qs), {{u"id"_qs, u"org.example.tool"_qs}})),
             std::nullopt},
        Case{"emptyIdentifier", withItem(u"identifier"_qs, u""_qs), std::nullopt},
        Case{"emptyId", withItem(u"id"_qs, u""_qs), Kind::invalidCatalog},
        Case{"emptyTitle", withItem(u"title"_qs, u""_qs), Kind::invalidCatalog},
        Case{"duplicateIdentifier", twoItems(catalogEntry(), catalogEntry(u"org.example.tool"_qs, u"other"_qs)), Kind::invalidCatalog},
        Case{"duplicateSlug", twoItems(catalogEntry(), catalogEntry(u"org.example.other"_qs, u"tool"_qs)), Kind::invalidCatalog},
        Case{"slugCapital", bytes(document({catalogEntry(u"a"_qs, u"Tool"_qs)})), Kind::invalidCatalog},
        Case{"slugDot", bytes(document({catalogEntry(u"a"_qs, u"to.ol"_qs)})), Kind::invalidCatalog},
        Case{"slugUnderscore", bytes(document({catalogEntry(u"a"_qs, u"to_ol"_qs)})), Kind::invalidCatalog},
        Case{"noCurrent", withItem(u"currentVersion"_qs, u"2.0.0"_qs), Kind::invalidCatalog},
        Case{"noVersions", withItem(u"versions"_qs, QJsonArray()), Kind::invalidCatalog},
        Case{"versionSpace",
             bytes(document({withKeys(catalogEntry(), {{u"currentVersion"_qs, u"1.0 0"_qs},
                                               {u"versions"_qs, QJsonArray{withKeys(release(), {{u"version"_qs, u"1.0 0"_qs}})}}})})),
             Kind::invalidCatalog},
        Case{"api0", withRelease(u"apiVersion"_qs, 0), Kind::invalidCatalog},
        Case{"api13", withRelease(u"apiVersion"_qs, 13), std::nullopt},
        Case{"size0", withRelease(u"sizeBytes"_qs, 0), Kind::invalidCatalog},
        Case{"sizeTooLarge", withRelease(u"sizeBytes"_qs, 52'428'801), Kind::invalidCatalog},
        Case{"sizeLargest", withRelease(u"sizeBytes"_qs, 52'428'800), std::nullopt},
        Case{"upperDigest", withRelease(u"sha256"_qs, QString(64, u'A')), Kind::invalidCatalog},
        Case{"http", withURL(u"http://catalog.example.org/download/plugins/tool/1.0.0"_qs), Kind::invalidCatalog},
        Case{"upperScheme", withURL(u"HTTPS://catalog.example.org/download/plugins/tool/1.0.0"_qs), Kind::invalidCatalog},
        Case{"otherHost", withURL(u"https://downloads.example.org/download/plugins/tool/1.0.0"_qs), Kind::invalidCatalog},
        Case{"otherSlug", withURL(u"https://catalog.example.org/download/plugins/other/1.0.0"_qs), Kind::invalidCatalog},
        Case{"extraSegment", withURL(u"https://catalog.example.org/download/plugins/tool/1.0.0/x"_qs), Kind::invalidCatalog},
        Case{"query", withURL(u"https://catalog.example.org/download/plugins/tool/1.0.0?x=1"_qs), Kind::invalidCatalog},
        Case{"emptyQuery", withURL(u"https://catalog.example.org/download/plugins/tool/1.0.0?"_qs), Kind::invalidCatalog},
        Case{"fragment", withURL(u"https://catalog.example.org/download/plugins/tool/1.0.0#x"_qs), Kind::invalidCatalog},
        Case{"upperHost", withURL(u"https://CATALOG.example.org/download/plugins/tool/1.0.0"_qs), std::nullopt},
        Case{"trailingSlash", withURL(u"https://catalog.example.org/download/plugins/tool/1.0.0/"_qs), std::nullopt},
        Case{"badOldRelease", withItem(u"versions"_qs, QJsonArray{release(), withKeys(release(u"0.9"_qs), {{u"sha256"_qs, u"x"_qs}})}),
             Kind::invalidCatalog}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(PluginCatalogTest, readsEveryFieldWithTheDefaultsOfOptionalKeys)
{
    const auto decoded = PluginCatalog::decode(bytes(document()), host);

    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->plugins.size(), 1);
    const PluginCatalogItem &entry = decoded->plugins.first();
    EXPECT_EQ(entry.publisher, (PluginCatalogPublisher{u"example"_qs, u"Example"_qs, true}));
    const PluginCatalogRelease &current = entry.currentRelease();
    EXPECT_EQ(current.sizeBytes, 1024);
    EXPECT_EQ(current.publishedAt, QDateTime(QDate(2026, 11, 30), QTime(10, 0), Qt::UTC));
    // The document gives the first three values; the last two are absent from it and have to come
    // out as false.
    EXPECT_EQ(current.capabilities, (PluginCatalogCapabilities{false, {u"api.example.org"_qs}, {}, false, false}));
    EXPECT_EQ(current.minimumAppVersion, std::nullopt);
    // 08:00 at an offset of +01:00 is 07:00 UTC.
    EXPECT_EQ(decoded->generatedAt, QDateTime(QDate(2026, 12, 1), QTime(7, 0), Qt::UTC));
}

TEST(PluginCatalogTest, theRequirementFollowsTheCurrentReleasesApi)
{
    // Decodes a document whose current release has the given API and returns what the entry asks
    // for. The result is read without a check, so the arguments have to make a document that
    // decodes.
    const auto requirement = [](const QJsonValue &api, const QJsonValue &minimum) {
        QJsonObject changed = release();
        changed[u"apiVersion"_qs] = api;
        // Undefined stands for leaving the key out, which is different from writing it as null.
        if (!minimum.isUndefined())
            changed[u"minimumAppVersion"_qs] = minimum;
        QJsonObject entry = catalogEntry();
        entry[u"versions"_qs] = QJsonArray{changed};
        return PluginCatalog::decode(bytes(document({entry})), host)->plugins.first().requirement();
    };

    // API 12 needs nothing. API 13 needs a newer application, and the text names the version only
    // if the release states a minimum.
    EXPECT_EQ(requirement(12, QJsonValue::Undefined), std::nullopt);
    EXPECT_EQ(requirement(13, QJsonValue::Undefined), u"Needs a newer Halvenor"_qs);
    EXPECT_EQ(requirement(13, u"2.1"_qs), u"Needs Halvenor 2.1"_qs);
}

TEST(PluginCatalogTest, theAddressAndTheRefusalsSayWhatTheyShould)
{
    PluginCatalogSite site;
    site.catalogHost = host;
    EXPECT_EQ(PluginCatalog::url(site), QUrl(u"https://catalog.example.org/plugins/catalog.json"_qs));
    // The port appears in the address once it is set; before that the address has none.
    site.port = 8443;
    EXPECT_EQ(PluginCatalog::url(site), QUrl(u"https://catalog.example.org:8443/plugins/catalog.json"_qs));

    // Some kinds take a detail. A release that is not supported has two texts, one naming the
    // version given as the detail and one for when there is none.
    const struct {
        PluginCatalogError error;
        QString message;
    } cases[] = {
        {PluginCatalogError::of(Kind::unsupportedRelease, u"2.1"_qs), u"This plugin needs Halvenor 2.1 or later."_qs},
        {PluginCatalogError::of(Kind::unsupportedRelease), u"This plugin needs a newer version of Halvenor."_qs},
        {PluginCatalogError::of(Kind::notListed, u"Tool"_qs), u"“Tool” is not in the plugin catalog at the moment."_qs},
        {PluginCatalogError::of(Kind::unsupportedSchema), u"This plugin catalog needs a newer version of Halvenor."_qs},
        {PluginCatalogError::of(Kind::invalidCatalog), u"The plugin catalog contains invalid release information."_qs},
        {PluginCatalogError::of(Kind::invalidResponse), u"The plugin catalog server returned an unexpected response."_qs},
        {PluginCatalogError::of(Kind::downloadTooLarge), u"The plugin archive is larger than the 50 MB limit."_qs},
        {PluginCatalogError::of(Kind::checksumMismatch), u"The downloaded plugin does not match the reviewed SHA-256 checksum."_qs},
    };
    for (const auto &[error, message] : cases)
        EXPECT_EQ(error.description(), message);
}

TEST(PluginCatalogTest, aDocumentPastEightMegabytesIsRefused)
{
    QByteArray padded = bytes(document());
    // Takes off the closing brace so that another key can follow, then puts it back. The text
    // remains valid JSON, and the padding alone is as long as the limit, so the whole is longer.
    padded.chop(1);
    padded += ",\"padding\":\"" + QByteArray(PluginCatalog::largestDocument, 'x') + "\"}";

    const auto decoded = PluginCatalog::decode(padded, host);

    ASSERT_FALSE(decoded);
    // Told apart from the decoding error that broken JSON gives: the document is refused for its
    // length, not for what it says.
    EXPECT_EQ(decoded.error().kind, Kind::invalidResponse);
}

} // namespace
