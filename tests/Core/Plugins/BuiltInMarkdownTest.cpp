// The Markdown plug-in that ships with the program: what markdown-it makes of the cases that
// matter, as the preview's blocks.

#include "../Preview/PreviewTestValues.h"
#include "BuiltInPluginFixture.h"

#include "Core/Plugins/PluginPreviewProvider.h"

namespace {

// Starts the shipped Markdown plug-in afresh for each test and compares its previews as text.
class BuiltInMarkdownTest : public BuiltInPluginFixture {
protected:
    void SetUp() override
    {
        BuiltInPluginFixture::SetUp();
        markdown = shipped(QStringLiteral("Markdown"));
        ASSERT_TRUE(markdown);
    }

    // Runs the plug-in's renderer and turns the blocks into one line of text, in which "@" and a
    // number give the offset where a block's first line starts.
    QString blocksOf(const QString &text) const
    {
        return PreviewTestValues::describe(markdown->renderPreview(QStringLiteral("markdown"), text));
    }

    std::unique_ptr<PluginRuntime> markdown;
};

TEST_F(BuiltInMarkdownTest, servesMarkdownFilesAndTheMarkdownLanguageAsMarkdown)
{
    // Has to hold before the first preview is taken, as an empty list has no first element.
    ASSERT_EQ(markdown->previews().size(), 1);
    const PluginPreviewProvider &provider = markdown->previews().first();
    EXPECT_EQ(provider.title, u"Markdown"_qs);
    // Compared as sets, so the order in which the plug-in names its extensions does not matter.
    EXPECT_EQ(provider.fileExtensions, (QSet<QString>{u"md"_qs, u"markdown"_qs, u"mdown"_qs, u"mkd"_qs}));
    EXPECT_EQ(provider.languageIDs, QSet<QString>{u"markdown"_qs});
}

TEST_F(BuiltInMarkdownTest, theCasesThatMatterGiveTheirBlocksWithTheOffsetsOfTheirLines)
{
    // Offsets count characters from the start of the text to the start of the line, not to the
    // marker. "# Title" and two line breaks make 9 for the paragraph after it. The inner list is
    // at 6, the start of its line, although its dash stands at 8. In the last row "> quoted" with
    // its break makes 9, and the 12 characters after that put the rule at 21.
    const struct {
        const char *name;
        QString markdown;
        QString blocks;
    } cases[] = {
        {"heading and inline styles", u"# Title\n\nSome **bold**, *slanted*, ~~gone~~, `code` and [a link](docs/a.md).\n"_qs,
         uR"(@0 heading 1 ["Title"], @9 paragraph ["Some ", "bold"/b, ", ", "slanted"/i, ", ", "gone"/s, ", ", "code"/c, " and ", "a link"->docs/a.md, "."])"_qs},
        {"nested lists", u"- one\n  - inner\n- two\n"_qs,
         uR"(@0 list ordered 0 start 1 (["one"] {@6 list ordered 0 start 1 (["inner"])}; ["two"]))"_qs},
        {"a list's start number", u"Intro\n\n3. three\n4. four\n"_qs,
         uR"(@0 paragraph ["Intro"], @7 list ordered 1 start 3 (["three"]; ["four"]))"_qs},
        {"a fence inside a list", u"- step\n\n  ```sh\n  make\n  ```\n"_qs,
         uR"(@0 list ordered 0 start 1 (["step"] {@8 code "make" in sh}))"_qs},
        {"an indented block and an unterminated fence", u"    four\n\n```js\nlet a;\n"_qs,
         uR"(@0 code "four" in (none), @10 code "let a;" in js)"_qs},
        {"a table with its header", u"| Name | Size |\n|------|-----:|\n| a | **1** |\n"_qs,
         uR"(@0 table headers (["Name"] | ["Size"]) rows (["a"] | ["1"/b]))"_qs},
        {"a table without a header", u"| | |\n|---|---|\n| a | b |\n"_qs,
         uR"(@0 table headers () rows (["a"] | ["b"]))"_qs},
        {"a task list", u"- [ ] open\n- [x] done\n- plain\n"_qs,
         uR"(@0 list ordered 0 start 1 (["open"] [ ]; ["done"] [x]; ["plain"]))"_qs},
        {"a hard break", u"one  \ntwo\\\nthree\n"_qs, u"@0 paragraph [\"one\", \"\n\", \"two\", \"\n\", \"three\"]"_qs},
        {"an autolink", u"See <https://example.com/a>.\n"_qs,
         uR"(@0 paragraph ["See ", "https://example.com/a"->https://example.com/a, "."])"_qs},
        {"an image", u"![The logo](logo.png)\n"_qs, uR"(@0 paragraph ["The logo"->logo.png])"_qs},
        {"a quote and a rule", u"> quoted\n> > deeper\n\n---\n"_qs,
         uR"(@0 quote {@0 paragraph ["quoted"], @9 quote {@9 paragraph ["deeper"]}}, @21 rule)"_qs},
    };
    // Both sides become standard strings so that a mismatch is printed readably, and the row's
    // name tells which case failed.
    for (const auto &c : cases)
        EXPECT_EQ(blocksOf(c.markdown).toStdString(), c.blocks.toStdString()) << c.name;
}

// What a person may open as Markdown: each gives blocks, never a failure.
TEST_F(BuiltInMarkdownTest, hostileTextGivesBlocks)
{
    // Ten thousand quote marks, and below them as many list markers on one line, would each open a
    // further level of nesting if taken literally. The renderer has to come back with blocks at
    // that depth too.
    const QString deepQuotes = QString(10'000, u'>') + u" deep"_qs;
    const QString deepList = u"- "_qs.repeated(10'000) + u"deep"_qs;
    // The four characters are repeated 1,310,720 times, which makes a table row of 5,242,880
    // characters under a header of only two columns.
    const QString longRow = u"| a | b |\n|---|---|\n"_qs + u"x | "_qs.repeated(5 * 1024 * 1024 / 4) + u'\n';
    // The length is given because the bytes begin with a zero, at which the array would otherwise
    // end. It counts 4 bytes, the 9 of "# heading" and 2 more. Latin-1 then turns each byte into
    // one character.
    const QString binary = QString::fromLatin1(QByteArray("\x00\x01\xff\xfe# heading\x00\x7f", 15));
    for (const QString &text : {deepQuotes, deepList, longRow, binary}) {
        const QString blocks = PreviewTestValues::describe(markdown->renderPreview(QStringLiteral("markdown"), text));
        // Asks only for a first block at offset 0, not for its kind. The message is cut to 300
        // characters because the description of such input can be huge.
        EXPECT_TRUE(blocks.startsWith(u"@0 "_qs)) << blocks.left(300).toStdString();
    }
}

} // namespace
