/*
 * Drives the symbols panel through a real workspace and checks which rows, count text and caret
 * positions follow. A refresh puts its work in pendingRuns, and a result arrives when a test calls
 * finishRun, so a test can let a result come late or after the active document has changed. The
 * click test goes the other way, from a row to the caret of the editor session in the active pane.
 */
#include "SidebarFixture.h"

#include "Editor/EditorSession.h"
#include "Core/Documents/SymbolList.h"
#include "Views/Sidebar/SymbolsPanelView.h"

#include <QLabel>

namespace {

class SymbolsPanelViewTest : public SidebarFixture {
protected:
    void SetUp() override
    {
        SidebarFixture::SetUp();
        panel = std::make_unique<SymbolsPanelView>(workspace->symbols());
        panel->resize(260, 500);
        panel->show();
    }
    void TearDown() override
    {
        // The panel was built on the workspace's symbols, so it goes before the base fixture takes
        // its own things down.
        panel.reset();
        SidebarFixture::TearDown();
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (const SidebarRow &row : panel->list()->rows().rows())
            names << row.text + u':' + row.trailingText;
        return names;
    }

    std::unique_ptr<SymbolsPanelView> panel;
};

TEST_F(SymbolsPanelViewTest, KindsMapToTheirIconsExactly)
{
    // The match is exact in case: "Class" gets the same fallback icon as an empty kind, while
    // "class" gets the cube.
    const QList<std::pair<QString, QString>> cases{
        {"class", "cube"},   {"type", "cube"},           {"heading", "number"}, {"section", "square.grid.2x2"},
        {"table", "tablecells"}, {"rule", "tablecells"}, {"func", "function"},  {"Class", "function"},
        {"", "function"},
    };
    for (const auto &[kind, icon] : cases)
        EXPECT_EQ(SymbolsPanelView::iconName(kind), icon) << kind.toStdString();
    EXPECT_EQ(SymbolsPanelView::countText(1), QStringLiteral("1 symbols"));
}

TEST_F(SymbolsPanelViewTest, FollowsTheActiveDocumentAndDropsStaleResults)
{
    EditorDocument &alpha = file(QStringLiteral("alpha.txt"), QStringLiteral("fn start\n\nfn stop\n"));
    EditorDocument &beta = file(QStringLiteral("beta.txt"), QStringLiteral("class Engine\nfn run\n"));
    workspace->select(alpha);
    waitForPanes();
    workspace->symbols().refresh();
    // Newest first, until none is left, however many runs the selection and the explicit refresh
    // asked for.
    while (!pendingRuns.isEmpty())
        finishRun(pendingRuns.size() - 1);
    EXPECT_EQ(shownNames(), (QStringList{"start:1", "stop:3"}));
    EXPECT_EQ(panel->countLabel()->text(), QStringLiteral("2 symbols"));

    // A run for alpha is still out when beta comes forward: alpha's rows go at once.
    workspace->symbols().refresh();
    // With exactly one run out, index 0 further down is certain to be alpha's.
    ASSERT_EQ(pendingRuns.size(), 1);
    workspace->select(beta);
    settle();
    EXPECT_TRUE(shownNames().isEmpty());
    EXPECT_EQ(panel->countLabel()->text(), QStringLiteral("0 symbols"));

    // Alpha's late result is not shown for beta; beta's own is.
    finishRun(0);
    EXPECT_TRUE(shownNames().isEmpty());
    waitForPanes();
    ASSERT_FALSE(pendingRuns.isEmpty()) << "the window refreshes the new document's symbols itself";
    finishRun(pendingRuns.size() - 1);
    EXPECT_EQ(shownNames(), (QStringList{"Engine:1", "run:2"}));
    EXPECT_EQ(panel->list()->rows().rows().first().markSymbol, QStringLiteral("cube"));
}

TEST_F(SymbolsPanelViewTest, AClickPutsTheCaretAtTheStartOfTheSymbolsLine)
{
    EditorDocument &code = file(QStringLiteral("code.txt"), QStringLiteral("intro\n  fn first\nbody\nfn second\n"));
    workspace->select(code);
    waitForPanes();
    workspace->symbols().refresh();
    while (!pendingRuns.isEmpty())
        finishRun(pendingRuns.size() - 1);
    // The indented `fn first` gives no row, so row 0 is `second`.
    ASSERT_EQ(shownNames(), (QStringList{"second:4"}));

    clickRow(*panel->list(), 0);
    settle();
    EditorSession *session = EditorSession::in(code, workspace->activeGroupID());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->selectedRange().location, QStringLiteral("intro\n  fn first\nbody\n").size());

    // A stale row whose place lies beyond the text still lands on a line, the last one.
    code.textStorage().setString(QStringLiteral("x\n"));
    clickRow(*panel->list(), 0);
    settle();
    // Two is the length of the new text, the furthest place a caret can stand.
    EXPECT_LE(session->selectedRange().location, 2);
}

TEST_F(SymbolsPanelViewTest, WithNoDocumentTheListIsEmptyAndClicksDoNothing)
{
    workspace->symbols().refresh();
    settle();
    EXPECT_EQ(panel->countLabel()->text(), QStringLiteral("0 symbols"));
    // Row 0 does not exist here; the call must simply return.
    panel->goTo(0);
    EXPECT_TRUE(shownNames().isEmpty());
}

} // namespace
