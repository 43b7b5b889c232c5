#include "Terminal/TerminalStringJoiner.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr char joinerEsc = '\x1b';
constexpr unsigned char joinerC1Osc = 0x9d;
constexpr unsigned char joinerC1Dcs = 0x90;
constexpr unsigned char joinerC1St = 0x9c;

bool endsStringAlone(unsigned char byte, bool eightBit)
{
    return byte == 0x07 || byte == 0x18 || byte == 0x1a || (eightBit && byte == joinerC1St);
}

// std::popcount is a library call where the processor is not known to count bits.
int bitsSet(std::uint32_t bits)
{
    bits = bits - ((bits >> 1) & 0x55555555u);
    bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0fu;
    return int((bits * 0x01010101u) >> 24);
}

#if defined(__SSE2__)
// Bit n set for each of the 16 bytes at `at` that is a digit, and for each that separates
// parameters (';' or ':').
void classifyParameterBytes(const char *at, std::uint32_t &digits, std::uint32_t &separators)
{
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i offset = _mm_sub_epi8(chunk, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
    const __m128i isSeparator = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(';')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8(':')));
    digits = std::uint32_t(_mm_movemask_epi8(isDigit));
    separators = std::uint32_t(_mm_movemask_epi8(isSeparator));
}
#endif

// Where a control sequence whose parameters start at `from` ends (just past its final byte),
// when libvterm may have it as it is: digits and separators alone, no number of five digits
// or more, fewer than `parameters` of them, and within the next 32 bytes a final byte that is
// not a repeat. Otherwise npos, and the byte-by-byte scan decides. Colourful output is mostly
// such sequences, one to a cell, and most of them end within 16 bytes: this finds their end in
// a few steps with no branch on what each byte is.
std::size_t plainSequenceEnd(std::string_view bytes, std::size_t from, int parameters)
{
#if defined(__SSE2__)
    static constexpr std::size_t window = 32;
    if (bytes.size() - from < window)
        return std::string_view::npos;
    std::uint32_t digits, separators;
    classifyParameterBytes(bytes.data() + from, digits, separators);
    std::uint32_t others = ~(digits | separators) & 0xffffu;
    if (others == 0) {
        std::uint32_t highDigits, highSeparators;
        classifyParameterBytes(bytes.data() + from + 16, highDigits, highSeparators);
        digits |= highDigits << 16;
        separators |= highSeparators << 16;
        others = ~(digits | separators);
        if (others == 0)
            return std::string_view::npos;
    }
    const int length = std::countr_zero(others);
    const std::uint32_t within = (std::uint32_t(1) << length) - 1;
    const std::uint32_t d = digits & within;
    if ((d & (d >> 1) & (d >> 2) & (d >> 3) & (d >> 4)) != 0)
        return std::string_view::npos;
    // When each separator follows a digit there are at most half as many as bytes, and the
    // count need not be taken.
    const std::uint32_t s = separators & within;
    if ((s & ~(d << 1)) != 0 || length >= 2 * (parameters - 1))
        if (bitsSet(s) >= parameters - 1)
            return std::string_view::npos;
    const auto final = static_cast<unsigned char>(bytes[from + std::size_t(length)]);
    if (final < 0x40 || final > 0x7e || final == 'b')
        return std::string_view::npos;
    return from + std::size_t(length) + 1;
#else
    (void)bytes;
    (void)from;
    (void)parameters;
    return std::string_view::npos;
#endif
}

#if defined(__SSE2__)
// One 64-byte block of output as bit masks, bit n for byte n: parameter bytes (0x30-0x3f:
// digits, separators, leaders), separators, ESCs, '[' and the bytes that may end a plain
// sequence (0x40-0x7e but the repeat 'b').
struct JoinerBlockMasks {
    std::uint64_t parameter = 0;
    std::uint64_t separator = 0;
    std::uint64_t escape = 0;
    std::uint64_t open = 0;
    std::uint64_t final = 0;
};

