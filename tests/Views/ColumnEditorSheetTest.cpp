/*
 * Checks the sheet that inserts a text or a run of numbers into several lines at once, from its
 * number arithmetic up to the edited document. The arithmetic is tested through static functions
 * alone; the editing tests show a text in the active pane, select rows, and only then open the
 * sheet and insert. The outcome is read from the document's text, the sheet's note and whether the
 * dismiss callback ran, since a refusal must leave the text alone and the sheet open.
 */
#include "Views/ColumnEditorSheet.h"

#include "Editor/CodeTextView.h"
#include "Text/UndoManager.h"

#include "ActiveDocumentTest.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <limits>

namespace {

using Format = ColumnEditorSheet::Format;
using Mode = ColumnEditorSheet::Mode;

constexpr qint64 largest = std::numeric_limits<qint64>::max();
constexpr qint64 smallest = std::numeric_limits<qint64>::min();

class ColumnEditorSheetTest : public ActiveDocumentTest {
protected:
    // The sheet was built on the workspace, so it is destroyed before the base class takes its
    // fixture down.
    void TearDown() override
    {
        sheet.reset();
        ActiveDocumentTest::TearDown();
    }

    // Shows `text` in the active pane; its text view.
    CodeTextView &show(const QString &text)
    {
        document = &showDocument(text);
        return *EditorSession::in(*document, workspace->activeGroupID())->textView();
    }

    ColumnEditorSheet &openSheet()
    {
        dismissed = false;
        sheet = std::make_unique<ColumnEditorSheet>(*workspace, [this] { dismissed = true; });
        sheet->show();
        return *sheet;
    }

    QString text() const { return document->textStorage().string(); }

