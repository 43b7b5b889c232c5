#include "Core/TextFiles/CharacterSetCodec.h"

#include "Platform/ParallelParts.h"
#include "Text/TextStorage.h"

#include <QStringDecoder>
#include <QtEndian>

#include <unicode/ucnv.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using CharacterSet = TextEncoding::CharacterSet;
using CharacterSetCodec::Encoded;

// A string of `units` uninitialised units with the capacity to spare that lets a text storage
// take it as its own memory: a file's text is decoded once, into the memory that will hold it
// for editing. Pages of the spare room that are never written cost nothing.
QString textWithRoom(qsizetype units)
{
    QString text;
    text.reserve(units + TextStorage::roomToGrow(units));
    text.resize(units);
    return text;
}

// --- ICU converters ---------------------------------------------------------------------------

struct ConverterCloser {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

const char *icuName(CharacterSet characterSet)
{
    switch (characterSet) {
    case CharacterSet::windows1252:
        return "windows-1252";
    case CharacterSet::macRoman:
        return "macintosh";
    case CharacterSet::windows1251:
        return "windows-1251";
    case CharacterSet::shiftJIS:
        return "Shift_JIS";
    case CharacterSet::eucJP:
        return "EUC-JP";
    default:
        return nullptr;
    }
}

// ICU's own stop callback lets a "default ignorable" character it has no mapping for (a
// zero-width space, a direction mark, a variation selector, …) pass as if written, so the
// character would vanish from the file. This one leaves ICU's error in place for every
// character without a mapping, which ends the conversion there; the other reasons (reset,
// close, clone) carry no error and need nothing.
void stopAtEveryUnmappedCharacter(const void *, UConverterFromUnicodeArgs *, const UChar *, int32_t, UChar32,
                                  UConverterCallbackReason, UErrorCode *)
{
}

// A converter that stops at the first byte or character it has no mapping for, instead of
// putting a substitute in its place: decoding must fail over to the next candidate, and saving
// must never lose a character silently. Opened per call, since converters are not thread-safe
// and opening one from ICU's shared tables is cheap.
Converter openStrictConverter(CharacterSet characterSet)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(icuName(characterSet), &status));
    if (U_FAILURE(status))
        return nullptr;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), stopAtEveryUnmappedCharacter, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

// Whether `text` encodes back to exactly `bytes`. A converter's tables may read some bytes as a
// character that it writes back otherwise (the second codes Shift_JIS and EUC-JP have for NEC's
// and IBM's extra characters): such a decode is as lossy as one with a substitute, since saving
// would change the file. Encodes a buffer at a time and compares it in place, so the check costs
// one pass and no second copy of the file.
bool encodesBackTo(QStringView text, QByteArrayView bytes, CharacterSet characterSet)
{
    Converter converter = openStrictConverter(characterSet);
    if (!converter)
        return false;
    constexpr qsizetype bufferSize = 64 * 1024;
    std::vector<char> buffer(bufferSize);
    const auto *source = reinterpret_cast<const UChar *>(text.utf16());
    const UChar *sourceEnd = source + text.size();
    qsizetype compared = 0;
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        char *target = buffer.data();
        ucnv_fromUnicode(converter.get(), &target, buffer.data() + bufferSize, &source, sourceEnd, nullptr, true,
                         &status);
        const qsizetype produced = target - buffer.data();
        if (produced > bytes.size() - compared
            || std::memcmp(buffer.data(), bytes.data() + compared, size_t(produced)) != 0)
            return false;
        compared += produced;
        if (status == U_BUFFER_OVERFLOW_ERROR)
            continue;
        return U_SUCCESS(status) && compared == bytes.size();
    }
}

// Whether each byte the set reads writes back as itself. Tried once for every byte value of a
// one-byte set: such a set reads each byte on its own, so this decides for any file.
bool everyByteEncodesBack(UConverter *converter)
{
    for (int value = 0; value < 256; ++value) {
        const char byte = char(value);
        UChar units[4];
        char back[8];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(converter, units, 4, &byte, 1, &status);
        if (U_FAILURE(status))
            continue;
        const int32_t written = ucnv_fromUChars(converter, back, sizeof back, units, length, &status);
        if (U_FAILURE(status) || written != 1 || back[0] != byte)
            return false;
    }
    return true;
}

