#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// One of the eleven encodings a text file can be read and written in. Two values are equal
// only when all four fields are. A default value is `utf8()`.
struct TextEncoding {
    // The character set that converts between text and bytes. The two UTF-16 sets carry no
    // byte-order mark of their own; the mark comes only from `bom()`.
    enum class CharacterSet {
        utf8,
        utf16LittleEndian,
        utf16BigEndian,
        isoLatin1,
        windows1252,
        macRoman,
        windows1251,
        shiftJIS,
        eucJP,
        ascii,
    };

    // Stable identifier: saved sessions store it to look the encoding up again.
    QString id = QStringLiteral("utf8");
    // Shown in the encoding menus and the status bar.
    QString name = QStringLiteral("UTF-8");
    CharacterSet characterSet = CharacterSet::utf8;
    // Whether a save writes a byte-order mark before the text.
    bool usesBOM = false;

    // The mark a save puts before the text, when the encoding has one.
    std::optional<QByteArray> bom() const;

    static const TextEncoding &utf8();
    static const TextEncoding &utf8BOM();
    static const TextEncoding &utf16LE();
    static const TextEncoding &utf16BE();
    static const TextEncoding &latin1();
    static const TextEncoding &windows1252();
    static const TextEncoding &macRoman();
    static const TextEncoding &windows1251();
    static const TextEncoding &shiftJIS();
    static const TextEncoding &eucJP();
    static const TextEncoding &ascii();

    // The eleven choices in the order of every encoding menu. Built once, on first use, and
    // never changed, so any thread may read it.
    static const std::array<TextEncoding, 11> &all();

    // The entry of `all()` whose `id` is exactly `id` (case-sensitive), or none.
    static std::optional<TextEncoding> encoding(QStringView id);

    friend bool operator==(const TextEncoding &, const TextEncoding &) = default;
};

size_t qHash(const TextEncoding &encoding, size_t seed = 0) noexcept;
