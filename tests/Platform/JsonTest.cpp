/*
 * Checks the JSON writer byte for byte and the parser by what it accepts, refuses and reports.
 * Expected values come from Qt's own reader or from Qt containers built in place, so a mistake in
 * Json::parse can't hide one in the writer. The writer tests compare exact text first; the
 * read-back tests then feed written bytes to Json::parse or Json::parseObject and compare the
 * result with the input. Both parse calls return a result that holds either a value or an error
 * with a message and a byte offset, so it is tested before it is dereferenced.
 */
#include "Platform/Json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Goes through Qt's parser and not Json::parse, to keep the writer tests independent of the reader
// under test. Text that fails to parse gives a null document, which is no object, so the result is
// an empty array: a typo in a literal shows up as a mismatch against "[]", not as a parse error.
QJsonValue fromText(const char *json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// One value with both of its expected texts as UTF-8 bytes; the name serves only to tell a failing
// row apart.
struct WriterCase {
    const char *name;
    QJsonValue value;
    const char *pretty;
    const char *compact;
};

TEST(JsonTest, WritesThePlatformsPrettyAndCompactLayout)
{
    const WriterCase cases[] = {
        {"empty object", QJsonObject(), "{\n\n}\n", "{}"},
        {"empty array", QJsonArray(), "[\n\n]\n", "[]"},
        {"sorted keys, nested array", fromText(R"({"b":[1,2],"a":1})"),
         "{\n  \"a\" : 1,\n  \"b\" : [\n    1,\n    2\n  ]\n}\n", R"({"a":1,"b":[1,2]})"},
        {"nested empty containers", fromText(R"({"b":{},"a":[]})"),
         "{\n  \"a\" : [\n\n  ],\n  \"b\" : {\n\n  }\n}\n", R"({"a":[],"b":{}})"},
        {"keys by code unit", fromText(R"({"b":1,"a":2,"B":3,"é":4})"),
         "{\n  \"B\" : 3,\n  \"a\" : 2,\n  \"b\" : 1,\n  \"é\" : 4\n}\n", R"({"B":3,"a":2,"b":1,"é":4})"},
        {"scalars", fromText(R"([true,false,null,"x"])"),
         "[\n  true,\n  false,\n  null,\n  \"x\"\n]\n", R"([true,false,null,"x"])"},
        {"objects in arrays", fromText(R"([{"z":{"y":[{}]}}])"),
         "[\n  {\n    \"z\" : {\n      \"y\" : [\n        {\n\n        }\n      ]\n    }\n  }\n]\n",
         R"([{"z":{"y":[{}]}}])"},
        {"slashes stay", QJsonArray{QStringLiteral("a/b"), QStringLiteral("https://x.org/")},
         "[\n  \"a/b\",\n  \"https://x.org/\"\n]\n", R"(["a/b","https://x.org/"])"},
        {"escapes",
         QJsonArray{QString(QStringLiteral("q\"b\\n\nt\tr\rb\bf\f") + QChar(1) + QChar(0x1f) + QChar(0x7f))},
         "[\n  \"q\\\"b\\\\n\\nt\\tr\\rb\\bf\\f\\u0001\\u001f\x7f\"\n]\n",
         "[\"q\\\"b\\\\n\\nt\\tr\\rb\\bf\\f\\u0001\\u001f\x7f\"]"},
        {"non-ASCII as UTF-8", QJsonArray{QStringLiteral("é😀")},
         "[\n  \"é😀\"\n]\n", "[\"é😀\"]"},
        {"UTF-8 of every length", QJsonArray{QStringLiteral("aé€😀")},
         "[\n  \"aé€😀\"\n]\n", "[\"aé€😀\"]"},
    };
    for (const WriterCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Compared as std::string so that a failure prints the text itself.
        EXPECT_EQ(Json::writePretty(testCase.value).toStdString(), std::string(testCase.pretty));
        EXPECT_EQ(Json::writeCompact(testCase.value).toStdString(), std::string(testCase.compact));
    }
}

TEST(JsonTest, WritesNumbersWholeOrWithTheFewestDigits)
{
    // Whole numbers lose their decimal point, and negative zero its sign. 9007199254740993 is 2^53
    // + 1, which a double can't hold, so that row fails if integers pass through a double on their
    // way out. 1e20 is whole but beyond the qint64 range and takes the exponent form. JSON has no
    // spelling for NaN or infinity, hence null.
    const struct {
        QJsonValue number;
        const char *written;
    } cases[] = {
        {13.0, "13"},
        {-7.0, "-7"},
        {0.0, "0"},
        {-0.0, "0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e-7, "1e-07"},
        {123456.789, "123456.789"},
        {QJsonValue(qint64(9007199254740993)), "9007199254740993"},
        {QJsonValue(std::numeric_limits<qint64>::max()), "9223372036854775807"},
        {QJsonValue(std::numeric_limits<qint64>::min()), "-9223372036854775808"},
        {1e20, "1e+20"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.written);
        // Each number is wrapped in an array, so 13.0 is expected as "[13]".
        EXPECT_EQ(Json::writeCompact(QJsonArray{testCase.number}).toStdString(),
                  "[" + std::string(testCase.written) + "]");
    }
}

TEST(JsonTest, EscapesSlashesWhenAsked)
{
    // A slash in the key as well as in the value, since the option has to reach both.
    const QJsonObject object{{QStringLiteral("a/b"), QStringLiteral("/usr/bin")}};
    EXPECT_EQ(Json::writeCompact(object, Json::Slashes::escaped).toStdString(),
              R"({"a\/b":"\/usr\/bin"})");
    EXPECT_EQ(Json::writePretty(object, Json::Slashes::escaped).toStdString(),
              "{\n  \"a\\/b\" : \"\\/usr\\/bin\"\n}\n");
}

TEST(JsonTest, WhatIsWrittenReadsBackTheSame)
{
    // In the raw literal the backslashes belong to the JSON: Qt's reader turns \" and \n into a
    // quote and a line break, which the writer then has to escape again.
    const QJsonValue value = fromText(
        R"({"name":"Ünïcode / \"quoted\"\n","list":[1,2.5,-3e-9,true,null,{"deep":[[]]}],"empty":{}})");
    for (const QByteArray &written : {Json::writePretty(value), Json::writeCompact(value)}) {
        const auto read = Json::parse(written);
        // The assertion leaves the test on an error, so the dereference below happens only with a
        // value present.
        ASSERT_TRUE(read) << read.error().message.toStdString();
        EXPECT_EQ(*read, value);
    }
}

// A text already written as UTF-8 (a reply's JSON inside a reply) goes into JSON as the same
// text written from a QString would.
TEST(JsonTest, QuotesUtf8TextAsItWritesTheSameString)
{
    // The null string has to come out as a pair of quotes. The last entry is itself a JSON text,
    // whose quotes and backslashes get escaped a second time.
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QString(QStringLiteral("q\"b\\n\nt\tr\rb\bf\f/") + QChar(1) + QChar(0x1f) + QChar(0x7f)),
        QStringLiteral("aé€😀"),
        QString(QChar(0xfeff)) + QStringLiteral("mark") + QChar(0xfeff),
        QString::fromUtf8(Json::writeCompact(QJsonObject{{QStringLiteral("text"), QStringLiteral("a \"line\"\n")}})),
    };
    for (const Json::Slashes slashes : {Json::Slashes::unescaped, Json::Slashes::escaped}) {
        for (const QString &text : texts) {
            SCOPED_TRACE(text.toStdString());
            const QByteArray inArray = Json::writeCompact(QJsonArray{text}, slashes);
            // Cuts the array's brackets off: ["plain"] is 9 bytes, and the 7 from index 1 on are
            // "plain" with its quotes. This works because the compact layout puts no space or
            // newline around the element.
            EXPECT_EQ(Json::quotedUtf8(text.toUtf8(), slashes), inArray.mid(1, inArray.size() - 2));
        }
    }
}

// Plain text is written a word at a time: a character that needs escaping or more than one byte
// must be caught wherever in a word it falls, in text from a QString as in text already UTF-8.
TEST(JsonTest, ReadsBackEveryCharacterAtEveryPlaceInAWord)
{
    // A mix of characters with short escapes, a slash whose spelling depends on the option, a
    // control character, U+007F, which stays plain, characters of two, three and four UTF-8 bytes,
    // half a surrogate pair and a byte order mark.
    const QString specials[] = {QStringLiteral("\""), QStringLiteral("\\"), QStringLiteral("/"),  QStringLiteral("\n"),
                                QString(QChar(0x1f)), QString(QChar(0x7f)), QStringLiteral("é"),  QStringLiteral("€"),
                                QStringLiteral("😀"), QString(QChar(0xd83d)), QString(QChar(0xfeff))};
    for (const Json::Slashes slashes : {Json::Slashes::unescaped, Json::Slashes::escaped}) {
        for (const QString &special : specials) {
            // The 17 filler letters are split around the special character: place 3 gives three
            // "a", the character, then fourteen "b". It moves from the very start to just before
            // the last letter, which takes it through two whole eight-byte words of one-byte text
            // and past their boundary.
            for (int place = 0; place < 17; ++place) {
                const QString text = QString(place, u'a') + special + QString(17 - place, u'b');
                SCOPED_TRACE(testing::Message() << special.toStdString() << " after " << place);
                // This local hides the helper of the same name for the rest of the loop body.
                const auto fromText = Json::parse(Json::writeCompact(QJsonArray{text}, slashes));
                ASSERT_TRUE(fromText);
                EXPECT_EQ(fromText->toArray().at(0).toString(), text);
                if (special.front().isSurrogate())
                    continue; // not UTF-8
                const auto fromUtf8 = Json::parse('[' + Json::quotedUtf8(text.toUtf8(), slashes) + ']');
                ASSERT_TRUE(fromUtf8);
                EXPECT_EQ(fromUtf8->toArray().at(0).toString(), text);
            }
        }
    }
}

// Text from a buffer may hold half of a surrogate pair; a file written from it must give back
// the very units it was given, in keys as in values.
TEST(JsonTest, UnpairedSurrogatesAreWrittenAsEscapesAndReadBackUnchanged)
{
    const QString high(QChar(0xd83d));
    const QString low(QChar(0xde00));
    // Covers the ways a half can stand alone: between letters, a low before a high (the wrong
    // order, so no pair), and a high at the very end. The high before the emoji is followed by
    // another high, so it stays alone while the emoji's own two units still pair up.
    const QString text = u'a' + high + u'b' + low + u'c' + low + high + QStringLiteral("😀") + high;
    const QJsonObject object{{text, QJsonArray{text, high, low}}};

    const QByteArray compact = Json::writeCompact(object);
    EXPECT_EQ(compact.toStdString(),
              R"({"a\ud83db\ude00c\ude00\ud83d)" "😀" R"(\ud83d":["a\ud83db\ude00c\ude00\ud83d)" "😀"
              R"(\ud83d","\ud83d","\ude00"]})");
    for (const QByteArray &written : {compact, Json::writePretty(object)}) {
        const auto read = Json::parseObject(written);
        ASSERT_TRUE(read) << read.error().message.toStdString();
        // The key list has to match before the lookup by the same text means anything; a missing
        // key would merely give an empty array.
        ASSERT_EQ(read->keys(), QStringList{text});
        const QJsonArray values = read->value(text).toArray();
        ASSERT_EQ(values.size(), 3);
        EXPECT_EQ(values.at(0).toString(), text);
        EXPECT_EQ(values.at(1).toString(), high);
        EXPECT_EQ(values.at(2).toString(), low);
    }
}

