/*
 * Checks how a saved session turns into JSON and back, and how strict the reading is. Three
 * fixtures build a buffer with a file, one without, and a manifest that shows both in two panes.
 * The decoding tables change one thing at a time in valid JSON, so a refusal can be pinned on that
 * change. A buffer's path and bookmarks may be missing or null and unknown keys are ignored, but
 * one bad buffer refuses the whole manifest. Reading checks form, not sense: an active pane that
 * no pane list contains still decodes.
 */
#include "Core/Session/SessionManifest.h"

#include "Platform/Json.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// One text is lower-case and the other upper-case; a QUuid keeps the value alone, and the written
// form is upper-case for both.
const QUuid first = QUuid::fromString(QStringLiteral("0f8e5b0a-3c1d-4e2f-9a6b-7c8d9e0f1a2b"));
const QUuid second = QUuid::fromString(QStringLiteral("AABBCCDD-EEFF-4011-8233-445566778899"));

BufferSnapshot fileBuffer()
{
    return BufferSnapshot{first, QStringLiteral("/home/me/notes.md"), std::nullopt, 1, true,
                          QStringLiteral("markdown"), QStringLiteral("utf8"), QStringLiteral("crlf"), {3, 17}};
}

BufferSnapshot untitledBuffer()
{
    return BufferSnapshot{second, std::nullopt, QStringLiteral("Scratch"), 4, true,
                          QStringLiteral("plaintext"), QStringLiteral("utf16le"), QStringLiteral("lf"), {}};
}

SessionManifest twoPanes()
{
    // The first buffer has a tab in both panes. The selection runs parallel to the panes: nothing
    // in the first, the second buffer in the other, which is also the active one.
    return SessionManifest{1, {fileBuffer(), untitledBuffer()}, {{first}, {second, first}}, {std::nullopt, second}, 1};
}

// A buffer object in the written form, with `change` applied to its keys.
QByteArray bufferJson(const std::function<void(QJsonObject &)> &change = {})
{
    // Starting from the written form means a row differs from valid JSON by its change alone;
    // without a change the object stays as toJson made it.
    QJsonObject object = fileBuffer().toJson();
    if (change)
        change(object);
    return Json::writeCompact(object);
}

QByteArray manifestWithBuffer(const QByteArray &buffer)
{
    // The pane's tab is fixed, so whether this manifest decodes depends on the given buffer alone.
    // The text is inserted as it is and must be one JSON value.
    return R"({"version":1,"buffers":[)" + buffer + R"(],"panes":[["0F8E5B0A-3C1D-4E2F-9A6B-7C8D9E0F1A2B"]],)"
           + R"("selection":[null],"activePane":0})";
}

TEST(SessionManifestTest, RoundTripsThroughItsCompactJson)
{
    const SessionManifest manifest = twoPanes();
    const QByteArray data = manifest.toData();
    // No value in the fixture holds a space or line break, so one in the output could only come
    // from indented JSON.
    EXPECT_FALSE(data.contains(' '));
    EXPECT_FALSE(data.contains('\n'));
    EXPECT_TRUE(data.contains(R"("selection":[null,"AABBCCDD-EEFF-4011-8233-445566778899"])")) << data.constData();
    EXPECT_TRUE(data.contains(R"("id":"0F8E5B0A-3C1D-4E2F-9A6B-7C8D9E0F1A2B")")) << data.constData();
    EXPECT_EQ(SessionManifest::fromData(data), manifest);
}

TEST(SessionManifestTest, AbsentOptionalsAreLeftOutAndBookmarksAlwaysWritten)
{
    const QJsonObject file = fileBuffer().toJson();
    EXPECT_FALSE(file.contains("name"));
    EXPECT_TRUE(file.contains("path"));
    const QJsonObject untitled = untitledBuffer().toJson();
    EXPECT_FALSE(untitled.contains("path"));
    EXPECT_EQ(untitled.value("bookmarks"), QJsonArray());
    // QJsonObject lists its keys in sorted order, so the expected list is alphabetical and not the
    // order of writing.
    EXPECT_EQ(QStringList(untitled.keys()),
              QStringList({"bookmarks", "encodingID", "hasUnsavedText", "id", "languageID", "lineEnding", "name",
                           "untitledNumber"}));
}

