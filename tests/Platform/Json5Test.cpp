/*
 * Checks reading JSON5 and writing it back as JSON. Accepted input goes through Json5::parse and
 * then compact, which renders the parsed tree on one line so that a whole value can be compared as
 * text. Refused input is compared by line, column and wording. The last tests cover the nesting
 * cap and writePretty, which keeps key order and digits and refuses values that JSON has no form
 * for.
 */
#include "Platform/Json5.h"
#include "Platform/JsonWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The value on one line, with the numbers JSON cannot spell written as JSON5 does.
void writeCompact(JsonWriter &writer, const Json5Value &value)
{
    switch (value.type()) {
    case Json5Value::Type::null: writer.null(); break;
    case Json5Value::Type::boolean: writer.boolean(*value.boolean()); break;
    case Json5Value::Type::string: writer.string(*value.string()); break;
    case Json5Value::Type::number: {
        const Json5Number &number = *value.number();
        // Indexed by number.form, so the order here has to match that enumeration. The empty first
        // entry belongs to the form that carries its own text.
        const char *spelled[] = {"", "Infinity", "-Infinity", "NaN"};
        // A number with text is written with those digits, which is how 1.50 and integers beyond a
        // double survive unchanged.
        writer.number(number.text.isEmpty() ? QByteArray(spelled[int(number.form)]) : number.text);
        break;
    }
    case Json5Value::Type::array:
        writer.beginArray();
        // Recurses once per level of nesting, which the parser's depth limit keeps bounded.
        for (const Json5Value &element : *value.array())
            writeCompact(writer, element);
        writer.endArray();
        break;
    case Json5Value::Type::object:
        writer.beginObject();
        for (const Json5Value::Member &member : *value.object()) {
            writer.key(member.key);
            writeCompact(writer, member.value);
        }
        writer.endObject();
        break;
    }
}

// A parse failure becomes text starting with "error: ", so one string comparison serves both
// outcomes.
std::string compact(const QByteArray &json5)
{
    const auto value = Json5::parse(json5);
    if (!value)
        return "error: " + value.error().message.toStdString();
    JsonWriter writer(JsonWriter::Layout::compact, false);
    writeCompact(writer, *value);
    return writer.take().toStdString();
}