// Qt's reader drops a U+FEFF that starts a string, so the writer spells every one as its escape.
TEST(JsonTest, ByteOrderMarksInTextAreEscapedAndReadBackUnchanged)
{
    const QString mark(QChar(0xfeff));
    // Marks at the start and at the end, and below a string that is nothing but a mark: a reader
    // that drops a leading one would turn that string into an empty one.
    const QString text = mark + QStringLiteral("a") + mark;
    const QJsonObject object{{text, QJsonArray{text, mark}}};

    const QByteArray compact = Json::writeCompact(object);
    EXPECT_EQ(compact.toStdString(), R"({"\ufeffa\ufeff":["\ufeffa\ufeff","\ufeff"]})");
    for (const QByteArray &written : {compact, Json::writePretty(object)}) {
        const auto read = Json::parseObject(written);
        ASSERT_TRUE(read) << read.error().message.toStdString();
        EXPECT_EQ(*read, object);
    }
}

TEST(JsonTest, ReadsObjectsAndArrays)
{
    // Whitespace before and after the top-level value is allowed, unlike the stray text refused
    // further down.
    const auto object = Json::parseObject(" {\"a\": [1, \"x\"]} \n");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->value(QStringLiteral("a")).toArray().at(1).toString(), QStringLiteral("x"));

    const auto array = Json::parse("[1,2]");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->toArray().size(), 2);
}

