// A document's preview in the real program, with a small preview plug-in installed where a
// person installs one: the copy keys act on what the preview shows, not on the hidden text.

#include "PreviewWindowFixture.h"

#include "Core/Workspace/WindowPluginFolders.h"

#include <QImage>
#include <QRegularExpression>

#include <functional>
#include <optional>

namespace {

// Every line a paragraph; lines between bars the rows of a table, the first its header. For a
// file type of its own: the built-in Markdown preview comes first for ".md" files.
constexpr char linesPreview[] = R"(
halvenor.addPreview({id: 'lines', title: 'Lines', extensions: ['notes'], render: function (text) {
  var blocks = [], rows = null;
  text.split('\n').forEach(function (line) {
    if (line.startsWith('|')) {
      var cells = line.split('|').slice(1, -1).map(function (c) { c = c.trim(); return c ? [{text: c}] : []; });
      if (!rows) { rows = []; blocks.push({type: 'table', headers: cells, rows: rows}); } else rows.push(cells);
    } else { rows = null; if (line) blocks.push({type: 'paragraph', spans: [{text: line}]}); }
  });
  return blocks;
}});
)";

constexpr char notesText[] = "Alpha beta gamma.\nSecond line.\n| Name | Size |\n| alpha |  |\n";
// What the preview of the notes holds as plain text: its paragraphs, then a line per cell (the
// source has the table's bars).
constexpr char previewText[] = "Alpha beta gamma.\nSecond line.\nName\nSize\nalpha";

class PreviewEndToEndTest : public PreviewWindowFixture {
protected:
    void SetUp() override
    {
        PreviewWindowFixture::SetUp();
        if (IsSkipped())
            return;
        WindowPluginFolders::add(QStringLiteral("lines"), QStringLiteral("org.example.lines"), QStringLiteral("Lines"),
                                 linesPreview);
        notes = writeFile(QStringLiteral("notes.notes"), notesText);
        open(QStringLiteral("notes.notes"));
    }

    // Until the file on disk holds what the preview showed, pasted after what it held.
    bool waitForPreviewTextSaved()
    {
        const QByteArray before(notesText);
        return waitUntil([&] {
            const QByteArray saved = contents(notes);
            return saved.startsWith(before) && saved.mid(before.size()).trimmed() == previewText;
        });
    }

    QString notes;
};

TEST_F(PreviewEndToEndTest, InThePreviewSelectAllAndCopyTakeThePreviewsText)
{
    ASSERT_TRUE(switchWith(QStringLiteral("ctrl+shift+v"), gutter)) << shownTitles();
    screenshot(window, QStringLiteral("preview-shown"));
    press({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    screenshot(window, QStringLiteral("preview-all-selected"));
    ASSERT_TRUE(switchWith(QStringLiteral("ctrl+shift+v"), gutter));
    press({QStringLiteral("ctrl+End"), QStringLiteral("ctrl+v"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitForPreviewTextSaved()) << contents(notes).toStdString();
}

// Side by side, the keys act on the side that has the keyboard.
TEST_F(PreviewEndToEndTest, SideBySideTheCopyKeysActOnTheSideWithTheKeyboard)
{
    ASSERT_TRUE(switchWith(QStringLiteral("ctrl+alt+v"), rightHalf)) << shownTitles();
    const std::optional<QImage> shown = display.grab(window);
    ASSERT_TRUE(shown);
    // Into the preview's half, on its page below the text; then back into the editor's half.
    click(window, shown->width() * 3 / 4, shown->height() * 2 / 3);
    press({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    screenshot(window, QStringLiteral("side-by-side-preview-selected"));
    click(window, shown->width() / 4, shown->height() * 2 / 3);
    press({QStringLiteral("ctrl+End"), QStringLiteral("ctrl+v"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitForPreviewTextSaved()) << contents(notes).toStdString();
}

} // namespace