// Whether the set is a one-byte set whose every byte writes back as itself, so that its text
// needs no second pass to prove it saves back whole: the common fallback for files that are not
// UTF-8 (Windows-1252) then reads as fast as ever. Worked out once for every set, on first use.
bool isFaithfulOneByteSet(CharacterSet characterSet)
{
    static const std::vector<CharacterSet> faithful = [] {
        std::vector<CharacterSet> sets;
        for (const TextEncoding &encoding : TextEncoding::all()) {
            if (!icuName(encoding.characterSet))
                continue;
            Converter converter = openStrictConverter(encoding.characterSet);
            if (converter && ucnv_getMaxCharSize(converter.get()) == 1 && everyByteEncodesBack(converter.get()))
                sets.push_back(encoding.characterSet);
        }
        return sets;
    }();
    return std::ranges::find(faithful, characterSet) != faithful.end();
}

std::optional<QString> decodeWithIcu(QByteArrayView bytes, CharacterSet characterSet)
{
    Converter converter = openStrictConverter(characterSet);
    if (!converter)
        return std::nullopt;
    // None of these sets makes more UTF-16 units than it reads bytes, save for a rare pair from
    // a three-byte sequence; the loop grows the buffer should one ever need more.
    QString text = textWithRoom(bytes.size() + 16);
    const char *source = bytes.data();
    const char *sourceEnd = source + bytes.size();
    qsizetype written = 0;
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        auto *begin = reinterpret_cast<UChar *>(text.data());
        UChar *target = begin + written;
        ucnv_toUnicode(converter.get(), &target, begin + text.size(), &source, sourceEnd, nullptr, true, &status);
        written = target - begin;
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            text.resize(text.size() * 2);
            continue;
        }
        if (U_FAILURE(status))
            return std::nullopt;
        break;
    }
    text.resize(written);
    if (!isFaithfulOneByteSet(characterSet) && !encodesBackTo(text, bytes, characterSet))
        return std::nullopt;
    return text;
}

Encoded encodeWithIcu(QStringView text, CharacterSet characterSet)
{
    Converter converter = openStrictConverter(characterSet);
    if (!converter)
        return std::unexpected(qsizetype(0));
    QByteArray bytes((text.size() + 16) * ucnv_getMaxCharSize(converter.get()), Qt::Uninitialized);
    const auto *begin = reinterpret_cast<const UChar *>(text.utf16());
    const UChar *source = begin;
    char *target = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter.get(), &target, bytes.data() + bytes.size(), &source, begin + text.size(), nullptr,
                     true, &status);
    if (U_FAILURE(status)) {
        // The stop callback has consumed the offending character; ICU keeps it aside.
        UChar invalid[8];
        int8_t invalidLength = sizeof invalid / sizeof *invalid;
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidUChars(converter.get(), invalid, &invalidLength, &ignored);
        if (U_FAILURE(ignored))
            invalidLength = 0;
        return std::unexpected(qMax(qsizetype(0), qsizetype(source - begin) - invalidLength));
    }
    bytes.resize(target - bytes.data());
    return bytes;
}

// --- Windows-1252 -----------------------------------------------------------------------------

