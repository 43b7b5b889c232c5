// The short run of the terminal output fuzzer (fuzz/): every saved corpus input, then inputs
// mutated from them with a fixed seed, through the same entry function.

#include "../../fuzz/TerminalScreenFuzz.h"

#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int mutatedTerminalInputs = 5'000;

int runTerminalFuzz(const QByteArray &input)
{
    return terminalScreenFuzzOneInput(reinterpret_cast<const std::uint8_t *>(input.constData()), std::size_t(input.size()));
}

TEST(TerminalScreenFuzzTest, CorpusAndMutatedInputsParseWithoutHarm)
{
    static constexpr const char *tokens[] = {"\x1b[", "\x1b]", "\x1bP", "\x1b\\", "\x07", ";", "999999999", "\x1b[?1049h",
                                             "\xe4\xb8\xad", "\xcc\x81", "\xc2\x9d", "\x1b[38;5;", "\r\n", "\x1b#8"};
    const QList<QByteArray> seeds = FuzzInputs::corpus(QStringLiteral(HALVENOR_SOURCE_DIR "/fuzz/terminal-corpus"));
    ASSERT_GE(seeds.size(), 8) << "the corpus in fuzz/terminal-corpus";
    for (const QByteArray &input : seeds)
        EXPECT_EQ(runTerminalFuzz(input), 0);
    std::mt19937 random(46'001);
    for (int i = 0; i < mutatedTerminalInputs; ++i) {
        const QByteArray seed = seeds[FuzzInputs::below(seeds.size(), random)];
        EXPECT_EQ(runTerminalFuzz(FuzzInputs::scrambled(seed, seeds, tokens, random)), 0) << i;
    }
}

} // namespace
