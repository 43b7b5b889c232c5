#pragma once

#include "Core/Languages/LanguageDefinition.h"
#include "Core/Languages/TokenKind.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The tokenizer's tables for one language: the word sets in the language's case rule, the
// string delimiters, the triple-quote and preprocessor flags and two cheap filters that spare
// most identifiers a lookup. Immutable once built and shared (through the registry's cache)
// by every tokenizer of the language, on any thread.
class LanguageLexicon {
public:
    // A set of UTF-16 units answered with one bit test: the tokenizer asks for every unit.
    class UnitSet {
    public:
        void insert(char16_t unit) { m_bits[unit >> 6] |= std::uint64_t(1) << (unit & 63); }
        bool contains(char16_t unit) const { return (m_bits[unit >> 6] >> (unit & 63)) & 1; }
        qsizetype count() const;
        bool isEmpty() const { return count() == 0; }
        friend bool operator==(const UnitSet &, const UnitSet &) = default;

    private:
        std::array<std::uint64_t, 1024> m_bits{};
    };

    // Built by the registry's cache (`LanguageRegistry::lexicon`); tests and tools may build
    // their own from a definition.
    explicit LanguageLexicon(const LanguageDefinition &definition);

    const LanguageDefinition &definition() const { return m_definition; }
    const QSet<QString> &keywords1() const { return m_keywords1; }
    const QSet<QString> &keywords2() const { return m_keywords2; }
    const QSet<QString> &types() const { return m_types; }
    bool caseSensitive() const { return m_caseSensitive; }
    const QSet<char32_t> &stringDelimiters() const { return m_stringDelimiters; }
    const UnitSet &stringDelimiterUnits() const { return m_stringDelimiterUnits; }
    const UnitSet &keywordFirstUnits() const { return m_keywordFirstUnits; }
    // Counted in UTF-16 units, the unit the tokenizer measures words in, so that a keyword
    // with a combining mark or an astral character still passes the tokenizer's length filter.
    qint64 maxKeywordLength() const { return m_maxKeywordLength; }
    bool usesTripleQuotes() const { return m_usesTripleQuotes; }
    bool usesPreprocessor() const { return m_usesPreprocessor; }

    // `keyword`, `type` or `keyword2` (in that order of precedence) for a word of the three
    // sets, lower-cased first when the language ignores case; none otherwise. Allocates only
    // for a case-insensitive word that is not plain ASCII.
    std::optional<TokenKind> classify(QStringView word) const;

    // The language identifiers whose properties the program fixes itself.
    static const QStringList &caseInsensitiveIDs();
    static const QStringList &singleQuoteIDs();
    static const QStringList &backtickIDs();
    static const QStringList &tripleQuoteIDs();
    static const QStringList &preprocessorIDs();

private:
    // One word of the three sets in an open-addressed table over a pool of units, so that a
    // word can be looked up from a view of the line without building a string.
    struct WordSlot {
        std::uint32_t hash = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        TokenKind kind = TokenKind::plain;
        bool used = false;
    };

    void buildWordTable();
    void insertWord(const QString &word, TokenKind kind);
    std::optional<TokenKind> findWord(QStringView word) const;

    LanguageDefinition m_definition;
    QSet<QString> m_keywords1;
    QSet<QString> m_keywords2;
    QSet<QString> m_types;
    bool m_caseSensitive = true;
    QSet<char32_t> m_stringDelimiters;
    UnitSet m_stringDelimiterUnits;
    UnitSet m_keywordFirstUnits;
    qint64 m_maxKeywordLength = 0;
    bool m_usesTripleQuotes = false;
    bool m_usesPreprocessor = false;

    std::vector<WordSlot> m_slots;
    std::uint32_t m_slotMask = 0;
    QString m_wordPool;
};
