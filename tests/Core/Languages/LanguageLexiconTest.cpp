/*
 * Checks how a lexicon, built from one language definition, sorts words into token kinds and which
 * quoting and preprocessor rules it reports. The tests make small definitions in memory, so each
 * result follows from the word lists, the identifier and the lexer given in the test itself. Kinds
 * are compared by name, which lets a table state "none" for a word that isn't listed.
 */
#include "Core/Languages/LanguageLexicon.h"

#include <gtest/gtest.h>

namespace {

LanguageDefinition definition(const QString &id, LexerKind lexer, const QStringList &keywords1 = {},
                              const QStringList &keywords2 = {}, const QStringList &types = {})
{
    LanguageDefinition result;
    result.id = id;
    result.name = id;
    result.lexer = lexer;
    result.keywords1 = keywords1;
    result.keywords2 = keywords2;
    result.types = types;
    return result;
}

// Turns an absent kind into a word of its own, so that failures print readable text.
QString kindName(std::optional<TokenKind> kind)
{
    return kind ? QString(TokenKinds::name(*kind)) : QStringLiteral("none");
}

TEST(LanguageLexiconTest, ClassifiesWordsInTheLanguagesCaseRule)
{
    const LanguageLexicon sql(definition(QStringLiteral("sql"), LexerKind::generic, {QStringLiteral("SELECT")}));
    // Two words stand in more than one list to fix the precedence: the first keyword list wins
    // over types ("both" is a keyword), and types win over the second list ("typeAndKeyword2" is a
    // type).
    const LanguageLexicon c(definition(QStringLiteral("c"), LexerKind::cLike, {QStringLiteral("if"), QStringLiteral("both")},
                                       {QStringLiteral("typeAndKeyword2"), QStringLiteral("NULL")},
                                       {QStringLiteral("int"), QStringLiteral("both"), QStringLiteral("typeAndKeyword2")}));
    const struct {
        const LanguageLexicon *lexicon;
        const char16_t *word;
        const char *kind;
    } cases[] = {
        {&sql, u"select", "keyword"},
        {&sql, u"Select", "keyword"},
        {&sql, u"SELECT", "keyword"},
        {&sql, u"selec", "none"},
        {&c, u"if", "keyword"},
        {&c, u"If", "none"},
        {&c, u"both", "keyword"},
        {&c, u"typeAndKeyword2", "type"},
        {&c, u"NULL", "keyword2"},
        {&c, u"int", "type"},
        {&c, u"float", "none"},
        {&c, u"", "none"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(QString::fromUtf16(row.word).toStdString());
        EXPECT_EQ(kindName(row.lexicon->classify(row.word)).toStdString(), row.kind);
    }
    // The set of first units must cover both cases, or a quick check on it would turn "select"
    // away before the lookup. The one keyword therefore gives two entries.
    EXPECT_TRUE(sql.keywordFirstUnits().contains(u's'));
    EXPECT_TRUE(sql.keywordFirstUnits().contains(u'S'));
    EXPECT_EQ(sql.keywordFirstUnits().count(), 2);
    EXPECT_FALSE(sql.caseSensitive());
    // The list was given "SELECT" but holds the folded form, which is what a lookup must use.
    EXPECT_TRUE(sql.keywords1().contains(QStringLiteral("select")));
}

TEST(LanguageLexiconTest, DelimitersAndFlagsFollowTheIdentifierAndLexer)
{
    // Rows with the identifier "unlisted" show what the lexer gives by itself: markup leaves out
    // the single quote. The others show what the identifier adds, such as the backtick for php or
    // triple quotes for python, which has the same lexer as the unlisted script row.
    const struct {
        const char *id;
        LexerKind lexer;
        const char32_t *delimiters;
        bool tripleQuotes;
        bool preprocessor;
    } cases[] = {
        {"unlisted", LexerKind::markup, U"\"", false, false},
        {"unlisted", LexerKind::cLike, U"\"'", false, false},
        {"unlisted", LexerKind::script, U"\"'", false, false},
        {"php", LexerKind::script, U"\"'`", false, true},
        {"swift", LexerKind::script, U"\"'", true, true},
        {"markdown", LexerKind::markdown, U"\"`", false, false},
        {"yaml", LexerKind::generic, U"\"'", false, false},
        {"python", LexerKind::script, U"\"'", true, false},
        {"c", LexerKind::cLike, U"\"'", false, true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.id);
        const LanguageLexicon lexicon(definition(QString::fromLatin1(row.id), row.lexer));
        QSet<char32_t> expected;
        LanguageLexicon::UnitSet expectedUnits;
        // Ends at the string's terminating zero. The delimiters here are ASCII, so narrowing to
        // one UTF-16 unit loses nothing.
        for (const char32_t *delimiter = row.delimiters; *delimiter; ++delimiter) {
            expected.insert(*delimiter);
            expectedUnits.insert(char16_t(*delimiter));
        }
        EXPECT_EQ(lexicon.stringDelimiters(), expected);
        EXPECT_TRUE(lexicon.stringDelimiterUnits() == expectedUnits);
        EXPECT_EQ(lexicon.usesTripleQuotes(), row.tripleQuotes);
        EXPECT_EQ(lexicon.usesPreprocessor(), row.preprocessor);
        // This includes yaml with the generic lexer, so ignoring case in sql comes from its
        // identifier and not from that lexer.
        EXPECT_TRUE(lexicon.caseSensitive());
    }
}

// The length filter and the tokenizer both count UTF-16 units, so words whose characters
// take more than one unit are still found.
TEST(LanguageLexiconTest, LengthsCountUtf16Units)
{
    const QString combining = QStringLiteral("cafe\u0301");       // 5 units, 4 characters
    const QString astralFirst = QString::fromUcs4(U"\U0001D465y"); // 3 units, 2 characters
    const LanguageLexicon lexicon(
        definition(QStringLiteral("x"), LexerKind::script, {combining}, {astralFirst}));
    // The longest word sets the limit: 5 against 3. Counting characters would give 4 and shut the
    // first word out.
    EXPECT_EQ(lexicon.maxKeywordLength(), 5);
    EXPECT_EQ(kindName(lexicon.classify(combining)), u"keyword");
    EXPECT_EQ(kindName(lexicon.classify(astralFirst)), u"keyword2");
    // The first unit of this word is half of a surrogate pair, and that half is what the set must
    // hold.
    EXPECT_TRUE(lexicon.keywordFirstUnits().contains(astralFirst.front().unicode()));

    const LanguageLexicon empty(definition(QStringLiteral("x"), LexerKind::script));
    EXPECT_EQ(empty.maxKeywordLength(), 0);
    EXPECT_TRUE(empty.keywordFirstUnits().isEmpty());
}

TEST(LanguageLexiconTest, CaseInsensitiveLanguagesFoldBeyondAscii)
{
    // The keyword is in capitals and the words below differ from it in case, including the
    // accented letter, so folding only A to Z would miss "écrire".
    const LanguageLexicon lexicon(definition(QStringLiteral("pascal"), LexerKind::generic, {QStringLiteral("ÉCRIRE")}));
    EXPECT_EQ(kindName(lexicon.classify(u"écrire")), u"keyword");
    EXPECT_EQ(kindName(lexicon.classify(u"Écrire")), u"keyword");
}

} // namespace
