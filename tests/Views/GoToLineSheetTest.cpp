/*
 * Checks how the sheet reads a typed line number and what going does with it. Parsing is tested
 * alone through the static lineNumber, which gives no value for bad input. Going is tested through
 * a real sheet and editor session: the entry is set, Return is pressed, and the caret's line and
 * the sheet's request to close are read back.
 */
#include "Views/GoToLineSheet.h"

#include "Editor/CodeTextView.h"

#include "ActiveDocumentTest.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class GoToLineSheetTest : public ActiveDocumentTest {
protected:
    // The caret line after typing `entry` and going; and whether the sheet asked to close.
    std::pair<qint64, bool> go(EditorDocument &document, const QString &entry)
    {
        EditorSession *session = EditorSession::in(document, workspace->activeGroupID());
        session->textView()->setSelectedRange(TextRange{0, 0});
        bool dismissed = false;
        GoToLineSheet sheet(*workspace, [&dismissed] { dismissed = true; });
        sheet.field()->setText(entry);
        QTest::keyClick(sheet.field(), Qt::Key_Return);
        // The selection gives a position in the text, which the line index turns into a line
        // number counted from 1.
        const qsizetype caret = session->textView()->selectedRange().location;
        return {EditorSession::in(document, workspace->activeGroupID())->currentLineIndex().lineNumber(caret), dismissed};
    }
};

TEST_F(GoToLineSheetTest, OnlyASignedBaseTenIntegerNamesALine)
{
    // Spaces and tabs around the number are dropped, but a newline is not. The last two rows are
    // the largest qint64 and one more, which overflows and so names no line.
    const struct {
        const char *entry;
        std::optional<qint64> line;
    } rows[] = {
        {" \t42 ", 42}, {"0", 0}, {"-5", -5}, {"+0", 0}, {"+17", 17}, {"4 2", std::nullopt},
        {"42abc", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt}, {"+", std::nullopt},
        {"0x10", std::nullopt}, {"٣", std::nullopt}, {"42\n", std::nullopt},
        {"9223372036854775807", 9223372036854775807}, {"9223372036854775808", std::nullopt},
    };
    for (const auto &row : rows)
        EXPECT_EQ(GoToLineSheet::lineNumber(QString::fromUtf8(row.entry)), row.line) << row.entry;
}

TEST_F(GoToLineSheetTest, GoingMovesTheCaretToTheClampedLineAndAlwaysCloses)
{
    QStringList lines;
    for (int line = 1; line <= 100; ++line)
        lines << QStringLiteral("line %1").arg(line);
    EditorDocument &document = showDocument(lines.join(u'\n'));
    EXPECT_EQ(GoToLineSheet::lineCount(*workspace), 100);

    const struct {
        const char *entry;
        qint64 line;
    } rows[] = {{" 42 ", 42}, {"0", 1}, {"-5", 1}, {"+0", 1}, {"1000", 100}, {"4 2", 1}, {"", 1}, {"x", 1}};
    for (const auto &row : rows)
        EXPECT_EQ(go(document, QString::fromUtf8(row.entry)), std::pair(row.line, true)) << row.entry;
}

TEST_F(GoToLineSheetTest, WithoutADocumentTheCountIsOneAndGoingOnlyCloses)
{
    EXPECT_EQ(GoToLineSheet::lineCount(*workspace), 1);
    bool dismissed = false;
    GoToLineSheet sheet(*workspace, [&dismissed] { dismissed = true; });
    sheet.field()->setText(QStringLiteral("3"));
    sheet.findChildren<QPushButton *>().last()->click();
    EXPECT_TRUE(dismissed);

    showDocument(QString());
    EXPECT_EQ(GoToLineSheet::lineCount(*workspace), 1) << "a new document of one empty line";
}

} // namespace
