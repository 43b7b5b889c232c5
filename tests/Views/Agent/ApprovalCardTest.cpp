// The approval card: the question, the target, the edit as diff lines, the summary, and the
// marker that keeps a long edit from being allowed unseen.

#include "Views/Agent/ApprovalCard.h"
#include "Views/Terminal/TerminalElidedLabel.h"

#include "support/IsolatedTest.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace ApprovalCardTests {

using CardLine = ApprovalCard::PatchLine;
using CardColour = ApprovalCard::LineColour;

// card() hands the card two callbacks that count clicks in allowed and denied. The counts belong
// to the fixture, so cards made in one test add to the same two numbers. The callbacks hold a
// pointer to the fixture, which the cards, local to the tests, do not outlive.
class ApprovalCardTest : public IsolatedTest {
protected:
    std::unique_ptr<ApprovalCard> card(const AgentApprovalRequest &request)
    {
        auto made = std::make_unique<ApprovalCard>(request, [this] { ++allowed; }, [this] { ++denied; });
        made->resize(320, 400);
        made->show();
        return made;
    }
    int allowed = 0;
    int denied = 0;
};

// A patch of `count` added lines.
QString addedLines(int count)
{
    // The header line is not a row of the card: addedLines(60) has 61 lines of text and shows 60
    // rows.
    QString patch = u"@@ -0,0 +1,%1 @@\n"_qs.arg(count);
    for (int line = 1; line <= count; ++line)
        patch += u"+line %1\n"_qs.arg(line);
    return patch;
}

TEST_F(ApprovalCardTest, TheEditorsPrefixGoesOnlyFromTheStart)
{
    // The prefix is taken off once and from the start alone: a doubled prefix keeps its second
    // copy, and tool_mcp__halvenor__x stays whole.
    const std::pair<const char *, const char *> cases[] = {
        {"mcp__halvenor__replace_lines", "replace_lines"},
        {"Edit", "Edit"},
        {"tool_mcp__halvenor__x", "tool_mcp__halvenor__x"},
        {"mcp__halvenor__mcp__halvenor__x", "mcp__halvenor__x"},
    };
    for (const auto &[name, shown] : cases)
        EXPECT_EQ(ApprovalCard::shownToolName(QString::fromUtf8(name)), QString::fromUtf8(shown));
    auto shown = card({.toolName = u"mcp__halvenor__replace_lines"_qs});
    EXPECT_EQ(shown->question()->text(), u"Allow replace_lines?"_qs);
    shown->allowButton()->click();
    shown->denyButton()->click();
    // The card does not shut itself after an answer: the second click still counts, so taking the
    // card away is left to its owner.
    EXPECT_EQ(std::pair(allowed, denied), std::pair(1, 1));
}

TEST_F(ApprovalCardTest, APatchShowsAsDiffLinesInsteadOfTheSummary)
{
    auto shown = card({.toolName = u"Edit"_qs,
                       .summary = u"replace lines 2–3"_qs,
                       .target = u"/a/very/long/folder/path/that/goes/on/and/on/abcd.txt"_qs,
                       .patch = u"@@ -1,4 +1,3 @@\n a\n-b\n+x\n-c\n d\n@@ -20,1 +19,1 @@\n-old\n+new\n"_qs});
    EXPECT_FALSE(shown->summary());
    ASSERT_TRUE(shown->patchBox());
    EXPECT_LE(shown->patchBox()->maximumHeight(), ApprovalCard::patchBoxHeight);
    // The first hunk header gives no row and the second gives the gap row between the hunks, so
    // hunks of five and two lines make eight rows.
    const QList<CardLine> expected = {{u" a"_qs, CardColour::clear}, {u"-b"_qs, CardColour::red},    {u"+x"_qs, CardColour::green},
                                  {u"-c"_qs, CardColour::red},   {u" d"_qs, CardColour::clear},  {u" \u22ef"_qs, CardColour::clear},
                                  {u"-old"_qs, CardColour::red}, {u"+new"_qs, CardColour::green}};
    EXPECT_EQ(shown->shownLines(), expected);
    EXPECT_FALSE(shown->moreRows());
    ASSERT_TRUE(shown->target());
    EXPECT_EQ(shown->target()->fullText(), u"/a/very/long/folder/path/that/goes/on/and/on/abcd.txt"_qs);
    // Elided here at a fixed 120 pixels, apart from the label's own width in the card. Cutting in
    // the middle keeps both the start of the path and the file name.
    const QString drawn = TerminalElidedLabel::elided(shown->target()->fullText(), Qt::ElideMiddle,
                                                      shown->target()->fontMetrics(), 120);
    EXPECT_TRUE(drawn.startsWith(u'/') && drawn.endsWith(u"abcd.txt"_qs) && drawn.contains(u'…')) << drawn.toStdString();
}

TEST_F(ApprovalCardTest, WithoutAPatchTheSummaryShowsInFourLinesAtMost)
{
    auto shown = card({.toolName = u"Bash"_qs, .summary = u"1\n2\n3\n4\n5\n6"_qs});
    ASSERT_TRUE(shown->summary());
    EXPECT_LE(shown->summary()->maximumHeight(), 4 * shown->summary()->fontMetrics().lineSpacing());
    EXPECT_FALSE(shown->patchBox());
    auto bare = card({.toolName = u"Bash"_qs});
    EXPECT_FALSE(bare->summary());
    EXPECT_FALSE(bare->patchBox());
    EXPECT_FALSE(bare->target());
    // An empty patch is not a missing one: the request still counts as an edit, so the box appears
    // without lines and the summary is left out.
    auto empty = card({.toolName = u"Edit"_qs, .summary = u"s"_qs, .patch = QString()});
    ASSERT_TRUE(empty->patchBox());
    EXPECT_TRUE(empty->shownLines().isEmpty());
    EXPECT_FALSE(empty->summary());
}

TEST_F(ApprovalCardTest, AnEditPastSixtyRowsSaysSoAndShowsEveryRowOnRequest)
{
    // Sixty rows are the limit: 60 fit without a marker, 61 leave 1 over, and 300 leave 300 - 60 =
    // 240.
    const struct {
        int rows;
        const char *marker;
    } cases[] = {{60, nullptr}, {61, "… 1 more rows"}, {300, "… 240 more rows"}};
    for (const auto &row : cases) {
        auto shown = card({.toolName = u"Write"_qs, .patch = addedLines(row.rows)});
        EXPECT_EQ(shown->shownLines().size(), std::min(row.rows, 60)) << row.rows;
        if (!row.marker) {
            EXPECT_FALSE(shown->moreRows()) << row.rows;
            continue;
        }
        ASSERT_TRUE(shown->moreRows() && shown->showAll()) << row.rows;
        EXPECT_EQ(shown->moreRows()->text(), QString::fromUtf8(row.marker));
        shown->showAll()->click();
        EXPECT_EQ(shown->shownLines().size(), row.rows);
        EXPECT_EQ(shown->shownLines().last().text, u"+line %1"_qs.arg(row.rows));
        EXPECT_TRUE(shown->moreRows()->isHidden());
        // Even with 300 rows showing, the box keeps to its height limit, so the card does not grow
        // with the edit.
        EXPECT_LE(shown->patchBox()->height(), ApprovalCard::patchBoxHeight);
    }
}

} // namespace ApprovalCardTests
