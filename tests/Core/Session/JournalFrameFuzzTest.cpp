// The short run of the session records fuzzer (fuzz/): every saved corpus input, then a few
// thousand inputs mutated from them with a fixed seed, through the same entry function. The
// long run by hand is told in fuzz/CMakeLists.txt.

#include "../../../fuzz/SessionRecordFuzz.h"

#include "support/FuzzInputs.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int mutatedInputs = 20'000;

int run(const QByteArray &input)
{
    return fuzzOneInput(reinterpret_cast<const std::uint8_t *>(input.constData()), static_cast<std::size_t>(input.size()));
}

// Changes a few bytes, cuts, splices or repeats; half the time inside the payloads of the
// frames, framed again with a sound checksum, so the change reaches the JSON decoders.
QByteArray mutated(const QList<QByteArray> &seeds, std::mt19937 &random)
{
    static constexpr const char *digits[] = {"0", "-1", "4294967296", "9223372036854775807", "1e300", "null", "\"x\""};
    const auto below = [&random](qsizetype bound) { return FuzzInputs::below(bound, random); };
    const auto scramble = [&](const QByteArray &bytes) { return FuzzInputs::scrambled(bytes, seeds, digits, random); };

    const QByteArray seed = seeds[below(seeds.size())];
    const QList<QByteArray> payloads = JournalFrame::decode(seed);
    if (payloads.isEmpty() || random() % 2 == 0)
        return scramble(seed);
    QByteArray reframed;
    for (const QByteArray &payload : payloads) {
        const QByteArray changed = below(3) == 0 ? scramble(payload) : payload;
        reframed += JournalFrame::encode(changed).value();
        if (below(8) == 0)
            reframed += JournalFrame::encode(payloads[below(payloads.size())]).value();
    }
    return reframed;
}

TEST(JournalFrameFuzzTest, CorpusAndMutatedInputsDecodeWithoutHarm)
{
    const QList<QByteArray> seeds = FuzzInputs::corpus(QStringLiteral(HALVENOR_SOURCE_DIR "/fuzz/corpus"));
    ASSERT_GE(seeds.size(), 4) << "the corpus in fuzz/corpus";
    for (const QByteArray &input : seeds)
        EXPECT_EQ(run(input), 0);
    std::mt19937 random(4'141);
    for (int i = 0; i < mutatedInputs; ++i)
        EXPECT_EQ(run(mutated(seeds, random)), 0) << i;
}

} // namespace