// The published code page leaves five values unassigned. ICU's converter maps them to the C1
// controls of the same number and back, which would make every byte valid Windows-1252 and
// leave ISO Latin-1 unreachable. Refusing them both ways keeps decoding and encoding inverse:
// such a file reads as Latin-1 and saves back byte for byte.
constexpr bool isWindows1252Hole(unsigned value)
{
    return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

std::optional<QString> decodeWindows1252(QByteArrayView bytes)
{
    for (char byte : bytes) {
        if (isWindows1252Hole(static_cast<unsigned char>(byte)))
            return std::nullopt;
    }
    return decodeWithIcu(bytes, CharacterSet::windows1252);
}

Encoded encodeWindows1252(QStringView text)
{
    qsizetype hole = 0;
    while (hole < text.size() && !isWindows1252Hole(text[hole].unicode()))
        ++hole;
    Encoded bytes = encodeWithIcu(text.first(hole), CharacterSet::windows1252);
    if (!bytes || hole == text.size())
        return bytes;
    return std::unexpected(hole);
}

// --- Unicode and the one-byte sets Qt converts exactly -------------------------------------------

QStringDecoder strictUtf8Decoder()
{
    // Stateless: a sequence cut off at the end is an error rather than state kept for more
    // input. ConvertInitialBom: a U+FEFF at the start stays in the text.
    return QStringDecoder(QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
}

// The number of UTF-16 units that well-formed UTF-8 makes, or -1 when the bytes are not
// well-formed: the sequences of the Unicode standard only, so no overlong forms, surrogates,
// values past U+10FFFF or sequence cut off at the end. Sixteen ASCII bytes at a time.
qsizetype strictUtf8Units(const unsigned char *bytes, qsizetype size)
{
    qsizetype units = 0;
    qsizetype i = 0;
    while (i < size) {
        if (i + 16 <= size) {
            quint64 first;
            quint64 second;
            std::memcpy(&first, bytes + i, 8);
            std::memcpy(&second, bytes + i + 8, 8);
            if (((first | second) & 0x8080808080808080ULL) == 0) {
                i += 16;
                units += 16;
                continue;
            }
        }
        const unsigned lead = bytes[i];
        if (lead < 0x80) {
            i += 1;
            units += 1;
            continue;
        }
        // The lead byte fixes the length and narrows the range of the second byte.
        qsizetype length = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead < 0xE0) {
            length = 2;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : low;
            high = lead == 0xED ? 0x9F : high;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : low;
            high = lead == 0xF4 ? 0x8F : high;
        } else {
            return -1;
        }
        if (i + length > size || bytes[i + 1] < low || bytes[i + 1] > high)
            return -1;
        for (qsizetype k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return -1;
        }
        i += length;
        units += length == 4 ? 2 : 1;
    }
    return units;
}

// Large files are decoded in parts on several cores. At tens of megabytes the page faults of
// the new text cost as much as the conversion itself, and both spread well. A first pass checks
// each part and counts its UTF-16 units, so that the second can convert every part straight
// into its place in the one text.
std::optional<QString> decodeUtf8InParts(QByteArrayView bytes, int parts)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    // Each part starts at a character's first byte; more than three continuation bytes in a row
    // are not UTF-8 at all.
    std::vector<qsizetype> cuts(size_t(parts) + 1, size);
    cuts[0] = 0;
    for (int part = 1; part < parts; ++part) {
        qsizetype cut = std::max(cuts[size_t(part) - 1], size * part / parts);
        for (int skipped = 0; cut < size && (data[cut] & 0xC0) == 0x80; ++skipped, ++cut) {
            if (skipped == 3)
                return std::nullopt;
        }
        cuts[size_t(part)] = cut;
    }

    std::vector<qsizetype> offsets(size_t(parts) + 1, 0);
    ParallelParts::run(parts, [&](int part) {
        offsets[size_t(part) + 1]
            = strictUtf8Units(data + cuts[size_t(part)], cuts[size_t(part) + 1] - cuts[size_t(part)]);
    });
    for (int part = 0; part < parts; ++part) {
        if (offsets[size_t(part) + 1] < 0)
            return std::nullopt;
        offsets[size_t(part) + 1] += offsets[size_t(part)];
    }

    QString text = textWithRoom(offsets.back());
    QChar *units = text.data();
    std::atomic<bool> failed = false;
    ParallelParts::run(parts, [&](int part) {
        QStringDecoder decoder = strictUtf8Decoder();
        const qsizetype from = cuts[size_t(part)];
        const QChar *end = decoder.appendToBuffer(units + offsets[size_t(part)],
                                                  bytes.sliced(from, cuts[size_t(part) + 1] - from));
        if (decoder.hasError() || end != units + offsets[size_t(part) + 1])
            failed = true;
    });
    if (failed)
        return std::nullopt;
    return text;
}

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    const int parts = ParallelParts::count(bytes.size());
    if (parts >= 2)
        return decodeUtf8InParts(bytes, parts);
    // Well-formed UTF-8 never makes more UTF-16 units than it has bytes.
    QString text = textWithRoom(bytes.size());
    QStringDecoder decoder = strictUtf8Decoder();
    const QChar *end = decoder.appendToBuffer(text.data(), bytes);
    if (decoder.hasError())
        return std::nullopt;
    text.truncate(end - text.constData());
    return text;
}

