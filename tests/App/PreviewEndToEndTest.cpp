// A document's preview in the real program, with a small preview plug-in installed where a
// person installs one: the copy keys act on what the preview shows, not on the hidden text.

#include "EndToEndFixture.h"

#include "Core/Workspace/WindowPluginFolders.h"

#include <QImage>
#include <QRegularExpression>

#include <functional>
#include <optional>

namespace {

// Every line a paragraph; lines between bars the rows of a table, the first its header.
constexpr char linesPreview[] = R"(
halvenor.addPreview({id: 'lines', title: 'Lines', extensions: ['md'], render: function (text) {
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

class PreviewEndToEndTest : public EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (IsSkipped())
            return;
        WindowPluginFolders::add(QStringLiteral("lines"), QStringLiteral("org.example.lines"), QStringLiteral("Lines"),
                                 linesPreview);
        notes = writeFile(QStringLiteral("notes.md"), notesText);
        launch(first, {QStringLiteral("notes.md")});
        const std::optional<QString> found = display.waitForWindow(QStringLiteral("^notes\\.md .* Halvenor$"));
        ASSERT_TRUE(found) << first.readAllStandardError().toStdString();
        window = *found;
        ASSERT_TRUE(waitUntilPainted(window));
        ASSERT_TRUE(display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
        ASSERT_TRUE(waitForFocus(window));
    }

    // What the window shows in the part of it that `part` cuts from its whole picture.
    std::optional<QImage> shownIn(const std::function<QRect(const QSize &)> &part) const
    {
        const std::optional<QImage> shown = display.grab(window);
        if (!shown || shown->isNull())
            return std::nullopt;
        return shown->copy(part(shown->size()));
    }

    // Presses `key` until `part` of the window shows something else: the plug-ins load after
    // the window's first paint, and until then the preview's keys do nothing.
    bool switchWith(const QString &key, const std::function<QRect(const QSize &)> &part)
    {
        const std::optional<QImage> before = shownIn(part);
        for (int attempt = 0; attempt < 20; ++attempt) {
            press({key});
            if (waitUntil([&] { return shownIn(part) != before; }, 1500))
                return true;
        }
        return false;
    }

    // The editor's gutter, which the preview covers with its page; the pane's right half, where
    // the preview comes beside the text. Neither holds the caret.
    static QRect gutter(const QSize &window) { return {4, window.height() / 3, 16, window.height() / 3}; }
    static QRect rightHalf(const QSize &window) { return {window.width() / 2 + 8, 0, window.width() / 2 - 16, window.height() / 2}; }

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
    QString window;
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