TEST(Json5Test, ReadsEveryFormOfJson5)
{
    // Numbers change only where JSON demands it: .5 becomes 0.5, 5. becomes 5 and +1 loses its
    // sign, while 1.50 and 2E+10 stay. Hexadecimal becomes decimal, as in 0x1F = 16 + 15 = 31, up
    // to 0xFFFFFFFFFFFFFFFF, the largest 64-bit value; one more keeps its hexadecimal text.
    // Leading zeros do not count towards that width. A repeated key keeps its first position, so
    // k2 stays second with the value 20.
    const struct {
        const char *name;
        QByteArray json5;
        const char *json;
    } cases[] = {
        {"plain JSON", R"({"a": [1, "x", true, false, null]})", R"({"a":[1,"x",true,false,null]})"},
        {"comments and trailing commas", "// head\n{ /* inline */ a: [1, 2,], }\n// tail", R"({"a":[1,2]})"},
        {"keys keep their order", "{z: 1, a: 2, m: 3}", R"({"z":1,"a":2,"m":3})"},
        {"a repeated key keeps its place and takes the last value", "{a: 1, b: 2, a: 3}", R"({"a":3,"b":2})"},
        {"a repeated key in a large object", "{k1:1,k2:2,k3:3,k4:4,k5:5,k6:6,k7:7,k8:8,k9:9,k2:20,k10:10,k10:11}",
         R"({"k1":1,"k2":20,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":11})"},
        {"identifier keys", "{$a_1: 1, \\u0062c: 2, café: 3, ℵ: 4, null: 5, 𝑥: 6}",
         R"({"$a_1":1,"bc":2,"café":3,"ℵ":4,"null":5,"𝑥":6})"},
        {"single quotes and escapes", R"(['it\'s', "say \"hi\"", '\x41\u00e9\/\q', "\b\f\n\r\t\v\0"])",
         R"(["it's","say \"hi\"","Aé/q","\b\f\n\r\t\u000b\u0000"])"},
        {"strings continued over a line", "['a\\\nb', 'c\\\r\nd', 'e\\\re']", R"(["ab","cd","ee"])"},
        {"separators inside strings", "['a\u2028b']", "[\"a\u2028b\"]"},
        {"a byte-order mark inside a string stays, as the escape Qt reads back",
         "['\xef\xbb\xbf', '\\t\xef\xbb\xbf\xef\xbb\xbfx']", R"(["\ufeff","\t\ufeff\ufeffx"])"},
        {"numbers as written", "[+1, .5, 5., -.5e-3, 1.50, 2E+10, -0, 0]", "[1,0.5,5,-0.5e-3,1.50,2E+10,-0,0]"},
        {"integers beyond a double", "[12345678901234567890, 1e400]", "[12345678901234567890,1e400]"},
        {"hexadecimal", "[0x1F, -0XfF, +0x0, 0xFFFFFFFFFFFFFFFF, 0x00000000000000000001]",
         "[31,-255,0,18446744073709551615,1]"},
        {"what JSON cannot spell", "[Infinity, -Infinity, +Infinity, NaN, -NaN, 0x10000000000000000]",
         "[Infinity,-Infinity,Infinity,NaN,NaN,0x10000000000000000]"},
        {"every kind of white space", "\xef\xbb\xbf{\xc2\xa0" "a\xe2\x80\xa8:\xe3\x80\x80\v\f" "1\r\n}", R"({"a":1})"},
        {"a scalar alone", "  'x'  ", R"("x")"},
        {"empty containers", "[{}, [], {,}]", "error"},
        {"empty containers", "[{}, [],]", "[{},[]]"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string result = compact(testCase.json5);
        // Such a row asks only for a failure: rfind with position 0 tests whether the result
        // starts with "error: ".
        if (std::string(testCase.json) == "error")
            EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
        else
            EXPECT_EQ(result, testCase.json);
    }
}

TEST(Json5Test, RefusesBadTextNamingLineAndColumn)
{
    // Lines and columns start at 1, and columns count characters, not bytes: in the row with é the
    // bad byte is at column 8 although é takes two bytes, and 𝑥 also counts as one. "\r\n" is a
    // single line break. An unclosed string or comment is reported where it opens, and a number
    // such as 01 at the digit after the zero.
    const struct {
        QByteArray json5;
        int line;
        int column;
        const char *says;
    } cases[] = {
        {"", 1, 1, "expected a value but found the end of the text"},
        {"{a:1,,}", 1, 6, "expected a key but found “,”"},
        {"[1 2]", 1, 4, "expected “,” or “]” but found “2”"},
        {"{a 1}", 1, 4, "expected “:” but found “1”"},
        {"{a: 1 b: 2}", 1, 7, "expected “,” or “}” but found “b”"},
        {"{\n  \"a\": 01\n}", 2, 9, "a number can’t begin with 0 followed by other digits"},
        {"[\r\n1,\r\n\"abc", 3, 1, "the string is never closed"},
        {"[\"a\nb\"]", 1, 4, "a string can’t hold a line break"},
        {"[1] /* never", 1, 5, "the comment is never closed"},
        {"[1] x", 1, 5, "“x” after the value"},
        {"'\\1'", 1, 2, "“\\1” is no escape JSON5 knows"},
        {"'\\x4'", 1, 5, "expected 2 hexadecimal digits but found “'”"},
        {"[1.e]", 1, 5, "expected a digit but found “]”"},
        {"-", 1, 2, "expected a digit but found the end of the text"},
        {"[nul]", 1, 2, "expected a value but found “n”"},
        {"[0x]", 1, 4, "expected a hexadecimal digit"},
        {"{'é': \"\xff\"}", 1, 8, "the text isn’t UTF-8"},
        {"[\"\xed\xa0\x80\"]", 1, 3, "the text isn’t UTF-8"},
        {"[\x01]", 1, 2, "expected a value but found U+0001"},
        {"{𝑥y\xe2\x80\x8b: 1}", 1, 4, "expected “:” but found “\u200b”"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.json5.toStdString());
        const auto value = Json5::parse(testCase.json5);
        ASSERT_FALSE(value.has_value());
        EXPECT_EQ(value.error().line, testCase.line);
        EXPECT_EQ(value.error().column, testCase.column);
        EXPECT_TRUE(value.error().message.contains(QString::fromUtf8(testCase.says))) << value.error().message.toStdString();
        // The position must appear in the message too, not only in the line and column fields.
        EXPECT_TRUE(value.error().message.contains(QStringLiteral("line %1, column %2").arg(testCase.line).arg(testCase.column)));
    }
}