TEST(JsonTest, RefusesWhatIsNotStrictJson)
{
    // The bare value is refused although 12 alone is a JSON text by the current standard: the top
    // level has to be an object or an array. The byte 0xFF can't occur in UTF-8 at all.
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"empty", ""},
        {"trailing comma", "{\"a\":1,}"},
        {"comment", "{\"a\":1 // note\n}"},
        {"single quotes", "{'a':1}"},
        {"garbage after the value", "{\"a\":1} x"},
        {"unterminated", "[1,2"},
        {"bare value", "12"},
        {"invalid UTF-8", "[\"\xff\"]"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto read = Json::parse(testCase.data);
        ASSERT_FALSE(read);
        // A syntax error carries the byte offset where reading stopped, and the message has to
        // name the same number.
        EXPECT_GE(read.error().offset, 0);
        EXPECT_TRUE(read.error().message.contains(QString::number(read.error().offset)))
            << read.error().message.toStdString();
    }
}

TEST(JsonTest, ErrorsSayWhereAndWhy)
{
    const auto read = Json::parse("{\"a\":1} x");
    ASSERT_FALSE(read);
    // The object takes bytes 0 to 6 and the space byte 7, so the stray "x" is at 8.
    EXPECT_EQ(read.error().offset, 8);
    EXPECT_EQ(read.error().message.toStdString(),
              "The data couldn’t be read because it isn’t valid JSON (garbage at the end of the "
              "document at byte 8).");
}

TEST(JsonTest, ParseObjectRefusesAnArray)
{
    const auto read = Json::parseObject("[1]");
    ASSERT_FALSE(read);
    // The text is well-formed and only of the wrong kind, so there is no place to point at: the
    // offset is -1 and the message names no byte.
    EXPECT_EQ(read.error().offset, -1);
    EXPECT_EQ(read.error().message.toStdString(),
              "The data couldn’t be read because it isn’t a JSON object.");
}

} // namespace
