#include "Text/TextCopy.h"

#include "Text/TextStorage.h"

#include <gtest/gtest.h>

#include <memory>

// A copy reads the text where it lies, on both sides of the storage's gap, and stays as it was
// while the storage goes on changing.
TEST(TextCopyTest, CopiesAcrossTheGapAndOutlivesLaterEdits)
{
    TextStorage storage(QStringLiteral("hello world"));
    // An edit in the middle leaves the storage's gap there.
    ASSERT_TRUE(storage.replaceCharacters({5, 0}, QStringLiteral(",")));
    const struct {
        const char *name;
        TextRange range;
        QString copied;
    } rows[] = {
        {"whole", {0, 12}, QStringLiteral("hello, world")},
        {"across the edit", {3, 5}, QStringLiteral("lo, w")},
        {"past the end", {7, 100}, QStringLiteral("world")},
        {"starting past the end", {40, 3}, QString()},
        {"before the start", {-4, 3}, QString()},
        {"from before the start", {-4, 7}, QStringLiteral("hel")},
        {"empty", {2, 0}, QString()},
    };
    for (const auto &row : rows)
        EXPECT_EQ(TextCopy::of(storage, row.range)->view(), row.copied) << row.name;

    const std::shared_ptr<const TextCopy> kept = TextCopy::of(storage, {0, storage.length()});
    ASSERT_TRUE(storage.replaceCharacters({0, 5}, QStringLiteral("goodbye")));
    EXPECT_EQ(kept->view(), QStringLiteral("hello, world"));
}

// A copy of several megabytes, the size a symbol run takes of a large file.
TEST(TextCopyTest, ALargeCopyIsWhole)
{
    QString text(3'000'000, u'a');
    for (qsizetype at = 0; at < text.size(); at += 4099)
        text[at] = u'\n';
    TextStorage storage(text);
    ASSERT_TRUE(storage.replaceCharacters({1'500'000, 0}, QStringLiteral("x")));
    text.insert(1'500'000, u'x');
    EXPECT_EQ(TextCopy::of(storage, {0, 2'000'000})->view(), QStringView(text).first(2'000'000));
}
