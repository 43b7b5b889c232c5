// A preview table written back as a Markdown pipe table, as the copy actions put it on the
// clipboard.

#include "Core/Preview/PreviewTable.h"

#include "PreviewTestValues.h"

#include <gtest/gtest.h>

using namespace PreviewTestValues;

namespace {

// The flags of styled run bold, italic, code, struck through, and the link target comes last.
PreviewSpan codeSpan(const QString &text)
{
    return styled(text, false, false, true);
}

PreviewSpan linkSpan(const QString &text, const QString &target)
{
    return styled(text, false, false, false, false, target);
}

// The table has no headers, so its Markdown starts with a blank header line and a dash line, and
// the cell's row is the third line.
PreviewTable oneCell(PreviewTable::Cell cell)
{
    PreviewTable table;
    table.rows = {{std::move(cell)}};
    return table;
}

// The row line of a one-cell table.
QString cellLine(PreviewTable::Cell cell)
{
    return oneCell(std::move(cell)).markdown().section(u'\n', 2, 2);
}

} // namespace

TEST(PreviewTableMarkdownTest, PadsEveryColumnToItsWidestCell)
{
    PreviewTable table;
    table.headers = {{plain("a")}, {plain("bc")}};
    table.rows = {{{styled("x|y", true)}, {}}};
    // Width is measured after marks and escapes are added: bold x|y becomes eight characters with
    // its four asterisks and one backslash, so the first column is eight wide. The second holds
    // only "bc" but gets the minimum width of three.
    EXPECT_EQ(table.markdown(), QStringLiteral("| a        | bc  |\n"
                                               "| -------- | --- |\n"
                                               "| **x\\|y** |     |"));
}

TEST(PreviewTableMarkdownTest, MissingHeadersRowsAndCells)
{
    PreviewTable headersOnly;
    headersOnly.headers = {{plain("Name")}, {plain("x")}};
    EXPECT_EQ(headersOnly.markdown(), QStringLiteral("| Name | x   |\n| ---- | --- |"));

    PreviewTable rowsOnly;
    // The second row is one cell short and is filled with a blank, so each line has the same
    // number of pipes.
    rowsOnly.rows = {{{plain("1")}, {plain("2")}}, {{plain("3")}}};
    EXPECT_EQ(rowsOnly.markdown(), QStringLiteral("|     |     |\n| --- | --- |\n| 1   | 2   |\n| 3   |     |"));

    // A table with no columns is still written with one blank column, which keeps the output a
    // valid pipe table.
    EXPECT_EQ(PreviewTable().markdown(), QStringLiteral("|     |\n| --- |"));

    PreviewTable narrow;
    narrow.headers = {{plain("a")}};
    narrow.rows = {{{plain("b")}}, {{}}};
    EXPECT_EQ(narrow.markdown(), QStringLiteral("| a   |\n| --- |\n| b   |\n|     |"));
}

// Neighbouring spans with the same style and target share one pair of marks, so bold a and bold b
// give **ab**. Spans that share a target but differ in style stay separate links.
TEST(PreviewTableMarkdownTest, SpansAsMarks)
{
    struct Row {
        PreviewTable::Cell cell;
        const char *expected;
    };
    // Outer spaces move outside the marks, including the wide and no-break ones, and a styled span
    // of blanks alone loses its marks. Code containing a backtick gets a longer fence with inner
    // spaces, and a pipe is escaped even inside code. Line feeds, alone or after a carriage
    // return, become one space because a row must stay on one line.
    const std::vector<Row> rows = {
        {{styled(" hi ", true)}, "|  **hi**  |"},
        {{styled("   ", true)}, "|     |"},
        {{styled("", false, true)}, "|     |"},
        {{styled(" ", false, false, false, true)}, "|     |"},
        {{codeSpan("")}, "| ``  |"},
        {{codeSpan("a`b")}, "| `` a`b `` |"},
        {{codeSpan("a|b")}, "| `a\\|b` |"},
        {{plain("one\ntwo\r\nthree\rfour")}, "| one two three\rfour |"},
        {{linkSpan("site", "https://example.com/a b")}, "| [site](<https://example.com/a b>) |"},
        {{linkSpan("site", "https://example.com/")}, "| [site](https://example.com/) |"},
        {{styled("all", true, true, false, true, QStringLiteral("x"))}, "| [***~~all~~***](x) |"},
        {{styled("c", true, false, true)}, "| **`c`** |"},
        {{styled("a", true), styled("b", true), plain("c"), styled("d", true)}, "| **ab**c**d** |"},
        {{linkSpan("a", "x"), linkSpan("b", "x"), linkSpan("c", "y")}, "| [ab](x)[c](y) |"},
        {{styled("a", true, false, false, false, QStringLiteral("x")), linkSpan("b", "x")}, "| [**a**](x)[b](x) |"},
        {{plain("\u00e9\u00e8\u00e0")}, "| \u00e9\u00e8\u00e0 |"},
        {{plain("e\u0301e\u0301e\u0301e\u0301")}, "| e\u0301e\u0301e\u0301e\u0301 |"},
        {{styled("\u3000wide\u00a0", false, true)}, "| \u3000*wide*\u00a0 |"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(cellLine(row.cell), QString::fromUtf8(row.expected)) << row.expected;
}

TEST(PreviewTableMarkdownTest, WidthsCountCharacters)
{
    PreviewTable table;
    // The emoji takes two UTF-16 units and the accented e in the row takes two code points, yet
    // each counts as one character. The emoji therefore gets three spaces of padding to match
    // "abcd".
    table.headers = {{plain("\u00e9\u00e8\u00e0")}, {plain("\U0001F600")}};
    table.rows = {{{plain("e\u0301")}, {plain("abcd")}}};
    EXPECT_EQ(table.markdown(), QStringLiteral("| \u00e9\u00e8\u00e0 | \U0001F600    |\n| --- | ---- |\n| e\u0301   | abcd |"));
}
