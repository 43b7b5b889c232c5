/*
 * Holds the fixed table of encodings that the rest of the type draws on. The named accessors pick
 * a row by position, while encoding() searches the rows by id. bom() and qHash() work on the
 * fields of any value, whether or not it came from the table.
 */
#include "Core/TextFiles/TextEncoding.h"

namespace {
using CharacterSet = TextEncoding::CharacterSet;

// Positions of the rows in all(), so both must keep the same order: windows1252Index is 5 and must
// meet the sixth row. Reordering only one side would make an accessor return another encoding
// without any error.
enum Index {
    utf8Index,
    utf8BOMIndex,
    utf16LEIndex,
    utf16BEIndex,
    latin1Index,
    windows1252Index,
    macRomanIndex,
    windows1251Index,
    shiftJISIndex,
    eucJPIndex,
    asciiIndex,
};
} // namespace

const std::array<TextEncoding, 11> &TextEncoding::all()
{
    // Each row gives id, name, characterSet and usesBOM, in the order the struct declares them.
    static const std::array<TextEncoding, 11> table{{
        {QStringLiteral("utf8"), QStringLiteral("UTF-8"), CharacterSet::utf8, false},
        {QStringLiteral("utf8bom"), QStringLiteral("UTF-8 with BOM"), CharacterSet::utf8, true},
        {QStringLiteral("utf16le"), QStringLiteral("UTF-16 LE BOM"), CharacterSet::utf16LittleEndian, true},
        {QStringLiteral("utf16be"), QStringLiteral("UTF-16 BE BOM"), CharacterSet::utf16BigEndian, true},
        {QStringLiteral("latin1"), QStringLiteral("ISO 8859-1 (Latin-1)"), CharacterSet::isoLatin1, false},
        {QStringLiteral("cp1252"), QStringLiteral("Windows-1252"), CharacterSet::windows1252, false},
        {QStringLiteral("macroman"), QStringLiteral("Mac OS Roman"), CharacterSet::macRoman, false},
        {QStringLiteral("cp1251"), QStringLiteral("Cyrillic (Windows-1251)"), CharacterSet::windows1251, false},
        {QStringLiteral("shiftjis"), QStringLiteral("Japanese (Shift-JIS)"), CharacterSet::shiftJIS, false},
        {QStringLiteral("eucjp"), QStringLiteral("Japanese (EUC-JP)"), CharacterSet::eucJP, false},
        {QStringLiteral("ascii"), QStringLiteral("US-ASCII"), CharacterSet::ascii, false},
    }};
    return table;
}

// These return references into the static table, not copies.
const TextEncoding &TextEncoding::utf8() { return all()[utf8Index]; }
const TextEncoding &TextEncoding::utf8BOM() { return all()[utf8BOMIndex]; }
const TextEncoding &TextEncoding::utf16LE() { return all()[utf16LEIndex]; }
const TextEncoding &TextEncoding::utf16BE() { return all()[utf16BEIndex]; }
const TextEncoding &TextEncoding::latin1() { return all()[latin1Index]; }
const TextEncoding &TextEncoding::windows1252() { return all()[windows1252Index]; }
const TextEncoding &TextEncoding::macRoman() { return all()[macRomanIndex]; }
const TextEncoding &TextEncoding::windows1251() { return all()[windows1251Index]; }
const TextEncoding &TextEncoding::shiftJIS() { return all()[shiftJISIndex]; }
const TextEncoding &TextEncoding::eucJP() { return all()[eucJPIndex]; }
const TextEncoding &TextEncoding::ascii() { return all()[asciiIndex]; }

std::optional<QByteArray> TextEncoding::bom() const
{
    // The flag decides first, because both UTF-8 rows share one character set and differ here only
    // by it.
    if (!usesBOM)
        return std::nullopt;
    switch (characterSet) {
    case CharacterSet::utf8:
        return QByteArray("\xEF\xBB\xBF", 3);
    case CharacterSet::utf16LittleEndian:
        return QByteArray("\xFF\xFE", 2);
    case CharacterSet::utf16BigEndian:
        return QByteArray("\xFE\xFF", 2);
    // No row of the table gets here: those with usesBOM set are UTF-8 or UTF-16.
    default:
        return std::nullopt;
    }
}

std::optional<TextEncoding> TextEncoding::encoding(QStringView id)
{
    for (const TextEncoding &candidate : all()) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

size_t qHash(const TextEncoding &encoding, size_t seed) noexcept
{
    // Hashes the same four fields that equality compares, so equal values always hash alike.
    return qHashMulti(seed, encoding.id, encoding.name, int(encoding.characterSet), encoding.usesBOM);
}
