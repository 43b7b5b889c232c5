// The short run of the JSON5 fuzzer (fuzz/): every saved corpus input, then inputs mutated from
// them with a fixed seed, through the same entry function. The long run by hand is told in
// fuzz/CMakeLists.txt.

#include "../../fuzz/Json5Fuzz.h"

#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int mutatedInputs = 30'000;

int run(const QByteArray &input)
{
    return json5FuzzOneInput(reinterpret_cast<const std::uint8_t *>(input.constData()), static_cast<std::size_t>(input.size()));
}

TEST(Json5FuzzTest, CorpusAndMutatedInputsReadAndWriteBackWithoutHarm)
{
    static constexpr const char *tokens[] = {
        "{", "}", "[", "]", ",", ":", "//", "/*", "*/", "'", "\"", "\\", "\\u", "\\x", "0x", ".", "+", "-", "e",
        "Infinity", "NaN", "null", "true", "\n", "\r", "\xe2\x80\xa8", "\xc2\xa0", "\xef\xbb\xbf", "\xf0\x9d\x91\xa5",
        "a:", "[[[[[[[[", "{a:{a:{a:",
    };
    const QList<QByteArray> seeds = FuzzInputs::corpus(QStringLiteral(HALVENOR_SOURCE_DIR "/fuzz/json5-corpus"));
    ASSERT_GE(seeds.size(), 4) << "the corpus in fuzz/json5-corpus";
    for (const QByteArray &input : seeds) {
        ASSERT_TRUE(Json5::parse(input).has_value()) << input.toStdString();
        EXPECT_EQ(run(input), 0);
    }
    std::mt19937 random(4'132);
    for (int i = 0; i < mutatedInputs; ++i) {
        const QByteArray &seed = seeds[FuzzInputs::below(seeds.size(), random)];
        EXPECT_EQ(run(FuzzInputs::scrambled(seed, seeds, tokens, random)), 0) << i;
    }
}

} // namespace
