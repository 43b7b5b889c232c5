/*
 * Drives Tokenizer over short texts for C-like, script and plain-text languages and compares the
 * result with expected strings. The table tests pass rows to expectScans, which feeds the end
 * state of one line into the next and renders tokens and states through TokenDump. Where a table
 * does not fit, a test calls scan or tokenize itself: with word classification off, with a
 * document offset and a callback, or with characters that take several UTF-16 units. The last test
 * checks the numbering of the line states, on which TokenDump's table of state names also depends.
 */
#include "Highlight/Tokenizer.h"

#include "Highlight/TokenDump.h"

#include <gtest/gtest.h>

namespace {

using TokenDump::expectScans;

// The word lists are the same for each language built here, so two tokenizers from this function
// differ just in id, lexer and comment markers. A word outside the lists, such as "x", yields no
// token unless a parenthesis follows it and makes it a function.
Tokenizer tokenizerFor(const char *id, LexerKind lexer, const char *lineComment, const char *blockOpen = "",
                       const char *blockClose = "")
{
    LanguageDefinition definition;
    definition.id = QString::fromLatin1(id);
    definition.name = definition.id;
    definition.lexer = lexer;
    definition.commentLine = QString::fromLatin1(lineComment);
    definition.commentStart = QString::fromLatin1(blockOpen);
    definition.commentEnd = QString::fromLatin1(blockClose);
    definition.keywords1 = {QStringLiteral("if"), QStringLiteral("return"), QStringLiteral("def")};
    definition.keywords2 = {QStringLiteral("NULL"), QStringLiteral("None")};
    definition.types = {QStringLiteral("int"), QStringLiteral("char")};
    return Tokenizer(std::make_shared<const LanguageLexicon>(definition));
}

TEST(TokenizerTest, ScansCLikeCode)
{
    expectScans(tokenizerFor("c", LexerKind::cLike, "//", "/*", "*/"), {
        {"int x = 0x1Fu;", "type«int» op«=» number«0x1Fu» op«;»", "normal"},
        {"1.5e-3f 1_000 .5 1.2.3 1u8 1e5.3",
         "number«1.5e-3f» number«1_000» number«.5» number«1.2.3» number«1u» number«8» number«1e5» number«.3»", "normal"},
        {"if (a) return f (b), NULL;",
         "keyword«if» op«(» op«)» keyword«return» function«f» op«(» op«)» op«,» keyword2«NULL» op«;»", "normal"},
        {"return_value_that_is_long(1)", "function«return_value_that_is_long» op«(» number«1» op«)»", "normal"},
        {"'a' \"s\\\"q\" \"open", "character«'a'» string«\"s\\\"q\"» string«\"open»", "normal"},
        {"\"ends in a backslash\\\nx", "string«\"ends in a backslash\\» | ", "normal normal"},
        {"/* c */ #include <x>", "comment«/* c */» preprocessor«#include» op«<» op«>»", "normal"},
        {"x #y", "", "normal"},
        {"a == b // note", "op«=» op«=» comment«// note»", "normal"},
        {"/*/", "comment«/*/»", "blockComment"},
        {"a /* b\n\nc */ if", "comment«/* b» | comment«» | comment«c */» keyword«if»",
         "blockComment blockComment normal"},
        {"x", "", "normal", LineState::markupTag},
    });
}

TEST(TokenizerTest, ScansScriptCode)
{
    // An empty line inside a triple-quoted string still yields an empty string token and keeps the
    // state, as the second line of "''' a\n" shows. Six quotes in a row open and close on one
    // line, so the state is back to normal before None.
    expectScans(tokenizerFor("python", LexerKind::script, "#"), {
        {"def f(x): return 'a' # done", "keyword«def» function«f» op«(» op«)» op«:» keyword«return» string«'a'» comment«# done»",
         "normal"},
        {"s = \"\"\"doc\nmore\nend\"\"\" + 1", "op«=» string«\"\"\"doc» | string«more» | string«end\"\"\"» op«+» number«1»",
         "tripleDouble tripleDouble normal"},
        {"''' a\n", "string«''' a» | string«»", "tripleSingle tripleSingle"},
        {"\"\"\"\"\"\" None", "string«\"\"\"\"\"\"» keyword2«None»", "normal"},
    });
    // Without a line-comment marker a script language still comments with "#".
    expectScans(tokenizerFor("hashy", LexerKind::script, ""), {
        {"a # b", "comment«# b»", "normal"},
        {"'x'", "string«'x'»", "normal"},
    });
    // A line-comment marker that begins the block opener always wins.
    expectScans(tokenizerFor("lua", LexerKind::script, "--", "--[[", "]]"), {
        {"--[[ x", "comment«--[[ x»", "normal"},
    });
}

TEST(TokenizerTest, ScansPlainTextLikeTheBuiltInLanguage)
{
    // Words and single quotes mean nothing in plain text, so "say" and 'no' leave no token, while
    // double quotes, numbers and calls do.
    const Tokenizer plain(std::make_shared<const LanguageLexicon>(LanguageDefinition::plainText()));
    expectScans(plain, {
        {"say \"hi\" 42 + f (x) 'no'", "string«\"hi\"» number«42» op«+» function«f» op«(» op«)»", "normal"},
    });
}

TEST(TokenizerTest, CatchUpPassReportsNoWords)
{
    // With classify off, the keyword and the function name vanish, but operators and comments are
    // still reported. The end state must be the same as in a full pass, because the following
    // lines start from it.
    const Tokenizer c = tokenizerFor("c", LexerKind::cLike, "//", "/*", "*/");
    const auto scanned = TokenDump::scan(c, QStringLiteral("if f(x) /* a"), LineState::normal, false);
    EXPECT_EQ(scanned.tokens, u"op«(» op«)» comment«/* a»");
    EXPECT_EQ(scanned.states, u"blockComment");
}

TEST(TokenizerTest, ReportsDocumentOffsetsThroughTheCallback)
{
    const Tokenizer c = tokenizerFor("c", LexerKind::cLike, "//", "/*", "*/");
    std::vector<Tokenizer::Token> tokens;
    // The line is said to begin at offset 100, so "int" is reported at 100 and the semicolon, five
    // units in, at 105. "x" is in no word list and is not reported.
    const LineState end = c.tokenize(u"int x;", 100, LineState::normal, true,
                                     [&tokens](TextRange range, TokenKind kind) { tokens.push_back({range, kind}); });
    EXPECT_EQ(end, LineState::normal);
    const std::vector<Tokenizer::Token> expected = {{{100, 3}, TokenKind::type}, {{105, 1}, TokenKind::op}};
    EXPECT_EQ(tokens, expected);
}

TEST(TokenizerTest, WordsWithMarksOrAstralCharactersAreClassified)
{
    LanguageDefinition definition;
    definition.id = QStringLiteral("words");
    definition.lexer = LexerKind::script;
    // The first keyword ends in a combining accent and the second begins with a character stored
    // as a surrogate pair. Both must be read as whole words: the bare "cafe" at the end of the
    // line lacks the accent and so gets no token.
    definition.keywords1 = {QStringLiteral("cafe\u0301"), QString::fromUcs4(U"\U0001D465y")};
    const Tokenizer tokenizer(std::make_shared<const LanguageLexicon>(definition));
    const QString line = QStringLiteral("cafe\u0301 ") + QString::fromUcs4(U"\U0001D465y") + QStringLiteral(" cafe");
    const auto scanned = TokenDump::scan(tokenizer, line);
    EXPECT_EQ(scanned.tokens, QStringLiteral("keyword«cafe\u0301» keyword«") + QString::fromUcs4(U"\U0001D465y") + u'»');
}

TEST(TokenizerTest, LineStatesRoundTripThroughRawValues)
{
    // Thirteen states, 0 to 12, must survive the trip, and 13 is the first value refused. A new
    // state moves both limits and needs its name in TokenDump::stateName.
    for (std::uint8_t raw = 0; raw <= 12; ++raw)
        EXPECT_EQ(LineStates::rawValue(*LineStates::fromRawValue(raw)), raw);
    EXPECT_FALSE(LineStates::fromRawValue(13).has_value());
}

} // namespace
