// The short run of the session records fuzzer (fuzz/): every saved corpus input, then a few
// thousand inputs mutated from them with a fixed seed, through the same entry function. The
// long run by hand is told in fuzz/CMakeLists.txt.

#include "../../../fuzz/SessionRecordFuzz.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int mutatedInputs = 20'000;

QList<QByteArray> corpus()
{
    QList<QByteArray> inputs;
    const QDir folder(QStringLiteral(HALVENOR_SOURCE_DIR "/fuzz/corpus"));
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            inputs.append(file.readAll());
    }
    return inputs;
}

int run(const QByteArray &input)
{
    return fuzzOneInput(reinterpret_cast<const std::uint8_t *>(input.constData()), static_cast<std::size_t>(input.size()));
}

// Changes a few bytes, cuts, splices or repeats; half the time inside the payloads of the
// frames, framed again with a sound checksum, so the change reaches the JSON decoders.
QByteArray mutated(const QList<QByteArray> &seeds, std::mt19937 &random)
{
    const auto below = [&random](qsizetype bound) {
        return bound <= 0 ? 0 : std::uniform_int_distribution<qsizetype>(0, bound - 1)(random);
    };
    const auto scramble = [&](QByteArray bytes) {
        for (int changes = 1 + int(below(4)); changes > 0; --changes) {
            switch (below(6)) {
            case 0:
                if (!bytes.isEmpty())
                    bytes[below(bytes.size())] = char(random());
                break;
            case 1:
                bytes.insert(below(bytes.size() + 1), char(random()));
                break;
            case 2:
                bytes.truncate(below(bytes.size() + 1));
                break;
            case 3:
                bytes.remove(below(bytes.size()), below(16));
                break;
            case 4: {
                const QByteArray &other = seeds[below(seeds.size())];
                bytes.insert(below(bytes.size() + 1), other.mid(below(other.size()), below(64)));
                break;
            }
            default: {
                const char *digits[] = {"0", "-1", "4294967296", "9223372036854775807", "1e300", "null", "\"x\""};
                bytes.insert(below(bytes.size() + 1), digits[below(std::size(digits))]);
            }
            }
        }
        return bytes;
    };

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
    const QList<QByteArray> seeds = corpus();
    ASSERT_GE(seeds.size(), 4) << "the corpus in fuzz/corpus";
    for (const QByteArray &input : seeds)
        EXPECT_EQ(run(input), 0);
    std::mt19937 random(4'141);
    for (int i = 0; i < mutatedInputs; ++i)
        EXPECT_EQ(run(mutated(seeds, random)), 0) << i;
}

} // namespace