TEST(Json5Test, NestingIsCappedBeforeItCanExhaustTheStack)
{
    // nested(3) gives "[[[]]]", so the depth equals the number of opening brackets.
    const auto nested = [](int depth) -> QByteArray { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    EXPECT_TRUE(Json5::parse(nested(Json5::maximumDepth)).has_value());
    const auto tooDeep = Json5::parse(nested(Json5::maximumDepth + 1));
    ASSERT_FALSE(tooDeep.has_value());
    // The input is one row of brackets, so the first one over the cap stands at column
    // maximumDepth + 1.
    EXPECT_EQ(tooDeep.error().column, Json5::maximumDepth + 1);
    // The wording ties this test to a cap of 512; changing maximumDepth means changing this text.
    EXPECT_TRUE(tooDeep.error().message.contains(QStringLiteral("deeper than 512 levels")));
    // Far deeper input, objects and arrays mixed, ends at the cap as quickly.
    QByteArray crafted;
    // Builds "[{a:[{a:" and so on with a million openings and no closings; a parser recursing
    // through all of it could run out of stack.
    for (int i = 0; i < 1'000'000; ++i)
        crafted += i % 2 ? "{a:" : "[";
    EXPECT_FALSE(Json5::parse(crafted).has_value());
}

TEST(Json5Test, WritesJsonKeepingOrderAndDigits)
{
    const auto value = Json5::parse("{z: 1, a: [1.50, 12345678901234567890, 0x10, {}, []], 's/t': 'x',}");
    ASSERT_TRUE(value.has_value());
    const auto written = Json5::writePretty(*value);
    ASSERT_TRUE(written.has_value());
    // 0x10 is written as 16 and 1.50 keeps its zero. Empty containers hold a blank line, there is
    // a space on both sides of each colon, and the text ends with a line break.
    EXPECT_EQ(written->toStdString(),
              "{\n  \"z\" : 1,\n  \"a\" : [\n    1.50,\n    12345678901234567890,\n    16,\n    {\n\n    },\n"
              "    [\n\n    ]\n  ],\n  \"s/t\" : \"x\"\n}\n");
}

TEST(Json5Test, RefusesToWriteWhatJsonCannotHold)
{
    // The message names the way to the value, with array positions counted from 0: Infinity is the
    // second element of zoom, hence "settings › zoom › 1". A value at the top has no such path, so
    // that part is left out.
    const struct {
        const char *json5;
        const char *message;
    } cases[] = {
        {"{settings: {zoom: [1, Infinity]}}", "The value at “settings › zoom › 1” is Infinity, which JSON can’t hold."},
        {"{a: -Infinity}", "The value at “a” is -Infinity, which JSON can’t hold."},
        {"NaN", "The value is NaN, which JSON can’t hold."},
        {"{big: 0x1FFFFFFFFFFFFFFFF}",
         "The value at “big” is 0x1FFFFFFFFFFFFFFFF, an integer too wide to write exactly, which JSON can’t hold."},
    };
    for (const auto &testCase : cases) {
        const auto value = Json5::parse(testCase.json5);
        // Reading has to succeed first, because these values are valid JSON5 and only writing them
        // as JSON fails.
        ASSERT_TRUE(value.has_value()) << testCase.json5;
        const auto written = Json5::writePretty(*value);
        ASSERT_FALSE(written.has_value()) << testCase.json5;
        EXPECT_EQ(written.error().message.toStdString(), testCase.message);
    }
}

} // namespace
