#include "Core/Documents/TextDigest.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// A text in one piece is hashed in parts side by side; its digests are those of one pass.
TEST(TextDigestTest, ALongTextHashedInPartsHasTheDigestsOfOnePass)
{
    for (const qsizetype length : {qsizetype(0), qsizetype(5), TextDigest::blockLength, 9 * TextDigest::blockLength + 17,
                                   qsizetype(40'000'003)}) {
        SCOPED_TRACE(length);
        QString text(length, u'a');
        for (qsizetype at = 0; at < length; at += 4099)
            text[at] = QChar(char16_t(u'a' + at % 26));
        const QStringView whole(text);
        const std::optional<TextDigest::Blocks> parted = TextDigest::blocksOf(whole);
        const std::optional<TextDigest::Blocks> onePass = TextDigest::blocksOf(std::span<const QStringView>(&whole, 1));
        ASSERT_TRUE(parted && onePass);
        EXPECT_EQ(*parted, *onePass);
        EXPECT_EQ(qsizetype(parted->size()), (length + TextDigest::blockLength - 1) / TextDigest::blockLength);
    }
}

} // namespace
