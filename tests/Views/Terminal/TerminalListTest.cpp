#include "Views/Terminal/TerminalListView.h"

#include "Core/Terminals/TerminalWindowFixture.h"
#include "Core/Window/WindowChrome.h"
#include "Views/Terminal/TerminalDrag.h"
#include "Views/Terminal/TerminalListRow.h"
#include "Views/Terminal/TerminalPaneView.h"
#include "Views/Terminal/TerminalPanelContent.h"
#include "Views/Terminal/TerminalPanelView.h"
#include "support/EventWaits.h"

#include <QTest>

namespace {

class TerminalListTest : public TerminalWindowTest {
protected:
    void SetUp() override
    {
        TerminalWindowTest::SetUp();
        document = opened(QStringLiteral("a.txt"), "a\n");
    }

    // Terminals of the document, in groups as `sizes` says: {2, 1} is a split of two, then one.
    QList<TerminalSession *> makeGroups(const QList<int> &sizes)
    {
        QList<TerminalSession *> made;
        for (int size : sizes) {
            made << terminals().startDocumentTerminal(*document, false, true);
            for (int pane = 1; pane < size; ++pane)
                made << terminals().splitTerminal(*document);
        }
        return made;
    }
    // Each group's terminals by their instance numbers.
    QList<QList<int>> groupsByNumber() const
    {
        QList<QList<int>> numbers;
        for (const TerminalPanes &group : terminals().groups().groups) {
            numbers.append(QList<int>());
            for (const QUuid &id : group.ids())
                numbers.last() << terminals().session(id)->instance();
        }
        return numbers;
    }
    QList<qsizetype> launches(const QList<TerminalSession *> &sessions) const
    {
        QList<qsizetype> counts;
        for (TerminalSession *session : sessions)
            counts << fake(session).launches.size();
        return counts;
    }
    static void settle() { ASSERT_TRUE(EventWaits::drainPostedEvents()); }