JoinerBlockMasks joinerBlockMasksSse2(const char *block)
{
    __m128i parameter[4], separator[4], escape[4], open[4], final[4];
    for (int part = 0; part < 4; ++part) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * part));
        const __m128i offset = _mm_sub_epi8(chunk, _mm_set1_epi8(0x30));
        parameter[part] = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(0x0f)), offset);
        separator[part] = _mm_cmpeq_epi8(_mm_and_si128(chunk, _mm_set1_epi8(char(0xfe))), _mm_set1_epi8(0x3a));
        escape[part] = _mm_cmpeq_epi8(chunk, _mm_set1_epi8(joinerEsc));
        open[part] = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('['));
        const __m128i finalOffset = _mm_sub_epi8(chunk, _mm_set1_epi8(0x40));
        final[part] = _mm_andnot_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('b')),
                                       _mm_cmpeq_epi8(_mm_min_epu8(finalOffset, _mm_set1_epi8(0x3e)), finalOffset));
    }
    const auto bits = [](const __m128i (&parts)[4]) {
        const auto low = std::uint32_t(_mm_movemask_epi8(parts[0])) | std::uint32_t(_mm_movemask_epi8(parts[1])) << 16;
        const auto high = std::uint32_t(_mm_movemask_epi8(parts[2])) | std::uint32_t(_mm_movemask_epi8(parts[3])) << 16;
        return std::uint64_t(low) | std::uint64_t(high) << 32;
    };
    return {bits(parameter), bits(separator), bits(escape), bits(open), bits(final)};
}

// The five masks of 32 bytes, in the low half of each.
[[gnu::target("avx2")]] inline JoinerBlockMasks joinerHalfMasksAvx2(const char *at)
{
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    const __m256i offset = _mm256_sub_epi8(chunk, _mm256_set1_epi8(0x30));
    const __m256i finalOffset = _mm256_sub_epi8(chunk, _mm256_set1_epi8(0x40));
    const __m256i parameter = _mm256_cmpeq_epi8(_mm256_min_epu8(offset, _mm256_set1_epi8(0x0f)), offset);
    const __m256i separator = _mm256_cmpeq_epi8(_mm256_and_si256(chunk, _mm256_set1_epi8(char(0xfe))), _mm256_set1_epi8(0x3a));
    const __m256i final = _mm256_andnot_si256(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('b')),
                                              _mm256_cmpeq_epi8(_mm256_min_epu8(finalOffset, _mm256_set1_epi8(0x3e)), finalOffset));
    const auto bits = [](int mask) { return std::uint64_t(std::uint32_t(mask)); };
    return {bits(_mm256_movemask_epi8(parameter)), bits(_mm256_movemask_epi8(separator)),
            bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(joinerEsc)))),
            bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('[')))), bits(_mm256_movemask_epi8(final))};
}

// The same with two 32-byte halves, for processors that have AVX2 (told at run time: the
// build targets plain x86-64).
[[gnu::target("avx2")]] JoinerBlockMasks joinerBlockMasksAvx2(const char *block)
{
    const JoinerBlockMasks low = joinerHalfMasksAvx2(block);
    const JoinerBlockMasks high = joinerHalfMasksAvx2(block + 32);
    return {low.parameter | high.parameter << 32, low.separator | high.separator << 32, low.escape | high.escape << 32,
            low.open | high.open << 32, low.final | high.final << 32};
}