    // Set by show and dereferenced by text(), so a test that has shown no document must not call
    // text().
    EditorDocument *document = nullptr;
    std::unique_ptr<ColumnEditorSheet> sheet;
    bool dismissed = false;
};

TEST_F(ColumnEditorSheetTest, NumbersCountFromTheStartInTheChosenFormat)
{
    // Counting from -10 by 5, the widest text is -10 with three characters, so 0 becomes 000 and 5
    // becomes 005. The smallest number is written as a minus sign and its magnitude, and that
    // magnitude, 2 to the 63rd, does not fit a qint64, so it gets rows of its own.
    const struct {
        qint64 start;
        qint64 step;
        qsizetype count;
        Format format;
        bool pad;
        QStringList texts;
    } rows[] = {
        {1, 1, 12, Format::decimal, true, {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12"}},
        {8, 8, 3, Format::octal, false, {"10", "20", "30"}},
        {250, 5, 2, Format::hexadecimal, false, {"FA", "FF"}},
        {7, -2, 5, Format::decimal, false, {"7", "5", "3", "1", "-1"}},
        {1, 0, 3, Format::decimal, false, {"1", "1", "1"}},
        // Zeros go after the sign, to the width of the widest text with its sign.
        {-10, 5, 4, Format::decimal, true, {"-10", "-05", "000", "005"}},
        {-1, 1, 2, Format::hexadecimal, true, {"-1", "00"}},
        {largest - 1, 1, 2, Format::decimal, false, {"9223372036854775806", "9223372036854775807"}},
        {smallest, 1, 1, Format::hexadecimal, false, {"-8000000000000000"}},
        {smallest, 0, 1, Format::octal, false, {"-1000000000000000000000"}},
    };
    for (const auto &row : rows) {
        const auto texts = ColumnEditorSheet::numberTexts(row.start, row.step, row.count, row.format, row.pad);
        ASSERT_TRUE(texts.has_value()) << row.start;
        EXPECT_EQ(*texts, row.texts) << row.start;
    }
}

TEST_F(ColumnEditorSheetTest, ANumberBeyondSixtyFourBitsIsRefused)
{
    const struct {
        qint64 start;
        qint64 step;
        qsizetype count;
        int line;
    } rows[] = {
        {largest, 1, 2, 2},
        {smallest, -1, 2, 2},
        {0, largest, 3, 3},
        {0, smallest, 3, 3},
        {-2, smallest / 2, 3, 3},
        {1, largest, 2, 2},
    };
    for (const auto &row : rows) {
        const auto texts = ColumnEditorSheet::numberTexts(row.start, row.step, row.count, Format::decimal, false);
        ASSERT_FALSE(texts.has_value()) << row.start << " " << row.step;
        EXPECT_TRUE(texts.error().contains(QStringLiteral("line %1 ").arg(row.line))) << texts.error().toStdString();
    }
    // Half the smallest number added twice lands exactly on the smallest, which fits; the same
    // steps from -2 above go two below it.
    EXPECT_TRUE(ColumnEditorSheet::numberTexts(0, smallest / 2, 3, Format::decimal, false).has_value());
}

TEST_F(ColumnEditorSheetTest, AnUnreadableStartOrStepCountsAsOne)
{
    // Blanks around a number are dropped, but the rest must be a whole decimal number within 64
    // bits. Zero is a real entry and stays 0.
    const struct {
        const char *entry;
        qint64 number;
    } rows[] = {{" 7\t", 7}, {"7a", 1}, {"0x10", 1}, {"", 1}, {"-2", -2}, {"+0", 0}, {"99999999999999999999", 1}};
    for (const auto &row : rows)
        EXPECT_EQ(ColumnEditorSheet::numberOrOne(QString::fromUtf8(row.entry)), row.number) << row.entry;
}

TEST_F(ColumnEditorSheetTest, TextGoesIntoEveryRowAsOneUndoStepAndTheSheetCloses)
{
    CodeTextView &view = show(QStringLiteral("a = x;\nbb = y;\nc = z;"));
    // Column 4 is the x in the first line and the z in the last, but the blank before y in the
    // middle one, hence =valuey there.
    view.selectRectangle({0, 4}, {2, 5});
    ColumnEditorSheet &sheet = openSheet();
    EXPECT_EQ(sheet.lineCount(), 3);
    EXPECT_EQ(sheet.note(), QStringLiteral("Applies to 3 lines."));
    sheet.textField()->setText(QStringLiteral("value"));
    QTest::keyClick(sheet.textField(), Qt::Key_Return);
    EXPECT_EQ(text(), QStringLiteral("a = value;\nbb =valuey;\nc = value;"));
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(document->documentUndoManager().undoActionName(), QStringLiteral("Column Editor"));
    view.undo();
    EXPECT_EQ(text(), QStringLiteral("a = x;\nbb = y;\nc = z;"));
    // A single undo leaves nothing further to undo, so the three rows were one step.
    EXPECT_FALSE(document->documentUndoManager().canUndo());
}

TEST_F(ColumnEditorSheetTest, NumbersGoOnePerLineOfASelection)
{
    CodeTextView &view = show(QStringLiteral("item\nitem\n\nitem\n"));
    // The 16 characters end just after the last line break. Four lines are numbered, the blank one
    // included, and the empty end after that break gets none.
    view.setSelectedRange(TextRange{0, 16});
    ColumnEditorSheet &sheet = openSheet();
    sheet.setMode(Mode::number);
    // The start is read as decimal even for hexadecimal output: 14 to 17 become 0E, 0F, 10 and 11.
    sheet.startField()->setText(QStringLiteral(" 14 "));
    sheet.stepField()->setText(QStringLiteral("1"));
    sheet.padField()->setChecked(true);
    sheet.setFormat(Format::hexadecimal);
    sheet.insertButton()->click();
    EXPECT_EQ(text(), QStringLiteral("0Eitem\n0Fitem\n10\n11item\n"));
    EXPECT_TRUE(dismissed);
    view.undo();
    EXPECT_EQ(text(), QStringLiteral("item\nitem\n\nitem\n"));
}

TEST_F(ColumnEditorSheetTest, EmptyTextRemovesTheSelectedColumn)
{
    CodeTextView &view = show(QStringLiteral("abc\nabc"));
    view.selectRectangle({0, 1}, {1, 2});
    openSheet().insert();
    EXPECT_EQ(text(), QStringLiteral("ac\nac"));
    EXPECT_TRUE(dismissed);
}

// What cannot be inserted is told in the sheet, which stays open with nothing changed.
TEST_F(ColumnEditorSheetTest, ARefusedInsertionKeepsTheSheetOpenAndSaysWhy)
{
    CodeTextView &view = show(QStringLiteral("a\nb\nc"));
    view.selectRectangle({0, 1}, {2, 1});
    ColumnEditorSheet &sheet = openSheet();
    sheet.setMode(Mode::number);
    // One below the largest 64-bit number: counting up by one, the second row would still fit and
    // the third would not, and then no row may be changed.
    sheet.startField()->setText(QStringLiteral("9223372036854775806"));
    sheet.insert();
    EXPECT_FALSE(dismissed);
    EXPECT_TRUE(sheet.note().contains(QStringLiteral("64-bit"))) << sheet.note().toStdString();
    EXPECT_EQ(text(), QStringLiteral("a\nb\nc"));
    EXPECT_FALSE(document->documentUndoManager().canUndo());

    // Mended, it goes in.
    sheet.stepField()->setText(QStringLiteral("0"));
    sheet.insert();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(text(), QStringLiteral("a9223372036854775806\nb9223372036854775806\nc9223372036854775806"));

    view.undo();
    view.selectRectangle({0, 1}, {2, 1});
    view.setEditable(false);
    // Opening again destroys the first sheet, so the earlier reference is dead from here on. It
    // also clears the dismissed flag the first sheet had set.
    ColumnEditorSheet &again = openSheet();
    again.textField()->setText(QStringLiteral("x"));
    again.insert();
    EXPECT_FALSE(dismissed);
    EXPECT_EQ(again.note(), QStringLiteral("The document is read-only: nothing was inserted."));
    EXPECT_EQ(text(), QStringLiteral("a\nb\nc"));
}

TEST_F(ColumnEditorSheetTest, WithFewerThanTwoRowsInsertIsOffAndDoesNothing)
{
    CodeTextView &view = show(QStringLiteral("abc\ndef"));
    view.setSelectedRange(TextRange{1, 1});
    ColumnEditorSheet &sheet = openSheet();
    EXPECT_EQ(sheet.note(), QStringLiteral("Select several lines (or Alt-drag a column) first."));
    EXPECT_FALSE(sheet.insertButton()->isEnabled());
    sheet.textField()->setText(QStringLiteral("x"));
    // Called directly, past the disabled button, insert has to check the row count itself.
    sheet.insert();
    EXPECT_FALSE(dismissed);
    EXPECT_EQ(text(), QStringLiteral("abc\ndef"));
}

TEST_F(ColumnEditorSheetTest, WithoutADocumentNothingHappens)
{
    ColumnEditorSheet &sheet = openSheet();
    EXPECT_EQ(sheet.lineCount(), 0);
    sheet.insert();
    EXPECT_FALSE(dismissed);
}

// Both modes at the sheet's own size, saved as screenshots/column-editor-*.png in the build
// folder for a person to look at.
TEST_F(ColumnEditorSheetTest, BothModesFitTheSheet)
{
    CodeTextView &view = show(QStringLiteral("a\nb\nc\nd"));
    view.selectRectangle({0, 1}, {3, 1});
    ColumnEditorSheet &sheet = openSheet();
    sheet.resize(ColumnEditorSheet::size);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Mode mode : {Mode::text, Mode::number}) {
        sheet.setMode(mode);
        // Lets the layout catch up with the new mode before its height is measured and the sheet
        // is drawn.
        QCoreApplication::processEvents();
        EXPECT_LE(sheet.sizeHint().height(), ColumnEditorSheet::size.height());
        QImage image(ColumnEditorSheet::size, QImage::Format_RGB32);
        sheet.render(&image);
        EXPECT_TRUE(image.save(folder + (mode == Mode::text ? QStringLiteral("/column-editor-text.png")
                                                            : QStringLiteral("/column-editor-number.png"))));
    }
}

} // namespace
