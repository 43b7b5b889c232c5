#include "Core/Session/CRC32.h"

#include <immintrin.h>
#include <zlib.h>

namespace CRC32 {

namespace {

[[gnu::always_inline]] inline __m128i load(const uchar *at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// A 128-bit remainder carried as far on as the pair of keys says, plus the bytes found there.
[[gnu::always_inline]] inline __attribute__((target("pclmul"))) __m128i fold(__m128i lane, __m128i keys, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(lane, keys, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, keys, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// Folds 64 bytes at a time by carry-less multiplication (PCLMULQDQ) with the constants of
// Intel's "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ", bit-reflected for
// 0xEDB88320, then reduces the 128 bits left to 32 with Barrett's method. `length` is at least
// 64 and a multiple of 16; `crc` is the running value before its final inversion.
__attribute__((target("pclmul,sse4.1"))) quint32 folded(const uchar *bytes, qsizetype length, quint32 crc)
{
    alignas(16) static const quint64 k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const quint64 k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const quint64 k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const quint64 poly[] = {0x01db710641, 0x01f7011641};

    __m128i a = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(int(crc)));
    __m128i b = load(bytes + 16);
    __m128i c = load(bytes + 32);
    __m128i d = load(bytes + 48);
    bytes += 64;
    length -= 64;
    // Four lanes apart, so that each multiplication need not wait for the one before it.
    const __m128i by64 = _mm_load_si128(reinterpret_cast<const __m128i *>(k1k2));
    for (; length >= 64; bytes += 64, length -= 64) {
        a = fold(a, by64, load(bytes));
        b = fold(b, by64, load(bytes + 16));
        c = fold(c, by64, load(bytes + 32));
        d = fold(d, by64, load(bytes + 48));
    }

    const __m128i by16 = _mm_load_si128(reinterpret_cast<const __m128i *>(k3k4));
    __m128i x = fold(fold(fold(a, by16, b), by16, c), by16, d);
    for (; length >= 16; bytes += 16, length -= 16)
        x = fold(x, by16, load(bytes));

    // 128 bits to 64.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, by16, 0x10));
    const __m128i k5 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(k5k0));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00), _mm_srli_si128(x, 4));
    // Barrett reduction to 32.
    const __m128i barrett = _mm_load_si128(reinterpret_cast<const __m128i *>(poly));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return quint32(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool canFold()
{
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}

} // namespace

const std::array<quint32, 256> &table()
{
    static const std::array<quint32, 256> entries = [] {
        std::array<quint32, 256> built{};
        for (quint32 i = 0; i < built.size(); ++i) {
            quint32 value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            built[i] = value;
        }
        return built;
    }();
    return entries;
}

quint32 checksum(QByteArrayView bytes, quint32 previous)
{
    // A backup of a large text is checksummed whole: folding takes 16 bytes a step, zlib (the
    // rest, and processors without carry-less multiplication) several, a table loop one.
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    qsizetype length = bytes.size();
    quint32 crc = previous;
    if (length >= 64 && canFold()) {
        const qsizetype whole = length & ~qsizetype(15);
        crc = ~folded(data, whole, ~crc);
        data += whole;
        length -= whole;
    }
    return quint32(crc32_z(crc, data, z_size_t(length)));
}

} // namespace CRC32