// Whether every escape in bytes [from, to) starts a control sequence that libvterm may have
// as it is (see `plainSequenceEnd`), told for 64 bytes at a time with masks: each ESC is
// followed by '[', the parameters after it end in a final byte that is not a repeat, hold no
// number of five digits (counting leaders as digits) and no two separators side by side, and
// are shorter than 29 bytes, so that they cannot hold 15 separators. `to` is an ESC. Anything
// else answers false, and the scan goes sequence by sequence.
template<JoinerBlockMasks (*masksOf)(const char *)>
[[gnu::always_inline]] inline bool allSequencesPlainWith(std::string_view bytes, std::size_t from, std::size_t to)
{
    std::uint64_t runOf1 = 0, runOf2 = 0, runOf4 = 0, runOf8 = 0, runOf16 = 0;
    std::uint64_t previousEscape = 0, previousOpened = 0, previousDigits = 0, previousTwoDigits = 0, previousSeparators = 0;
    unsigned char carry = 0;
    for (std::size_t at = from; at < to; at += 64) {
        const std::size_t length = std::min<std::size_t>(64, to - at);
        char padded[64];
        const char *block = bytes.data() + at;
        if (length < 64) {
            std::memset(padded, joinerEsc, sizeof(padded));
            std::memcpy(padded, block, length);
            block = padded;
        }
        JoinerBlockMasks masks = masksOf(block);
        if (length < 64)
            masks.escape &= (std::uint64_t(1) << length) - 1;
        const std::uint64_t afterEscape = masks.escape << 1 | previousEscape >> 63;
        const std::uint64_t opened = afterEscape & masks.open;
        const std::uint64_t starts = opened << 1 | previousOpened >> 63;
        // Adding each start to the parameter bytes after it carries past them to the final byte.
        unsigned long long carried = 0;
        carry = _addcarry_u64(carry, masks.parameter, starts, &carried);
        const std::uint64_t inside = masks.parameter & ~carried;
        // Where a run of parameters ends: its final byte, which must be one libvterm takes.
        const std::uint64_t badFinals = carried & ~masks.parameter & ~masks.final;
        const std::uint64_t digits = masks.parameter & ~masks.separator & inside;
        const std::uint64_t twoDigits = digits & (digits << 1 | previousDigits >> 63);
        const std::uint64_t fourDigits = twoDigits & (twoDigits << 2 | previousTwoDigits >> 62);
        const std::uint64_t fiveDigits = fourDigits & (digits << 4 | previousDigits >> 60);
        const std::uint64_t separators = masks.separator & inside;
        const std::uint64_t adjacent = separators & (separators << 1 | previousSeparators >> 63);
        // Parameters 29 bytes long or more: runs of two, four, eight, 16 and 29 bits, each
        // step taking the bits it needs from the block before.
        const std::uint64_t two = inside & (inside << 1 | runOf1 >> 63);
        const std::uint64_t four = two & (two << 2 | runOf2 >> 62);
        const std::uint64_t eight = four & (four << 4 | runOf4 >> 60);
        const std::uint64_t sixteen = eight & (eight << 8 | runOf8 >> 56);
        const std::uint64_t long29 = sixteen & (sixteen << 13 | runOf16 >> 51);
        runOf1 = inside;
        runOf2 = two;
        runOf4 = four;
        runOf8 = eight;
        runOf16 = sixteen;
        // One branch a block: colourful output passes all of them.
        if (((afterEscape & ~masks.open) | badFinals | fiveDigits | adjacent | long29) != 0)
            return false;
        previousEscape = masks.escape;
        previousOpened = opened;
        previousDigits = digits;
        previousTwoDigits = twoDigits;
        previousSeparators = separators;
    }
    return true;
}

bool allSequencesPlainSse2(std::string_view bytes, std::size_t from, std::size_t to)
{
    return allSequencesPlainWith<joinerBlockMasksSse2>(bytes, from, to);
}

[[gnu::target("avx2")]] bool allSequencesPlainAvx2(std::string_view bytes, std::size_t from, std::size_t to)
{
    return allSequencesPlainWith<joinerBlockMasksAvx2>(bytes, from, to);
}
#endif

bool allSequencesPlain(std::string_view bytes, std::size_t from, std::size_t to)
{
#if defined(__SSE2__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? allSequencesPlainAvx2(bytes, from, to) : allSequencesPlainSse2(bytes, from, to);
#else
    (void)bytes;
    (void)from;
    (void)to;
    return false;
#endif
}

// Where the scan may go on from: past every plain sequence up to the last ESC of `bytes`, or
// `from` itself when something before it needs a closer look.
std::size_t pastPlainSequences(std::string_view bytes, std::size_t from)
{
    static constexpr std::size_t worthIt = 256;
    if (bytes.size() - from < worthIt)
        return from;
    const void *last = memrchr(bytes.data() + from, joinerEsc, bytes.size() - from);
    if (!last)
        return from;
    const auto to = std::size_t(static_cast<const char *>(last) - bytes.data());
    return to - from >= worthIt && allSequencesPlain(bytes, from, to) ? to : from;
}

} // namespace

std::size_t TerminalStringJoiner::escapeFinal(std::string_view bytes, std::size_t from)
{
    // libvterm passes over bytes above 0x7f after an ESC, carries out controls there, and
    // collects intermediates (0x20-0x2f): "ESC # [ 5 b" is a CSI to it.
    while (from < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[from]);
        const bool passedOver = byte >= 0x80 || (byte <= 0x2f && byte != 0x1b && byte != 0x18 && byte != 0x1a);
        if (!passedOver)
            break;
        ++from;
    }
    return from;
}

void TerminalStringJoiner::reset()
{
    m_held.clear();
    m_inSequence = false;
    m_afterEscape = false;
    m_parameter = 0;
    m_dropping = false;
    m_droppingAfterEscape = false;
}

