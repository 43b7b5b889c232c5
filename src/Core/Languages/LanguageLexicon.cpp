/*
 * Prepares a language's words and delimiters once so that words can be classified quickly. The
 * constructor settles the case rule first, since the word sets depend on it, then derives the
 * first-unit filter and the greatest word length from those sets and finally builds a hash table.
 * classify() folds a word when the language ignores case and then searches that table. Insertion
 * and search must use the same hash and the same probe order, or stored words would not be found.
 */
#include "Core/Languages/LanguageLexicon.h"

#include <bit>

namespace {

QStringList idList(std::initializer_list<const char *> ids)
{
    QStringList list;
    list.reserve(qsizetype(ids.size()));
    for (const char *id : ids)
        list.append(QString::fromLatin1(id));
    return list;
}

// Words that differ only in case merge in a case-insensitive language: "End" and "END" leave one
// "end".
QSet<QString> normalised(const QStringList &words, bool caseSensitive)
{
    QSet<QString> set;
    set.reserve(words.size());
    for (const QString &word : words)
        set.insert(caseSensitive ? word : word.toLower());
    return set;
}

// Works on UTF-16 units and lets the 32-bit product wrap, which is defined for unsigned types. The
// result depends on case, so words must be folded before they get here.
std::uint32_t hashUnits(QStringView word)
{
    std::uint32_t hash = 2166136261u;
    for (const QChar unit : word)
        hash = (hash ^ unit.unicode()) * 16777619u;
    return hash;
}

constexpr qsizetype asciiFoldLimit = 64;

} // namespace

qsizetype LanguageLexicon::UnitSet::count() const
{
    // Goes over all 1024 blocks, so isEmpty() costs as much as count().
    qsizetype total = 0;
    for (const std::uint64_t word : m_bits)
        total += std::popcount(word);
    return total;
}

const QStringList &LanguageLexicon::caseInsensitiveIDs()
{
    static const QStringList ids = idList({
        "vb", "sql", "mssql", "pascal", "basic", "freebasic", "purebasic", "blitzbasic",
        "batch", "ini", "props", "registry", "fortran", "fortran77", "ada", "cobol", "autoit",
        "inno", "nsis", "asp", "html", "kix", "gui4cli", "hollywood", "rc", "sas", "smalltalk",
        "spice", "visualprolog", "matlab",
    });
    return ids;
}

const QStringList &LanguageLexicon::singleQuoteIDs()
{
    static const QStringList ids = idList({
        "python", "ruby", "perl", "bash", "php", "javascript.js", "typescript", "r", "lua",
        "raku", "tcl", "coffeescript", "gdscript", "nim", "yaml", "swift", "go", "rust", "kotlin",
        "groovy", "makefile", "powershell", "sql", "mssql",
    });
    return ids;
}

const QStringList &LanguageLexicon::backtickIDs()
{
    static const QStringList ids = idList({
        "javascript.js", "typescript", "go", "kotlin", "groovy", "bash", "makefile", "php",
        "ruby", "powershell", "markdown",
    });
    return ids;
}

const QStringList &LanguageLexicon::tripleQuoteIDs()
{
    static const QStringList ids = idList({"python", "gdscript", "swift", "kotlin", "scala", "raku"});
    return ids;
}

const QStringList &LanguageLexicon::preprocessorIDs()
{
    static const QStringList ids = idList({"c", "cpp", "cs", "objc", "rc", "d", "php", "swift"});
    return ids;
}

LanguageLexicon::LanguageLexicon(const LanguageDefinition &definition)
    : m_definition(definition)
{
    const QString &id = definition.id;
    m_caseSensitive = !caseInsensitiveIDs().contains(id);
    m_keywords1 = normalised(definition.keywords1, m_caseSensitive);
    m_keywords2 = normalised(definition.keywords2, m_caseSensitive);
    m_types = normalised(definition.types, m_caseSensitive);

    m_stringDelimiters.insert(U'"');
    // Single quotes come from the id list or from the lexer kind, so a cLike language gets them
    // without being listed. Double quotes apply to every language.
    if (singleQuoteIDs().contains(id) || definition.lexer == LexerKind::cLike
        || definition.lexer == LexerKind::script) {
        m_stringDelimiters.insert(U'\'');
    }
    if (backtickIDs().contains(id))
        m_stringDelimiters.insert(U'`');
    for (const char32_t delimiter : std::as_const(m_stringDelimiters)) {
        if (delimiter <= 0xFFFF)
            m_stringDelimiterUnits.insert(char16_t(delimiter));
    }

    m_usesTripleQuotes = tripleQuoteIDs().contains(id);
    m_usesPreprocessor = preprocessorIDs().contains(id);

    for (const QSet<QString> *set : {&m_keywords1, &m_keywords2, &m_types}) {
        for (const QString &word : *set) {
            m_maxKeywordLength = std::max<qint64>(m_maxKeywordLength, word.size());
            if (word.isEmpty())
                continue;
            // The tokenizer tests the word's first UTF-16 unit, so a word that starts outside
            // the Basic Multilingual Plane is filed under its leading surrogate.
            const char16_t first = word.front().unicode();
            m_keywordFirstUnits.insert(first);
            // The stored words are lower-case here but the source text may not be, so "select"
            // files both 's' and 'S'.
            if (!m_caseSensitive) {
                if (first >= u'a' && first <= u'z')
                    m_keywordFirstUnits.insert(char16_t(first - 32));
                else if (first >= u'A' && first <= u'Z')
                    m_keywordFirstUnits.insert(char16_t(first + 32));
            }
        }
    }
    buildWordTable();
}

