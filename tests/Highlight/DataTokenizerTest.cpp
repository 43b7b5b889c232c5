#include "Highlight/Tokenizer.h"

#include "Highlight/TokenDump.h"

#include <gtest/gtest.h>

namespace {

using TokenDump::expectScans;

// These scanners take nothing from the language but its lexer kind.
Tokenizer tokenizerFor(LexerKind lexer)
{
    LanguageDefinition definition;
    definition.id = QStringLiteral("data");
    definition.lexer = lexer;
    definition.keywords1 = {QStringLiteral("ignored")};
    return Tokenizer(std::make_shared<const LanguageLexicon>(definition));
}

TEST(DataTokenizerTest, ScansJson)
{
    expectScans(tokenizerFor(LexerKind::json), {
        {"{\"key\" : \"v\", \"s\", True, NULL, true, -1.5e+3, - }",
         "op«{» attribute«\"key\"» op«:» string«\"v\"» op«,» string«\"s\"» op«,» plain«True» op«,» plain«NULL» op«,» "
         "keyword«true» op«,» number«-1.5e+3» op«,» op«-» op«}»",
         "normal"},
        {"1 /* a */ 2 // c", "number«1» comment«/* a */» number«2» comment«// c»", "normal"},
        {"/* a\n\nb */ null", "comment«/* a» | comment«» | comment«b */» keyword«null»", "blockComment blockComment normal"},
        {"'k':\"open", "attribute«'k'» op«:» string«\"open»", "normal"},
    });
}

TEST(DataTokenizerTest, ScansCss)
{
    expectScans(tokenizerFor(LexerKind::css), {
        {"a:hover, #id .c1.c2 > p {", "tag«a» op«:» tag«hover» op«,» tag«#id» tag«.c1» tag«.c2» op«>» tag«p» op«{»",
         "cssBlock"},
        {"color: #fff !important; margin: -1px .5em 10%;",
         "attribute«color» op«:» number«#fff» op«!» value«important» op«;» attribute«margin» op«:» value«-1px» "
         "value«.5em» number«10%» op«;»",
         "cssBlock", LineState::cssBlock},
        {"font: a,\nb; }", "attribute«font» op«:» value«a» op«,» | attribute«b» op«;» op«}»", "cssBlock normal",
         LineState::cssBlock},
        {"", "", "cssBlock", LineState::cssBlock},
        {"@media screen { 'x' \"y", "keyword«@media» tag«screen» op«{» string«'x'» string«\"y»", "cssBlock"},
        {"a: b /* x\n*/ c", "attribute«a» op«:» value«b» comment«/* x» | comment«*/» tag«c»", "blockComment normal",
         LineState::cssBlock},
        {"p { /* a */ }", "tag«p» op«{» comment«/* a */» op«}»", "normal"},
    });
}

TEST(DataTokenizerTest, ScansIni)
{
    expectScans(tokenizerFor(LexerKind::ini), {
        {"[section] x", "tag«[section] x»", "normal"},
        {"  ; comment", "comment«; comment»", "normal"},
        {"# comment", "comment«# comment»", "normal"},
        {"key = v ; x", "attribute«key » op«=» value« v ; x»", "normal"},
        {"=v", "attribute«» op«=» value«v»", "normal"},
        {"k=", "attribute«k» op«=»", "normal"},
        {"novalue", "", "normal"},
        {"a=1", "attribute«a» op«=» value«1»", "normal", LineState::blockComment},
    });
}

TEST(DataTokenizerTest, ScansDiffs)
{
    expectScans(tokenizerFor(LexerKind::diff), {
        {"diff --git a/x b/x\nindex 1..2\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-gone\n+added\n context\n",
         "type«diff --git a/x b/x» | type«index 1..2» | preprocessor«--- a/x» | preprocessor«+++ b/x» | "
         "keyword«@@ -1 +1 @@» | deleted«-gone» | inserted«+added» |  | ",
         "normal normal normal normal normal normal normal normal normal"},
    });
}

TEST(DataTokenizerTest, ScansMarkdown)
{
    expectScans(tokenizerFor(LexerKind::markdown), {
        {"  ## Title", "heading«  ## Title»", "normal"},
        {"> quoted", "comment«> quoted»", "normal"},
        {"- item", "keyword«-»", "normal"},
        // A bullet is the list marker alone: emphasis never starts at it.
        {"* item", "keyword«*»", "normal"},
        {"* *em* item", "keyword«*» keyword2«*em*»", "normal"},
        {"  * item", "keyword«*»", "normal"},
        {"* a *b", "keyword«*»", "normal"},
        {"*em* at the start", "keyword2«*em*»", "normal"},
        {"+ _b_", "keyword«+» keyword2«_b_»", "normal"},
        {"snake_case_name **b**", "keyword2«_case_» keyword2«**» keyword2«**»", "normal"},
        {"[t](u) [x](y", "attribute«[t]» value«(u)» attribute«[x]» value«(y»", "normal"},
        {"[no", "", "normal"},
        {"`code` `open", "string«`code`» string«`open»", "normal"},
        {"```swift\nlet x\n\n```\nafter", "string«```swift» | string«let x» | string«» | string«```» | ",
         "codeFence codeFence codeFence normal normal"},
        {" ```", "string«``» string«`»", "normal"}, // an indented fence is inline code
        {" ```", "string« ```»", "codeFence", LineState::codeFence},
    });
}

} // namespace