std::size_t TerminalStringJoiner::nextEscape(std::string_view bytes, std::size_t from) const
{
    if (!m_eightBitControls) {
#if defined(__SSE2__)
        // Colourful output has its next ESC a byte or two on: looked for here before memchr.
        if (bytes.size() - from >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes.data() + from));
            const auto found = std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(joinerEsc))));
            if (found != 0)
                return from + std::size_t(std::countr_zero(found));
            from += 16;
        }
#endif
        const void *found = std::memchr(bytes.data() + from, joinerEsc, bytes.size() - from);
        return found ? std::size_t(static_cast<const char *>(found) - bytes.data()) : std::string_view::npos;
    }
    for (std::size_t i = from; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == joinerEsc || byte == joinerC1Osc || byte == joinerC1Dcs)
            return i;
    }
    return std::string_view::npos;
}

std::size_t TerminalStringJoiner::stringEnd(std::string_view bytes, std::size_t from) const
{
    for (std::size_t i = from; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (endsStringAlone(byte, m_eightBitControls))
            return i + 1;
        if (byte != joinerEsc)
            continue;
        if (i + 1 == bytes.size())
            return std::string_view::npos;
        return bytes[i + 1] == '\\' ? i + 2 : i;
    }
    return std::string_view::npos;
}

void TerminalStringJoiner::feed(std::string_view bytes, const Deliver &deliver)
{
    if (m_dropping) {
        const std::size_t resume = skipDropped(bytes, deliver);
        if (resume == std::string_view::npos)
            return;
        bytes.remove_prefix(resume);
    }
    if (m_held.empty()) {
        scan(bytes, deliver);
        return;
    }
    if (m_heldIsString && m_held.back() != joinerEsc) {
        // Only the new bytes are searched for the end, so a long string costs its length once.
        const std::size_t end = stringEnd(bytes, 0);
        if (end == std::string_view::npos) {
            if (m_held.size() + bytes.size() > maxStringBytes) {
                m_held.clear();
                m_dropping = true;
                m_droppingAfterEscape = !bytes.empty() && bytes.back() == joinerEsc;
            } else {
                m_held.append(bytes);
            }
            return;
        }
        m_held.append(bytes.substr(0, end));
        m_work.swap(m_held);
        m_held.clear();
        deliver(m_work);
        m_work.clear();
        scan(bytes.substr(end), deliver);
        return;
    }
    // A lone ESC, or a string whose last byte was an ESC: scan them as one.
    m_work.swap(m_held);
    m_held.clear();
    m_work.append(bytes);
    scan(m_work, deliver);
    m_work.clear();
}

std::size_t TerminalStringJoiner::skipDropped(std::string_view bytes, const Deliver &deliver)
{
    std::size_t from = 0;
    if (m_droppingAfterEscape) {
        m_droppingAfterEscape = false;
        if (bytes.empty()) {
            m_droppingAfterEscape = true;
            return std::string_view::npos;
        }
        m_dropping = false;
        if (bytes[0] == '\\')
            return 1;
        // The ESC that abandoned the string belongs to what follows it.
        deliver(std::string_view(&joinerEsc, 1));
        return 0;
    }
    const std::size_t end = stringEnd(bytes, from);
    if (end == std::string_view::npos) {
        m_droppingAfterEscape = !bytes.empty() && bytes.back() == joinerEsc;
        return std::string_view::npos;
    }
    m_dropping = false;
    return end;
}