TEST(SessionManifestTest, FindsABufferByIdentifier)
{
    const SessionManifest manifest = twoPanes();
    EXPECT_EQ(manifest.buffer(second), untitledBuffer());
    EXPECT_EQ(manifest.buffer(QUuid::createUuid()), std::nullopt);
}

TEST(SessionManifestTest, DecodingABufferInsideAManifest)
{
    const auto without = [](const char *key) {
        return [key](QJsonObject &object) { object.remove(QLatin1String(key)); };
    };
    // A default QJsonValue is null, so with() can write a null where without() drops the key; the
    // rows need both, since a reader may treat them differently.
    const auto with = [](const char *key, const QJsonValue &value) {
        return [key, value](QJsonObject &object) { object.insert(QLatin1String(key), value); };
    };
    BufferSnapshot noBookmarks = fileBuffer();
    noBookmarks.bookmarks.clear();
    BufferSnapshot noFile = fileBuffer();
    noFile.path.reset();
    const BufferSnapshot lowerCaseID = fileBuffer();

    // An empty expected value means the buffer must be refused. Bookmarks and path may be missing
    // or null, but the line ending may not. Identifiers may be in either case but need their
    // hyphens and no braces, although QUuid's own text has braces. JSON has one number type, so
    // 1.0 is the integer 1, while 1.5 is not an integer.
    const struct {
        const char *what;
        QByteArray buffer;
        std::optional<BufferSnapshot> expected;
    } rows[] = {
        {"as written", bufferJson(), fileBuffer()},
        {"keys in another order and an extra key",
         R"({"lineEnding":"crlf","bookmarks":[3,17],"extra":{"x":1},"encodingID":"utf8","languageID":"markdown",)"
         R"("hasUnsavedText":true,"untitledNumber":1,"path":"/home/me/notes.md",)"
         R"("id":"0F8E5B0A-3C1D-4E2F-9A6B-7C8D9E0F1A2B"})",
         fileBuffer()},
        {"no bookmarks", bufferJson(without("bookmarks")), noBookmarks},
        {"null bookmarks", bufferJson(with("bookmarks", QJsonValue())), noBookmarks},
        {"no path", bufferJson(without("path")), noFile},
        {"null path", bufferJson(with("path", QJsonValue())), noFile},
        {"lower-case identifier", bufferJson(with("id", "0f8e5b0a-3c1d-4e2f-9a6b-7c8d9e0f1a2b")), lowerCaseID},
        {"untitled number written as 1.0", bufferJson(with("untitledNumber", 1.0)), fileBuffer()},
        {"no line ending", bufferJson(without("lineEnding")), std::nullopt},
        {"null line ending", bufferJson(with("lineEnding", QJsonValue())), std::nullopt},
        {"no identifier", bufferJson(without("id")), std::nullopt},
        {"identifier in braces", bufferJson(with("id", "{0F8E5B0A-3C1D-4E2F-9A6B-7C8D9E0F1A2B}")), std::nullopt},
        {"identifier without hyphens", bufferJson(with("id", "0F8E5B0A3C1D4E2F9A6B7C8D9E0F1A2B")), std::nullopt},
        {"identifier with a stray letter", bufferJson(with("id", "0F8E5B0A-3C1D-4E2F-9A6B-7C8D9E0F1A2G")),
         std::nullopt},
        {"unsaved flag as a number", bufferJson(with("hasUnsavedText", 1)), std::nullopt},
        {"untitled number as text", bufferJson(with("untitledNumber", "1")), std::nullopt},
        {"untitled number with a fraction", bufferJson(with("untitledNumber", 1.5)), std::nullopt},
        {"path as a number", bufferJson(with("path", 7)), std::nullopt},
        {"a bookmark as text", bufferJson(with("bookmarks", QJsonArray({3, "17"}))), std::nullopt},
        {"bookmarks as an object", bufferJson(with("bookmarks", QJsonObject())), std::nullopt},
        {"not an object", "[]", std::nullopt},
    };
    for (const auto &row : rows) {
        const auto buffer = BufferSnapshot::fromJson(Json::parse(row.buffer).value());
        EXPECT_EQ(buffer ? std::optional(*buffer) : std::nullopt, row.expected) << row.what;
        // One bad buffer fails the manifest that holds it.
        const auto manifest = SessionManifest::fromData(manifestWithBuffer(row.buffer));
        EXPECT_EQ(manifest.has_value(), row.expected.has_value()) << row.what;
        // The check above lets the test go on after a mismatch, so both sides are tested before
        // either is read.
        if (manifest && row.expected) {
            EXPECT_EQ(manifest->buffers, QList<BufferSnapshot>{*row.expected}) << row.what;
        }
    }
}

