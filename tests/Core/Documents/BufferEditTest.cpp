/*
 * Checks the JSON form of BufferEdit in both directions. The first test encodes a value and
 * decodes it again, directly and by way of compact text; the second decodes handwritten objects,
 * some of which have to be refused.
 */
#include "Core/Documents/BufferEdit.h"

#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace {

TEST(BufferEditTest, EncodesItsFourFieldsUnderTheirNames)
{
    // The revision is 2^53 + 1, the first whole number a double cannot hold: a detour through
    // double would give 9007199254740992 and fail the comparisons below.
    const BufferEdit edit{12, 3, "héllo\n", 9'007'199'254'740'993};
    const QJsonObject object = edit.toJson();
    // QJsonObject keeps its keys sorted, so the list is alphabetical.
    EXPECT_EQ(object.keys(), QStringList({"inserted", "location", "removed", "revision"}));
    EXPECT_EQ(BufferEdit::fromJson(object), edit);
    EXPECT_EQ(BufferEdit::fromJson(Json::parseObject(Json::writeCompact(object)).value()), edit);
}

TEST(BufferEditTest, Decoding)
{
    // A whole number written as 4.0 is accepted, 4.5 is not, and an unknown key is ignored.
    const struct {
        const char *json;
        std::optional<BufferEdit> expected;
    } rows[] = {
        {R"({"location":4,"removed":2,"inserted":"","revision":7})", BufferEdit{4, 2, "", 7}},
        {R"({"revision":7,"inserted":"ab","removed":0,"location":4,"extra":true})", BufferEdit{4, 0, "ab", 7}},
        {R"({"location":4.0,"removed":0,"inserted":"ab","revision":7})", BufferEdit{4, 0, "ab", 7}},
        {R"({"removed":0,"inserted":"ab","revision":7})", std::nullopt},
        {R"({"location":null,"removed":0,"inserted":"ab","revision":7})", std::nullopt},
        {R"({"location":"4","removed":0,"inserted":"ab","revision":7})", std::nullopt},
        {R"({"location":4.5,"removed":0,"inserted":"ab","revision":7})", std::nullopt},
        {R"({"location":4,"removed":0,"inserted":5,"revision":7})", std::nullopt},
        {R"({"location":4,"removed":0,"revision":7})", std::nullopt},
    };
    for (const auto &row : rows) {
        const auto decoded = BufferEdit::fromJson(Json::parseObject(row.json).value());
        EXPECT_EQ(decoded ? std::optional(*decoded) : std::nullopt, row.expected) << row.json;
    }
    EXPECT_FALSE(BufferEdit::fromJson(QJsonValue(3)));
}

} // namespace