// Unpaired surrogates are refused, as they are when saving, so that a file read as UTF-16 can
// always be written back.
std::optional<QString> decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QString text = textWithRoom(bytes.size() / 2);
    if (bigEndian)
        qFromBigEndian<quint16>(bytes.data(), text.size(), text.data());
    else
        qFromLittleEndian<quint16>(bytes.data(), text.size(), text.data());
    if (!QStringView(text).isValidUtf16())
        return std::nullopt;
    return text;
}

QString decodeLatin1(QByteArrayView bytes)
{
    QString text = textWithRoom(bytes.size());
    QStringDecoder(QStringDecoder::Latin1).appendToBuffer(text.data(), bytes);
    return text;
}

std::optional<QString> decodeAscii(QByteArrayView bytes)
{
    for (char byte : bytes) {
        if (static_cast<unsigned char>(byte) > 0x7F)
            return std::nullopt;
    }
    return decodeLatin1(bytes);
}

// The offset of the first unit that is half of a surrogate pair standing alone, or -1.
qsizetype firstUnpairedSurrogate(QStringView text)
{
    if (text.isValidUtf16())
        return -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            return i;
    }
    return -1;
}

Encoded encodeUtf16(QStringView text, bool bigEndian)
{
    if (qsizetype bad = firstUnpairedSurrogate(text); bad >= 0)
        return std::unexpected(bad);
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    if (bigEndian)
        qToBigEndian<quint16>(text.utf16(), text.size(), bytes.data());
    else
        qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

Encoded encodeOneByte(QStringView text, char16_t highest)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() > highest)
            return std::unexpected(i);
    }
    return text.toLatin1();
}

} // namespace

namespace CharacterSetCodec {

std::optional<QString> decode(QByteArrayView bytes, CharacterSet characterSet)
{
    switch (characterSet) {
    case CharacterSet::utf8:
        return decodeUtf8(bytes);
    case CharacterSet::utf16LittleEndian:
        return decodeUtf16(bytes, false);
    case CharacterSet::utf16BigEndian:
        return decodeUtf16(bytes, true);
    case CharacterSet::isoLatin1:
        return decodeLatin1(bytes);
    case CharacterSet::ascii:
        return decodeAscii(bytes);
    case CharacterSet::windows1252:
        return decodeWindows1252(bytes);
    case CharacterSet::macRoman:
    case CharacterSet::windows1251:
    case CharacterSet::shiftJIS:
    case CharacterSet::eucJP:
        return decodeWithIcu(bytes, characterSet);
    }
    Q_UNREACHABLE();
    return std::nullopt;
}

Encoded encode(QStringView text, CharacterSet characterSet)
{
    switch (characterSet) {
    case CharacterSet::utf8:
        if (qsizetype bad = firstUnpairedSurrogate(text); bad >= 0)
            return std::unexpected(bad);
        return text.toUtf8();
    case CharacterSet::utf16LittleEndian:
        return encodeUtf16(text, false);
    case CharacterSet::utf16BigEndian:
        return encodeUtf16(text, true);
    case CharacterSet::isoLatin1:
        return encodeOneByte(text, 0xFF);
    case CharacterSet::ascii:
        return encodeOneByte(text, 0x7F);
    case CharacterSet::windows1252:
        return encodeWindows1252(text);
    case CharacterSet::macRoman:
    case CharacterSet::windows1251:
    case CharacterSet::shiftJIS:
    case CharacterSet::eucJP:
        return encodeWithIcu(text, characterSet);
    }
    Q_UNREACHABLE();
    return std::unexpected(qsizetype(0));
}

} // namespace CharacterSetCodec