std::size_t TerminalStringJoiner::scanSequence(std::string_view bytes, std::size_t i, std::size_t &start, const Deliver &deliver)
{
    // Kept in locals while the bytes go by (this runs for every sequence of colourful output).
    int parameter = m_parameter;
    int index = m_parameterIndex;
    int first = m_firstParameter;
    bool plain = m_plainSequence;
    const auto keep = [&] {
        m_parameter = parameter;
        m_parameterIndex = index;
        m_firstParameter = first;
        m_plainSequence = plain;
    };
    for (; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= '0' && byte <= '9') {
            const int value = parameter * 10 + (byte - '0');
            if (value <= maxParameter && index < maxParameters) {
                parameter = value;
                continue;
            }
            if (i > start)
                deliver(bytes.substr(start, i - start));
            start = i + 1;
            continue;
        }
        if (index == 0)
            first = parameter;
        if (byte == ';' || byte == ':') {
            parameter = 0;
            if (++index >= maxParameters) {
                if (i > start)
                    deliver(bytes.substr(start, i - start));
                start = i + 1;
            }
            continue;
        }
        if (byte == joinerEsc) {
            m_inSequence = false;
            keep();
            return i;
        }
        if (byte == 'b' && plain && m_repeat) {
            m_inSequence = false;
            keep();
            if (i > start)
                deliver(bytes.substr(start, i - start));
            deliver(std::string_view("\x18", 1));
            start = i + 1;
            m_repeat(first);
            return i + 1;
        }
        if ((byte >= 0x40 && byte <= 0x7e) || byte == 0x18 || byte == 0x1a) {
            m_inSequence = false;
            keep();
            return i + 1;
        }
        // Controls inside a sequence are carried out, DEL and bytes above 0x7f passed over, and
        // the sequence goes on; only a leader or an intermediate makes it another command.
        if ((byte >= 0x20 && byte <= 0x2f) || (byte >= 0x3c && byte <= 0x3f))
            plain = false;
    }
    keep();
    return i;
}

std::size_t TerminalStringJoiner::continueEscape(std::string_view bytes, std::size_t &start, const Deliver &deliver)
{
    m_afterEscape = false;
    const std::size_t after = escapeFinal(bytes, 0);
    if (after == bytes.size()) {
        m_afterEscape = true;
        return after;
    }
    if (bytes[after] == '[') {
        m_inSequence = true;
        m_plainSequence = true;
        m_parameter = 0;
        m_parameterIndex = 0;
        m_firstParameter = 0;
        return scanSequence(bytes, after + 1, start, deliver);
    }
    // A string whose start went with the last piece: libvterm takes what it can of it.
    return bytes[after] == joinerEsc ? after : after + 1;
}

void TerminalStringJoiner::scan(std::string_view bytes, const Deliver &deliver)
{
    std::size_t start = 0;
    std::size_t i = 0;
    if (m_inSequence)
        i = scanSequence(bytes, 0, start, deliver);
    else if (m_afterEscape)
        i = continueEscape(bytes, start, deliver);
    if (!m_eightBitControls && !m_inSequence && !m_afterEscape)
        i = pastPlainSequences(bytes, i);
    while (i < bytes.size()) {
        const std::size_t escape = nextEscape(bytes, i);
        if (escape == std::string_view::npos)
            break;
        if (escape + 1 < bytes.size() && bytes[escape] == joinerEsc && bytes[escape + 1] == '[')
            if (const std::size_t end = plainSequenceEnd(bytes, escape + 2, maxParameters); end != std::string_view::npos) {
                i = end;
                continue;
            }
        std::size_t body;
        if (static_cast<unsigned char>(bytes[escape]) != static_cast<unsigned char>(joinerEsc)) {
            body = escape + 1;
        } else if (const std::size_t after = escapeFinal(bytes, escape + 1); after == bytes.size()) {
            // An ESC at the end may start a string or a sequence in the next piece.
            if (bytes.size() - escape > maxEscapePrefix) {
                // Too long to hold: it goes on, and the next piece starts where it left off.
                m_afterEscape = true;
                break;
            }
            if (escape > start)
                deliver(bytes.substr(start, escape - start));
            m_held.assign(bytes.substr(escape));
            m_heldIsString = false;
            return;
        } else if (bytes[after] == ']' || bytes[after] == 'P') {
            body = after + 1;
        } else if (bytes[after] == '[') {
            m_inSequence = true;
            m_plainSequence = true;
            m_parameter = 0;
            m_parameterIndex = 0;
            m_firstParameter = 0;
            i = scanSequence(bytes, after + 1, start, deliver);
            continue;
        } else {
            i = bytes[after] == joinerEsc ? after : after + 1;
            continue;
        }
        const std::size_t end = stringEnd(bytes, body);
        if (end != std::string_view::npos) {
            i = end;
            continue;
        }
        if (escape > start)
            deliver(bytes.substr(start, escape - start));
        const std::string_view unfinished = bytes.substr(escape);
        if (unfinished.size() > maxStringBytes) {
            m_dropping = true;
            m_droppingAfterEscape = unfinished.back() == joinerEsc;
        } else {
            m_held.assign(unfinished);
            m_heldIsString = true;
        }
        return;
    }
    if (start < bytes.size())
        deliver(bytes.substr(start));
}
