// The plug-ins that ship with the program, in its first start with a fresh home: a README
// previews as Markdown, beside its text following the caret; a CSV file as a table; and
// Plugins ▸ JSON ▸ Format JSON formats a minified file in one step that Undo takes back.

#include "PreviewWindowFixture.h"

#include <QImage>

namespace {

// A README whose table stands far enough down that the preview must scroll to it, with text
// after it, so that it can come to the top.
QByteArray readmeText()
{
    QByteArray text = "# Release notes\n\nWhat changed, with **bold** and `code`.\n\n";
    for (int paragraph = 0; paragraph < 40; ++paragraph)
        text += "Paragraph " + QByteArray::number(paragraph) + " of the notes, long enough to fill a line.\n\n";
    text += "| Name | Size | Kind |\n|------|-----:|------|\n| alpha | 1 | file |\n| beta | 22 | folder |\n\n";
    text += "```cpp\nint main() { return 0; }\n```\n\n";
    for (int paragraph = 0; paragraph < 40; ++paragraph)
        text += "Closing paragraph " + QByteArray::number(paragraph) + ".\n\n";
    return text;
}

// The line of the table's second row, counted from the end of the README.
constexpr int tableRowLinesFromEnd = 40 * 2 + 4 + 3;

class BuiltInPluginsEndToEndTest : public PreviewWindowFixture {
protected:
    // The top of the preview beside the text, where the block the caret is in comes.
    static QRect previewTop(const QSize &window)
    {
        return {window.width() / 2 + 8, window.height() / 10, window.width() / 2 - 32, window.height() / 5};
    }
    // The top of a preview filling the pane.
    static QRect pageTop(const QSize &window) { return {24, window.height() / 10, window.width() - 48, window.height() / 5}; }

    // Whether a part of the window holds something drawn on its ground: more than one in fifty
    // of its pixels differ from its most common colour.
    static bool isInked(const QImage &part)
    {
        QHash<QRgb, int> counts;
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                ++counts[part.pixel(x, y)];
        int ground = 0;
        for (const int count : std::as_const(counts))
            ground = std::max(ground, count);
        return (part.width() * part.height() - ground) * 50 > part.width() * part.height();
    }
};

TEST_F(BuiltInPluginsEndToEndTest, AReadmePreviewsAsMarkdownAndBesideItsTextFollowsTheCaretIntoTheTable)
{
    writeFile(QStringLiteral("README.md"), readmeText());
    open(QStringLiteral("README.md"));

    ASSERT_TRUE(switchWith(QStringLiteral("ctrl+shift+v"), gutter)) << shownTitles();
    screenshot(window, QStringLiteral("builtin-markdown-preview"));
    ASSERT_TRUE(switchWith(QStringLiteral("ctrl+shift+v"), gutter));

    ASSERT_TRUE(switchWith(QStringLiteral("ctrl+alt+v"), rightHalf));
    const std::optional<QImage> atTheStart = shownIn(previewTop);
    ASSERT_TRUE(atTheStart);
    const std::optional<QImage> shown = display.grab(window);
    ASSERT_TRUE(shown);
    // Into the text's half; then the caret goes down into the table's second row.
    click(window, shown->width() / 4, shown->height() / 2);
    press({QStringLiteral("ctrl+End")});
    for (int line = 0; line < tableRowLinesFromEnd; ++line)
        press({QStringLiteral("Up")});
    EXPECT_TRUE(waitUntil([&] { return shownIn(previewTop) != atTheStart; })) << "the preview follows the caret";
    waitUntilStill(window);
    screenshot(window, QStringLiteral("builtin-markdown-side-by-side-table"));
    const std::optional<QImage> table = shownIn(previewTop);
    ASSERT_TRUE(table);
    EXPECT_TRUE(isInked(*table)) << "the table is drawn where the preview scrolled to";
}

TEST_F(BuiltInPluginsEndToEndTest, ACsvFilePreviewsAsATable)
{
    writeFile(QStringLiteral("sizes.csv"), "name,size,kind\nalpha,1,file\nbeta,22,\"fol,der\"\ngamma,333,link\n");
    open(QStringLiteral("sizes.csv"));

    ASSERT_TRUE(switchWith(QStringLiteral("ctrl+shift+v"), gutter)) << shownTitles();
    waitUntilStill(window);
    screenshot(window, QStringLiteral("builtin-csv-table"));
    const std::optional<QImage> table = shownIn(pageTop);
    ASSERT_TRUE(table);
    EXPECT_TRUE(isInked(*table));
}

TEST_F(BuiltInPluginsEndToEndTest, FormatJsonFormatsAMinifiedFileAndUndoRestoresItInOneStep)
{
    const QByteArray minified = "{\"b\":[1,2,{\"c\":null}],\"a\":\"x\"}\n";
    const QString data = writeFile(QStringLiteral("data.json"), minified);
    open(QStringLiteral("data.json"));

    // Plugins ▸ JSON ▸ Format JSON: the built-in plug-ins come first, JSON before the others.
    // Until the plug-ins have loaded the submenu is empty, and the keys save nothing new.
    const QByteArray formatted = "{\n  \"b\": [\n    1,\n    2,\n    {\n      \"c\": null\n    }\n  ],\n  \"a\": \"x\"\n}\n";
    EXPECT_TRUE(waitUntil([&] {
        typeInto(window, {QStringLiteral("alt+p")});
        press({QStringLiteral("Right"), QStringLiteral("Return"), QStringLiteral("Escape"), QStringLiteral("Escape"),
               QStringLiteral("ctrl+s")});
        return waitUntil([&] { return contents(data) == formatted; }, 1500);
    })) << contents(data).toStdString();
    screenshot(window, QStringLiteral("builtin-json-formatted"));

    typeInto(window, {QStringLiteral("ctrl+z"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitUntil([&] { return contents(data) == minified; })) << contents(data).toStdString();
}

} // namespace
