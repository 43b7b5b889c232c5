/*
 * Checks a markup tokenizer against texts written out with the tokens and line states they must
 * give. Each test turns a list of language definitions into a registry and builds the tokenizer
 * from the registry's html lexicon and the registry itself. Which definitions go in decides
 * whether script and style blocks get lexers of their own, so the last test leaves one out.
 */
#include "Core/Languages/LanguageRegistry.h"
#include "Highlight/Tokenizer.h"

#include "Highlight/TokenDump.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using TokenDump::expectScans;

// The id doubles as the name and the only extension. Markers go by position, so a language without
// line comments passes an empty string to reach its block markers, as html does.
LanguageDefinition language(const char *id, LexerKind lexer, const char *lineComment = "", const char *blockOpen = "",
                            const char *blockClose = "", const QStringList &keywords = {})
{
    LanguageDefinition definition;
    definition.id = QString::fromLatin1(id);
    definition.name = definition.id;
    definition.extensions = {definition.id};
    definition.lexer = lexer;
    definition.commentLine = QString::fromLatin1(lineComment);
    definition.commentStart = QString::fromLatin1(blockOpen);
    definition.commentEnd = QString::fromLatin1(blockClose);
    definition.keywords1 = keywords;
    return definition;
}

// Markup with its script and style languages taken from a registry of the test's own.
class MarkupTokenizerTest : public IsolatedTest {
protected:
    // The definitions travel through toJson and a file, so what the tokenizer sees is what
    // survives that round trip. Callers hold the result in a local declared before the tokenizer,
    // which is therefore destroyed first.
    std::unique_ptr<LanguageRegistry> registryOf(const QList<LanguageDefinition> &definitions)
    {
        QJsonArray array;
        for (const auto &definition : definitions)
            array.append(definition.toJson());
        return LanguageRegistry::fromFile(
            writeTestFile(pathFor(QStringLiteral("languages.json")), QJsonDocument(array).toJson()));
    }

    const LanguageDefinition html = language("html", LexerKind::markup, "", "<!--", "-->");
    // Its one keyword is what makes `var` in the script rows come out as a keyword.
    const LanguageDefinition script =
        language("javascript.js", LexerKind::script, "//", "/*", "*/", {QStringLiteral("var")});
    const LanguageDefinition style = language("css", LexerKind::css, "", "/*", "*/");
};

TEST_F(MarkupTokenizerTest, ScansTagsAttributesEntitiesAndComments)
{
    const auto registry = registryOf({html, script, style});
    const Tokenizer markup(registry->lexicon(html), *registry);
    ASSERT_TRUE(markup.hasEmbeddedLexers());
    // A bar in the expected tokens stands for a line break, and there is one end state per line.
    // In the last row a backslash does not escape a quote: the value ends at the second quote, `y`
    // is a new attribute, and the third quote opens a string that leaves the line inside the tag.
    expectScans(markup, {
        {"a < b", "op«<»", "normal"},
        {"<1>", "tag«<1» tag«>»", "normal"},
        {"<!DOCTYPE html>", "tag«<!DOCTYPE» attribute«html» tag«>»", "normal"},
        {"<?xml version=\"1.0\"?>", "tag«<?xml» attribute«version» op«=» string«\"1.0\"» tag«>»", "normal"},
        {"&amp; &#38; &; & x", "value«&amp;» value«&;»", "normal"},
        {"<!----> <br/>", "comment«<!---->» tag«<br» tag«/>»", "normal"},
        {"<!-->", "comment«<!-->»", "markupComment"},
        {"<!-- a\nb --> <p>", "comment«<!-- a» | comment«b -->» tag«<p» tag«>»", "markupComment normal"},
        {"<a href=\"x\"\ntitle='y'>", "tag«<a» attribute«href» op«=» string«\"x\"» | attribute«title» op«=» string«'y'» tag«>»",
         "markupTag normal"},
        {"<a b=\"x\\\"y\">", "tag«<a» attribute«b» op«=» string«\"x\\\"» attribute«y» string«\">»", "markupTag"},
    });
}

TEST_F(MarkupTokenizerTest, HandsScriptAndStyleBlocksToTheirLanguages)
{
    const auto registry = registryOf({html, script, style});
    const Tokenizer markup(registry->lexicon(html), *registry);
    // The closing tag wins over the embedded language: it ends the block even within a script
    // string. Without its `>` on the same line, `<script` does not start a block.
    expectScans(markup, {
        {"<script>\nvar x = 1; /* c\n*/ </SCRIPT> <b>",
         "tag«<script» tag«>» | keyword«var» op«=» number«1» op«;» comment«/* c» | comment«*/» tag«</SCRIPT» tag«>» tag«<b» tag«>»",
         "embeddedScript embeddedScriptComment normal"},
        {"<script></script>", "tag«<script» tag«>» tag«</script» tag«>»", "normal"},
        {"<script\n>var", "tag«<script» | tag«>»", "markupTag normal"},
        {"<script/>", "tag«<script» tag«/>»", "embeddedScript"},
        {"<script>s = \"</script>\"", "tag«<script» tag«>» op«=» string«\"» tag«</script» tag«>»", "normal"},
        {"<style>\np { color: red; /* x\n*/ q {}</style>",
         "tag«<style» tag«>» | tag«p» op«{» attribute«color» op«:» value«red» op«;» comment«/* x» | "
         "comment«*/» tag«q» op«{» op«}» tag«</style» tag«>»",
         "embeddedStyle embeddedStyleComment normal"},
        {"<style>a {\ncolor: red }\n</style>",
         "tag«<style» tag«>» tag«a» op«{» | attribute«color» op«:» value«red» op«}» | tag«</style» tag«>»",
         "embeddedStyleBlock embeddedStyle normal"},
    });
}

TEST_F(MarkupTokenizerTest, WithoutScriptOrStyleLanguageBlocksStayMarkup)
{
    const auto registry = registryOf({html, script});
    const Tokenizer markup(registry->lexicon(html), *registry);
    EXPECT_FALSE(markup.hasEmbeddedLexers());
    // The second row enters its line in the embedded script state: it must yield no tokens and
    // hand that state on unchanged.
    expectScans(markup, {
        {"<script>\nvar <b>", "tag«<script» tag«>» | tag«<b» tag«>»", "normal normal"},
        {"var", "", "embeddedScript", LineState::embeddedScript},
    });
}

} // namespace
