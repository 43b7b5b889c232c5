/*
 * Feeds bytes to an ErrorTail, in one block or one at a time, and checks which line it gives back
 * and how much of it.
 */
#include "Core/Proxy/ErrorTail.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorTailTest, KeepsTheLastBytesAndFindsTheLastLine)
{
    ErrorTail tail;
    EXPECT_EQ(tail.lastLine(), std::nullopt);
    // 4,999 a's and one z make a single line of 5,000 bytes, so what comes back is cut to
    // lineLength characters.
    QByteArray flood(4999, 'a');
    flood.append('z');
    tail.append(flood.constData(), flood.size());
    ASSERT_TRUE(tail.lastLine());
    EXPECT_EQ(tail.lastLine()->size(), ErrorTail::lineLength);

    ErrorTail kept;
    for (int index = 0; index < 5000; ++index)
        kept.append(index < 904 ? "-" : "b", 1);
    // Of 5,000 bytes the last 4,096 are kept: 904 dashes are gone, the rest is one line.
    EXPECT_EQ(*kept.lastLine(), QString(200, QLatin1Char('b')));
}

TEST(ErrorTailTest, TheLastNonEmptyLineAtAnyLineBreak)
{
    // Next to the ASCII breaks, the UTF-8 forms of U+0085, U+2028 and U+2029 end a line too. Input
    // of nothing but breaks has no last line.
    const std::pair<QByteArray, std::optional<QString>> cases[] = {
        {"first\nbad key\n\n", QStringLiteral("bad key")},
        {"one\r\ntwo\r\n", QStringLiteral("two")},
        {"one\vtwo\f", QStringLiteral("two")},
        {"one\xc2\x85two", QStringLiteral("two")},
        {"one\xe2\x80\xa8two\xe2\x80\xa9", QStringLiteral("two")},
        {"\n\n\r\n", std::nullopt},
        {QByteArray(300, 'x'), QString(200, QLatin1Char('x'))},
    };
    for (const auto &[bytes, line] : cases) {
        ErrorTail tail;
        tail.append(bytes.constData(), bytes.size());
        EXPECT_EQ(tail.lastLine(), line) << bytes.constData();
    }
}

} // namespace