void LanguageLexicon::buildWordTable()
{
    const qsizetype wordCount = m_keywords1.size() + m_keywords2.size() + m_types.size();
    if (wordCount == 0)
        return;
    // At least twice as many slots as words keeps free slots in the table, which the endless probe
    // loops need in order to stop. A power of two lets a mask replace the modulo: 5 words ask for
    // 10 slots and get 16, with mask 15.
    const auto capacity = std::bit_ceil(std::uint32_t(std::max<qsizetype>(8, wordCount * 2)));
    m_slots.assign(capacity, WordSlot{});
    m_slotMask = capacity - 1;
    // Later insertions overwrite earlier ones, which gives keywords1 precedence over types and
    // types over keywords2.
    for (const QString &word : std::as_const(m_keywords2))
        insertWord(word, TokenKind::keyword2);
    for (const QString &word : std::as_const(m_types))
        insertWord(word, TokenKind::type);
    for (const QString &word : std::as_const(m_keywords1))
        insertWord(word, TokenKind::keyword);
}

void LanguageLexicon::insertWord(const QString &word, TokenKind kind)
{
    const std::uint32_t hash = hashUnits(word);
    // A taken slot sends the search on to the next one, wrapping at the end. A repeated word only
    // has its kind replaced. Slots hold offsets, not pointers, because the pool may move as it
    // grows; "if" and then "else" gives the second word offset 2 and length 4.
    for (std::uint32_t index = hash & m_slotMask;; index = (index + 1) & m_slotMask) {
        WordSlot &slot = m_slots[index];
        if (!slot.used) {
            slot = {hash, std::uint32_t(m_wordPool.size()), std::uint32_t(word.size()), kind, true};
            m_wordPool.append(word);
            return;
        }
        if (slot.hash == hash && QStringView(m_wordPool).sliced(slot.offset, slot.length) == word) {
            slot.kind = kind;
            return;
        }
    }
}

std::optional<TokenKind> LanguageLexicon::findWord(QStringView word) const
{
    // Without words there are no slots, and index 0 would be out of range.
    if (m_slots.empty())
        return std::nullopt;
    const std::uint32_t hash = hashUnits(word);
    const QStringView pool(m_wordPool);
    for (std::uint32_t index = hash & m_slotMask;; index = (index + 1) & m_slotMask) {
        const WordSlot &slot = m_slots[index];
        // Words are never removed from the table, so the first free slot proves the word absent.
        if (!slot.used)
            return std::nullopt;
        if (slot.hash == hash && slot.length == std::uint32_t(word.size())
            && pool.sliced(slot.offset, slot.length) == word) {
            return slot.kind;
        }
    }
}

std::optional<TokenKind> LanguageLexicon::classify(QStringView word) const
{
    if (m_caseSensitive)
        return findWord(word);
    // Up to 64 units are folded in a stack buffer, so "SELECT" is looked up as "select" without
    // building a string. A longer word, or one with a unit outside ASCII, takes the toLower() path
    // below.
    if (word.size() <= asciiFoldLimit) {
        char16_t folded[asciiFoldLimit];
        bool ascii = true;
        for (qsizetype i = 0; i < word.size(); ++i) {
            const char16_t unit = word[i].unicode();
            if (unit >= 0x80) {
                ascii = false;
                break;
            }
            folded[i] = (unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit;
        }
        if (ascii)
            return findWord(QStringView(folded, word.size()));
    }
    // This is the same toLower() that normalised() applied to the stored words, so both sides
    // agree.
    return findWord(word.toString().toLower());
}