TEST(SessionManifestTest, DecodingTheManifestsOwnKeys)
{
    const QByteArray id = R"("0F8E5B0A-3C1D-4E2F-9A6B-7C8D9E0F1A2B")";
    // Pane and selection lists go in as raw JSON, and extra text must bring its own leading comma.
    // The buffer list stays empty, so rows with a tab also show that decoding does not look for
    // the buffer behind it.
    const auto manifest = [&id](const QByteArray &panes, const QByteArray &selection, const QByteArray &rest = {}) -> QByteArray {
        return R"({"version":1,"buffers":[],"panes":)" + panes + R"(,"selection":)" + selection
               + R"(,"activePane":0)" + rest + "}";
    };
    // Null is allowed for one pane's selection, but not for a tab, nor for a whole list. The empty
    // session has active pane 0 and no panes and still decodes.
    const struct {
        const char *what;
        QByteArray json;
        bool decodes;
    } rows[] = {
        {"empty session", manifest("[]", "[]"), true},
        {"null selection for a pane", manifest("[[" + id + "],[]]", "[null," + id + "]"), true},
        {"extra key", manifest("[]", "[]", R"(,"window":"main")"), true},
        {"a pane that is not a list", manifest("[" + id + "]", "[null]"), false},
        {"a tab that is not an identifier", manifest(R"([["tab"]])", "[null]"), false},
        {"a null tab", manifest("[[null]]", "[null]"), false},
        {"a selection that is not an identifier", manifest("[[]]", "[3]"), false},
        {"null selection list", manifest("[]", "null"), false},
        {"null panes", manifest("null", "[]"), false},
        {"no version", R"({"buffers":[],"panes":[],"selection":[],"activePane":0})", false},
        {"version as text", R"({"version":"1","buffers":[],"panes":[],"selection":[],"activePane":0})", false},
        {"no active pane", R"({"version":1,"buffers":[],"panes":[],"selection":[]})", false},
        {"no buffers", R"({"version":1,"panes":[],"selection":[],"activePane":0})", false},
        {"buffers as an object", R"({"version":1,"buffers":{},"panes":[],"selection":[],"activePane":0})", false},
        {"not JSON", "{\"version\":1,", false},
        {"a list at the top", "[]", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(SessionManifest::fromData(row.json).has_value(), row.decodes) << row.what;

    const auto mixed = SessionManifest::fromData(manifest("[[" + id + "],[]]", "[null," + id + "]"));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->selection, (QList<std::optional<QUuid>>{std::nullopt, first}));
}

TEST(SessionManifestTest, VersionIsReadAsWrittenForTheRestorerToJudge)
{
    const auto manifest = SessionManifest::fromData(R"({"version":2,"buffers":[],"panes":[],"selection":[],)"
                                                    R"("activePane":0})");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, 2);
}

} // namespace