    EditorDocument *document = nullptr;
};

TEST_F(TerminalListTest, PayloadTable)
{
    TerminalSession *open = makeGroups({1}).first();
    const QString id = open->id().toString(QUuid::WithoutBraces).toUpper();
    TerminalSession *closed = terminals().startDocumentTerminal(*document, false, true);
    const QString closedID = closed->id().toString(QUuid::WithoutBraces).toUpper();
    terminals().close(*closed, false);
    // Another window's terminal.
    std::unique_ptr<Workspace> other = make();
    EditorDocument *elsewhere = other->open(write(QStringLiteral("b.txt"), "b\n"));
    TerminalSession *foreign = other->terminals().startDocumentTerminal(*elsewhere, false, true);

    struct Case {
        const char *name;
        QStringList strings;
        bool found;
    };
    const QList<Case> cases = {
        {"exact", {QStringLiteral("halvenor.terminal:") + id}, true},
        {"lower-case id", {QStringLiteral("halvenor.terminal:") + id.toLower()}, true},
        {"as the payload writes it", {TerminalDrag::payload(*open)}, true},
        {"prefix in another case", {QStringLiteral("Halvenor.terminal:") + id}, false},
        {"leading space", {QStringLiteral(" halvenor.terminal:") + id}, false},
        {"a character missing", {QStringLiteral("halvenor.terminal:") + id.chopped(1)}, false},
        {"a character added", {QStringLiteral("halvenor.terminal:") + id + u'0'}, false},
        {"braces", {QStringLiteral("halvenor.terminal:{") + id + u'}'}, false},
        {"a closed terminal", {QStringLiteral("halvenor.terminal:") + closedID}, false},
        {"another window's", {TerminalDrag::payload(*foreign)}, false},
        {"valid only as the second string", {QStringLiteral("text"), TerminalDrag::payload(*open)}, false},
        {"no strings", {}, false},
        {"a megabyte of text", {QStringLiteral("halvenor.terminal:") + QString(1 << 20, u'A')}, false},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(TerminalDrag::session(item.strings, terminals()), item.found ? open : nullptr);
    }
    other.reset();
}

TEST_F(TerminalListTest, RowMarksTable)
{
    const QList<TerminalSession *> made = makeGroups({3, 1});
    TerminalListView list(*workspace);
    list.show();
    settle();
    ASSERT_EQ(list.rows().size(), 4);
    // The single terminal's group is on screen, so the split's panes show no split mark.
    QStringList seen;
    for (TerminalListRow *row : list.rows())
        seen << row->markerText() + u'|' + row->titleText() + u'|' + row->status() + u'|' + (row->isFocused() ? u'*' : u'-');
    EXPECT_EQ(seen, QStringList({QStringLiteral("┌|a.txt||-"), QStringLiteral("├|a.txt 2||-"), QStringLiteral("└|a.txt 3||-"),
                                 QStringLiteral("|a.txt 4||*")}));

    // The split on screen, its second pane focused: the others show elsewhere; an exit shows.
    terminals().select(*made.at(1));
    made.at(2)->terminate();
    settle();
    seen.clear();
    for (TerminalListRow *row : list.rows())
        seen << row->status() + u'|' + (row->isFocused() ? u'*' : u'-');
    EXPECT_EQ(seen, QStringList({QStringLiteral("elsewhere|-"), QStringLiteral("|*"), QStringLiteral("exited|-"),
                                 QStringLiteral("|-")}));
    EXPECT_FALSE(list.rows().first()->closeButtonTakesClicks());
}

// Drops on rows and below them regroup without restarting a shell; refused ones change nothing.
TEST_F(TerminalListTest, DropTable)
{
    const QList<TerminalSession *> made = makeGroups({2, 1, 3});
    TerminalListView list(*workspace);
    list.show();
    settle();
    const QList<qsizetype> before = launches(made);
    const auto rowOf = [&](TerminalSession *session) {
        for (TerminalListRow *row : list.rows())
            if (row->session() == session)
                return row;
        return static_cast<TerminalListRow *>(nullptr);
    };
    // On its own row: refused.
    EXPECT_FALSE(rowOf(made.at(0))->dropStrings({TerminalDrag::payload(*made.at(0))}));
    EXPECT_EQ(groupsByNumber(), QList<QList<int>>({{1, 2}, {3}, {4, 5, 6}}));
    // The split's second terminal onto the single terminal's row: its own group before it.
    EXPECT_TRUE(rowOf(made.at(2))->dropStrings({TerminalDrag::payload(*made.at(1))}));
    EXPECT_EQ(groupsByNumber(), QList<QList<int>>({{1}, {2}, {3}, {4, 5, 6}}));
    EXPECT_EQ(terminals().selectedSession(), made.at(1));
    settle();
    // The group of three's last terminal onto its leader's row: out into a group before it.
    EXPECT_TRUE(rowOf(made.at(4))->dropStrings({TerminalDrag::payload(*made.at(5))}));
    EXPECT_EQ(groupsByNumber(), QList<QList<int>>({{1}, {2}, {3}, {6}, {4, 5}}));
    settle();
    // Below the rows: a terminal sharing a group becomes the last group.
    EXPECT_TRUE(list.dropStringsBelowRows({TerminalDrag::payload(*made.at(3))}));
    EXPECT_EQ(groupsByNumber(), QList<QList<int>>({{1}, {2}, {3}, {6}, {5}, {4}}));
    EXPECT_FALSE(list.dropStringsBelowRows({QStringLiteral("halvenor.terminal:nothing")}));
    EXPECT_EQ(launches(made), before);
}

// A pane takes a terminal of another group beside it while the group has room.
TEST_F(TerminalListTest, PaneDropsJoinGroupsWithRoom)
{
    const QList<TerminalSession *> made = makeGroups({3, 1, 1});
    TerminalPaneView full(*made.at(0), true, *workspace);
    TerminalPaneView single(*made.at(3), false, *workspace);
    EXPECT_FALSE(full.dropStrings({TerminalDrag::payload(*made.at(4))}));
    EXPECT_FALSE(full.dropStrings({TerminalDrag::payload(*made.at(1))}));
    EXPECT_FALSE(single.dropStrings({TerminalDrag::payload(*made.at(3))}));
    EXPECT_EQ(groupsByNumber(), QList<QList<int>>({{1, 2, 3}, {4}, {5}}));
    EXPECT_TRUE(single.dropStrings({TerminalDrag::payload(*made.at(4))}));
    EXPECT_EQ(groupsByNumber(), QList<QList<int>>({{1, 2, 3}, {4, 5}}));
    EXPECT_EQ(terminals().selectedSession(), made.at(4));
}

// The list shows beside the panes only while more than one terminal is open and it is on.
TEST_F(TerminalListTest, TheListShowsWithTwoTerminalsAndClampsADamagedWidth)
{
    TerminalPanelView panel(*workspace, [] { return 0.0; });
    panel.resize(1000, 300);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Shown, the panel starts the document's terminal itself.
    settle();
    ASSERT_EQ(terminals().openSessions().size(), 1);
    EXPECT_EQ(panel.content().list(), nullptr);
    makeGroups({1});
    settle();
    ASSERT_NE(panel.content().list(), nullptr);
    EXPECT_EQ(panel.content().list()->width(), 170);
    workspace->chrome().setTerminalListWidth(1e9);
    settle();
    EXPECT_LE(panel.content().list()->width(), 500);
    EXPECT_EQ(workspace->chrome().terminalListWidth(), 1e9);
    workspace->chrome().setShowTerminalList(false);
    settle();
    EXPECT_EQ(panel.content().list(), nullptr);
}

} // namespace
