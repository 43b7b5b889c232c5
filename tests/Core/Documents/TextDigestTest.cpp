#include "Core/Documents/TextDigest.h"

#include "Platform/TextRange.h"
#include "Text/TextStorage.h"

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

// A range of many blocks is compared in parts side by side: one changed unit anywhere in it,
// in the first, a middle or the last block, and only there, is a mismatch.
TEST(TextDigestTest, ALongRangeComparedInPartsFindsOneChangedUnitAnywhere)
{
    const qsizetype length = 300 * TextDigest::blockLength + 11;
    QString text(length, u'x');
    const std::optional<TextDigest::Blocks> saved = TextDigest::blocksOf(QStringView(text));
    ASSERT_TRUE(saved);
    const TextRange whole{0, length};
    EXPECT_TRUE(TextDigest::blocksMatch(TextStorage(text), *saved, whole));
    for (const qsizetype at : {qsizetype(0), 151 * TextDigest::blockLength + 3, length - 1}) {
        SCOPED_TRACE(at);
        QString changed = text;
        changed[at] = u'y';
        const TextStorage storage(changed);
        EXPECT_FALSE(TextDigest::blocksMatch(storage, *saved, whole));
        // A range that ends before the changed block, or starts after it, still matches.
        if (at > TextDigest::blockLength) {
            EXPECT_TRUE(TextDigest::blocksMatch(storage, *saved, {0, at / TextDigest::blockLength * TextDigest::blockLength}));
        }
        if (at < length - TextDigest::blockLength) {
            EXPECT_TRUE(TextDigest::blocksMatch(storage, *saved, {(at / TextDigest::blockLength + 1) * TextDigest::blockLength, 5}));
        }
    }
}

} // namespace
