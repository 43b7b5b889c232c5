// The short run of the plug-in package fuzzer (fuzz/): every saved corpus input, then inputs
// mutated from them with a fixed seed, through the same entry function. The long run by hand is
// told in fuzz/CMakeLists.txt.

#include "../../../fuzz/PluginPackageFuzz.h"

#include "Platform/AppPaths.h"
#include "support/FuzzInputs.h"
#include "support/IsolatedTest.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int mutatedPackageInputs = 10'000;

class PluginPackageFuzzTest : public IsolatedTest {};

TEST_F(PluginPackageFuzzTest, corpusAndMutatedInputsAreReadOrRefusedWithoutHarm)
{
    static constexpr const char *tokens[] = {
        "PK\x03\x04", "PK\x01\x02", "PK\x05\x06", "/", "../", "\\", ".halvenorplugin", "/manifest.json", "\"id\"", "\"hosts\"",
        "\"secrets\"", "\"main\"", "\xff\xff\xff\xff", "\x00\x00\x00\x00", "{", "}", "[", "]", "https://", ":", "@",
    };
    const QList<QByteArray> seeds = FuzzInputs::corpus(QStringLiteral(HALVENOR_SOURCE_DIR "/fuzz/plugin-corpus"));
    ASSERT_GE(seeds.size(), 8) << "the corpus in fuzz/plugin-corpus";
    const QString folder = AppPaths::temporary();
    const auto run = [&folder](const QByteArray &input) {
        return pluginPackageFuzzOneInput(reinterpret_cast<const std::uint8_t *>(input.constData()), std::size_t(input.size()), folder);
    };
    for (const QByteArray &input : seeds)
        EXPECT_EQ(run(input), 0);
    std::mt19937 random(5'711);
    for (int i = 0; i < mutatedPackageInputs; ++i) {
        const QByteArray &seed = seeds[FuzzInputs::below(seeds.size(), random)];
        EXPECT_EQ(run(FuzzInputs::scrambled(seed, seeds, tokens, random)), 0) << i;
    }
}

} // namespace
