#include "Text/TextLayout.h"

#include "Text/TextStorage.h"
#include "TestFont.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Words, punctuation and astral characters, and tabs when asked: piece boundaries have choices
// to make, pairs to respect and tab stops to keep.
QString repeatedLine(qsizetype length, bool tabs)
{
    const QString unit = tabs ? QStringLiteral("alpha,beta\t\U0001F600gamma;delta{} [x] ")
                              : QStringLiteral("alpha,beta \U0001F600gamma;delta{} [x] ");
    QString text;
    while (text.size() < length)
        text += unit;
    return text.left(length);
}

struct Layout {
    TextStorage storage;
    TextLayout layout;

    Layout(const QString &text, bool wraps, qreal columns)
        : storage(text)
        , layout(&storage)
    {
        layout.setFont(testFont());
        layout.setWrapsLines(wraps);
        layout.setContainerWidth(layout.spaceWidth() * columns);
    }

    std::vector<TextLayout::LineFragment> fragments() const
    {
        std::vector<TextLayout::LineFragment> all;
        layout.enumerateLineFragments(TextRange{0, storage.length()}, [&](const TextLayout::LineFragment &f) {
            all.push_back(f);
            return true;
        });
        return all;
    }
};

// Every row of the long line is laid out as the same characters are on a line of their own:
// caret positions, character rectangles and clicks agree, the row's y aside. Rows follow each
// other without gaps, and each offset finds the row that holds it.
void expectRowsAgreeWithShortLines(const Layout &subject, bool wraps, qreal columns, qsizetype step)
{
    const std::vector<TextLayout::LineFragment> rows = subject.fragments();
    ASSERT_EQ(qsizetype(rows.size()), subject.layout.rowCount());
    qsizetype next = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const TextLayout::LineFragment &row = rows[r];
        ASSERT_EQ(row.range.location, next) << "row " << r;
        EXPECT_DOUBLE_EQ(row.rect.top(), qreal(r) * subject.layout.lineHeight());
        next = row.range.end();
        if (r % step != 0 && r + 1 != rows.size())
            continue;
        QString characters = subject.storage.substring(row.range).value();
        if (characters.endsWith(u'\n'))
            characters.chop(1);
        const Layout shortLine(characters, wraps, columns);
        ASSERT_EQ(shortLine.fragments().size(), 1u) << "row " << r;
        const qreal y = row.rect.center().y();
        // The end of a row that continues below belongs to the row after it.
        for (qsizetype i = 0; i < characters.size(); ++i) {
            if (characters.at(i).isLowSurrogate())
                continue;
            const qsizetype offset = row.range.location + i;
            const QRectF caret = subject.layout.caretRect(offset);
            const QRectF expected = shortLine.layout.caretRect(i);
            ASSERT_DOUBLE_EQ(caret.left(), expected.left()) << "offset " << offset;
            ASSERT_DOUBLE_EQ(caret.top(), row.rect.top()) << "offset " << offset;
            EXPECT_DOUBLE_EQ(subject.layout.characterRect(offset).width(), shortLine.layout.characterRect(i).width());
            EXPECT_EQ(subject.layout.lineFragmentForOffset(offset).range, row.range) << "offset " << offset;
            // A click on a row's last character (a space that hangs at a wrap) keeps the caret
            // on the row, which a line of its own need not.
            if (i + 1 == characters.size())
                continue;
            const QPointF click(caret.left() + 0.1, y);
            const qsizetype shortClick = shortLine.layout.offsetForPoint(QPointF(click.x(), 1));
            EXPECT_EQ(subject.layout.offsetForPoint(click), row.range.location + shortClick) << "offset " << offset;
        }
    }
    EXPECT_EQ(next, subject.storage.length());
}

struct Case {
    const char *name;
    bool wraps;
    qreal columns;
    // A wrapped row after the first of a line measures its tab stops from the line's start, as
    // the rows of any wrapped line do, so only unwrapped rows can be compared with tabs.
    bool tabs;
};

class TextLayoutLongLineTest : public testing::TestWithParam<Case> {};

TEST_P(TextLayoutLongLineTest, RowsAgreeWithTheShortLinePathBeforeAndAfterEdits)
{
    const Case c = GetParam();
    Layout subject(QStringLiteral("first\n") + repeatedLine(40'000, c.tabs) + QStringLiteral("\nlast"), c.wraps, c.columns);
    expectRowsAgreeWithShortLines(subject, c.wraps, c.columns, 7);

    // Typing in the middle, deleting across pieces and pasting a long run.
    const qsizetype middle = 6 + 20'000;
    ASSERT_TRUE(subject.storage.replaceCharacters(TextRange{middle, 0}, QStringLiteral("typed ")).has_value());
    expectRowsAgreeWithShortLines(subject, c.wraps, c.columns, 5);
    ASSERT_TRUE(subject.storage.replaceCharacters(TextRange{middle - 3'000, 9'000}, QString()).has_value());
    ASSERT_TRUE(subject.storage.replaceCharacters(TextRange{600, 0}, repeatedLine(12'000, c.tabs)).has_value());
    expectRowsAgreeWithShortLines(subject, c.wraps, c.columns, 5);

    // Typing at the end of the long line, which Ctrl+End and a click past it reach.
    const qsizetype end = subject.storage.lineContentRange(1).end();
    ASSERT_TRUE(subject.storage.replaceCharacters(TextRange{end, 0}, QStringLiteral("!")).has_value());
    const QRectF caret = subject.layout.caretRect(end + 1);
    EXPECT_EQ(subject.layout.offsetForPoint(QPointF(caret.left() + 500, caret.center().y())), end + 1);
    EXPECT_EQ(subject.layout.lineFragmentForOffset(subject.storage.length()).range.location,
              subject.storage.lineStart(2));
    expectRowsAgreeWithShortLines(subject, c.wraps, c.columns, 11);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TextLayoutLongLineTest,
                         testing::Values(Case{"unwrapped", false, 80, true}, Case{"wrapped", true, 72, false}),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace
