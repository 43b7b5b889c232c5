/*
 * Checks tab and pane operations on a Workspace through a compact text picture of its panes, so a
 * case reads as before, action, after. `arrange` turns such strings into groups with selections
 * and sessions, and `describe` turns the live groups back into strings for comparison. Sessions do
 * not show in that picture, so tests that care about them take pointers before the action and
 * compare afterwards, which tells a moved session from a recreated one. Letters stand for
 * documents by position, so everything rests on the document order that SetUp creates.
 */
#include "WorkspaceFixture.h"

#include "Core/Documents/SymbolList.h"
#include "Core/Window/WindowChrome.h"
#include "support/EventWaits.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Panes are written as one string each: the tabs' document letters in tab order, the selected
// one followed by "*", e.g. {"A B*", "", "C*"}. The active pane is given by index.
using Panes = QStringList;

class WorkspacePanesTest : public WorkspaceFixture {
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        // One document per letter, so that `letters.at(i)` names `documents().at(i)`. `doc` and
        // `describe` both index by this pairing; a document inserted or closed among the five
        // would shift the names.
        for (qsizetype index = 0; index < letters.size(); ++index)
            addDocument();
    }

    // A letter outside A to E gives index -1, which `at` does not accept.
    EditorDocument &doc(QChar letter) { return *workspace->documents().at(letters.indexOf(letter)); }
    QUuid id(QChar letter) { return doc(letter).id(); }

    // Lays fresh panes out as described, with a session for every tab. The pane count must be
    // the layout's, so setting the layout folds nothing.
    void arrange(SplitLayout layout, const Panes &panes, qsizetype active)
    {
        QList<EditorGroup> groups(panes.size());
        for (qsizetype index = 0; index < panes.size(); ++index) {
            EditorGroup &group = groups[index];
            for (QString tab : panes.at(index).split(u' ', Qt::SkipEmptyParts)) {
                // The star is cut off before the lookup: "B*" becomes "B", sets the selection to
                // B's id and then joins the tab list like the others. With no star `selectedID`
                // keeps its initial value, and some rows depend on that.
                if (tab.endsWith(u'*')) {
                    tab.chop(1);
                    group.selectedID = id(tab.front());
                }
                group.documentIDs << id(tab.front());
                // Asking the document for a pane's session creates it when there is none. The
                // fixture's own `session` only looks, so without this call it would return null
                // for the new panes.
                doc(tab.front()).session(group.id);
            }
        }
        // The groups go in before the active id, which names one of them, and before the layout,
        // whose pane count they already match.
        workspace->setGroups(groups);
        workspace->setActiveGroupID(groups.at(active).id);
        workspace->setLayout(layout);
        // A failed ASSERT leaves only this helper, so the calling test runs on. The check also
        // shows that the setters took the picture as given, for example that "A B C" gained no
        // selection.
        ASSERT_EQ(describe(), panes);
    }

    Panes describe() const
    {
        Panes panes;
        for (const EditorGroup &group : workspace->groups()) {
            QStringList tabs;
            for (const QUuid &tab : group.documentIDs) {
                QString name;
                for (qsizetype index = 0; index < letters.size(); ++index)
                    if (workspace->documents().at(index)->id() == tab)
                        name = letters.at(index);
                // An id that belongs to none of the five documents becomes "?", so a stray tab
                // fails the comparison instead of showing as an empty name.
                if (name.isEmpty())
                    name = QStringLiteral("?");
                tabs << (group.selectedID == tab ? name + u'*' : name);
            }
            panes << tabs.join(u' ');
        }
        return panes;
    }

    // Finds the session held for the pane at this index, or null. Because it never creates one, a
    // session that was lost in a move shows up as a mismatch. The cast relies on the fixture's
    // documents holding FakeSession objects.
    FakeSession *session(QChar letter, qsizetype pane)
    {
        const QUuid paneID = workspace->groups().at(pane).id;
        for (const auto &held : doc(letter).sessions())
            if (held->paneID() == paneID)
                return static_cast<FakeSession *>(held.get());
        return nullptr;
    }

    const QString letters = QStringLiteral("ABCDE");
};

TEST_F(WorkspacePanesTest, LayoutChangesFoldSurplusPanesIntoTheLastKeptOne)
{
    // In the second row the active pane 2 is folded away, so pane 0 becomes active. Its tabs A B
    // are followed by C from "C* A", whose A is already there, then D and E. The selection stays
    // on A because the kept pane had one.
    const struct {
        const char *name;
        SplitLayout from;
        Panes before;
        qsizetype activeBefore;
        SplitLayout to;
        Panes after;
        qsizetype activeAfter;
    } rows[] = {
        {"a grid appends empty panes", SplitLayout::single, {"A B*"}, 0, SplitLayout::grid, {"A B*", "", "", ""}, 0},
        {"tabs of panes 2 to 4 join pane 1 in order, once each",
         SplitLayout::grid, {"A* B", "C* A", "D*", "E"}, 2, SplitLayout::single, {"A* B C D E"}, 0},
        {"a kept pane without selection takes the first folded one's",
         SplitLayout::grid, {"", "C* A", "D*", ""}, 1, SplitLayout::single, {"C* A D"}, 0},
        {"three columns to two rows folds pane 3 into pane 2",
         SplitLayout::threeColumns, {"A*", "B*", "C* D"}, 0, SplitLayout::twoRows, {"A*", "B* C D"}, 0},
        {"an active pane that stays stays active",
         SplitLayout::twoColumns, {"A*", "B*"}, 1, SplitLayout::twoRows, {"A*", "B*"}, 1},
        {"the same layout changes nothing", SplitLayout::twoColumns, {"A*", "B*"}, 1, SplitLayout::twoColumns,
         {"A*", "B*"}, 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        arrange(row.from, row.before, row.activeBefore);
        // Read before the change: the pane that ends up active must be one that already existed,
        // under the same id, and not a new pane at the same index.
        const QUuid activeID = workspace->groups().at(row.activeAfter).id;
        workspace->setLayout(row.to);
        EXPECT_EQ(workspace->layout(), row.to);
        EXPECT_EQ(workspace->groups().size(), SplitLayouts::paneCount(row.to));
        EXPECT_EQ(describe(), row.after);
        EXPECT_EQ(workspace->activeGroupIndex(), row.activeAfter);
        EXPECT_EQ(workspace->activeGroupID(), activeID);
    }
}

TEST_F(WorkspacePanesTest, FoldingMovesSessionsAndDropsTheSecondOfADocument)
{
    arrange(SplitLayout::grid, {"A*", "B* A", "", ""}, 0);
    // Both pointers are taken while the panes still exist, since the lookup goes by pane. B has no
    // session in pane 0 and its own moves over; A has one in each, and the kept pane's wins.
    FakeSession *movedB = session(u'B', 1);
    FakeSession *keptA = session(u'A', 0);
    workspace->setLayout(SplitLayout::single);
    EXPECT_EQ(session(u'B', 0), movedB);
    EXPECT_EQ(session(u'A', 0), keptA);
    EXPECT_EQ(doc(u'A').sessions().size(), 1u) << "the folded pane's session of A is gone";
}

TEST_F(WorkspacePanesTest, StepsWrapAroundWithATrueModulo)
{
    // C++ `%` keeps the sign of the dividend, so -1 % 3 is -1 and not the wanted 2. Other traces
    // from index 1 of three tabs: 1 + 7 = 8 gives 2, which is C, and 1 - 300 = -299 gives 1, so B
    // stays.
    const struct {
        Panes tabs;
        qsizetype offset;
        Panes after;
    } rows[] = {
        {{"A* B C"}, -1, {"A B C*"}},
        {{"A B C*"}, 1, {"A* B C"}},
        {{"A B C"}, 1, {"A B* C"}}, // no selection counts as the first
        {{"A B* C"}, -4, {"A* B C"}},
        {{"A B* C"}, 7, {"A B C*"}},
        {{"A B* C"}, -300, {"A B* C"}},
    };
    for (const auto &row : rows) {
        arrange(SplitLayout::single, row.tabs, 0);
        workspace->selectTab(row.offset);
        EXPECT_EQ(describe(), row.after) << row.offset;
    }

    arrange(SplitLayout::threeColumns, {"A*", "B*", "C*"}, 0);
    const struct {
        qsizetype offset;
        // These steps are not rearranged in between; each starts where the last one ended. From
        // pane 0: -1 gives 2, +1 gives 0, -5 gives 1, +4 gives 2 and -301 gives 1.
        qsizetype active;
    } panes[] = {{-1, 2}, {1, 0}, {-5, 1}, {4, 2}, {-301, 1}};
    for (const auto &step : panes) {
        workspace->focusGroup(step.offset);
        EXPECT_EQ(workspace->activeGroupIndex(), step.active) << step.offset;
    }

    arrange(SplitLayout::single, {"A*"}, 0);
    workspace->focusGroup(1);
    EXPECT_EQ(workspace->groups().size(), 1);
}

TEST_F(WorkspacePanesTest, TabByNumberIgnoresNumbersOutsideTheTabs)
{
    arrange(SplitLayout::single, {"A* B C"}, 0);
    // Tab numbers count from 1, so with three tabs 0 and 4 lie just outside the range on either
    // side.
    for (qsizetype number : {0, -1, 4})
        workspace->selectTabNumber(number);
    EXPECT_EQ(describe(), Panes{"A* B C"});
    workspace->selectTabNumber(3);
    EXPECT_EQ(describe(), Panes{"A B C*"});
}

TEST_F(WorkspacePanesTest, MovingTheActiveTabFromOnePaneSplitsAndTakesTheSession)
{
    // The tab after the moved one takes over the selection in the old pane, or the one before it
    // when the last tab moves. Moving the only tab leaves that pane empty but present.
    const struct {
        Panes before;
        Panes after;
    } rows[] = {
        {{"A B* C"}, {"A C*", "B*"}},
        {{"A B C*"}, {"A B*", "C*"}},
        {{"B*"}, {"", "B*"}},
    };
    for (const auto &row : rows) {
        arrange(SplitLayout::single, row.before, 0);
        const QString movedLetter = row.after.at(1).left(1);
        // The moved document is read from the expected second pane, "B*" giving B, and its session
        // is fetched before the move, while it still belongs to pane 0.
        FakeSession *moving = session(movedLetter.front(), 0);
        workspace->moveActiveTab(1);
        EXPECT_EQ(workspace->layout(), SplitLayout::twoColumns);
        EXPECT_EQ(describe(), row.after);
        EXPECT_EQ(workspace->activeGroupIndex(), 1);
        EXPECT_EQ(session(movedLetter.front(), 1), moving);
    }
}

TEST_F(WorkspacePanesTest, ADocumentShownInTwoPanesHasOneSessionInEach)
{
    arrange(SplitLayout::twoColumns, {"A* B", ""}, 0);
    workspace->clone(id(u'A'), 1);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(describe(), (Panes{"A* B", "A*"}));
    EXPECT_EQ(workspace->documents().count(&doc(u'A')), 1);
    EXPECT_EQ(workspace->groupIndices(id(u'A')), (QList<qsizetype>{0, 1}));
    DocumentSession *left = doc(u'A').session(workspace->groups().at(0).id);
    DocumentSession *right = doc(u'A').session(workspace->groups().at(1).id);
    EXPECT_NE(left, right);
    EXPECT_EQ(doc(u'A').sessions().size(), 2u);

    // Moving it into the pane that already shows it leaves one tab there, with the moved session.
    workspace->move(id(u'A'), 0, 1, 0);
    EXPECT_EQ(describe(), (Panes{"B*", "A*"}));
    // The session that came along from pane 0 replaces the one pane 1 had, so the view the user
    // moved survives and the document is back to one session.
    EXPECT_EQ(session(u'A', 1), left);
    EXPECT_EQ(doc(u'A').sessions().size(), 1u);

    // Out-of-range panes and closed documents are passed over.
    workspace->clone(id(u'B'), 2);
    workspace->clone(QUuid::createUuid(), 1);
    workspace->move(id(u'B'), std::nullopt, -1, std::nullopt);
    EXPECT_EQ(describe(), (Panes{"B*", "A*"}));
}

TEST_F(WorkspacePanesTest, AStaleSourcePaneIsLookedUpAgain)
{
    arrange(SplitLayout::twoColumns, {"A*", "B* C"}, 0);
    FakeSession *moving = session(u'C', 1);
    // The caller thinks C is in pane 0, or in a pane that no longer exists.
    for (qsizetype stale : {0, 5}) {
        // The given source is only a hint. C is in pane 1 both times, and must be taken from there
        // whether the hint names an existing pane without C or no pane at all.
        workspace->move(id(u'C'), stale, 0, std::nullopt);
        EXPECT_EQ(describe(), (Panes{"A C*", "B*"})) << stale;
        EXPECT_EQ(session(u'C', 0), moving);
        // Puts C back for the next round. It is now the selected tab of pane 1, yet taking it away
        // again leaves "B*", so both rounds expect the same picture.
        workspace->move(id(u'C'), std::nullopt, 1, std::nullopt);
    }
}

TEST_F(WorkspacePanesTest, TabListPrimitives)
{
    const auto run = [this](const Panes &before, const std::function<void()> &act, const Panes &after) {
        arrange(SplitLayout::single, before, 0);
        act();
        EXPECT_EQ(describe(), after);
    };
    // Insert positions are clamped: 99 becomes the end and -2 the start. A document that is
    // already a tab is selected where it stands, not moved.
    run({"A B C"}, [&] { workspace->insert(id(u'D'), 0, 99); }, {"A B C D*"});
    run({"A B C"}, [&] { workspace->insert(id(u'D'), 0, -2); }, {"D* A B C"});
    run({"A B* C"}, [&] { workspace->insert(id(u'C'), 0, 0); }, {"A B C*"});
    run({"A B* C"}, [&] { workspace->reorder(id(u'A'), 0, std::nullopt); }, {"B* C A"});
    // The target index counts in the list without the moved tab: taking A out of A B C D leaves B
    // C D, and index 2 then gives B C A D. No index means the end, and a document that is not in
    // the pane is ignored.
    run({"A B C D"}, [&] { workspace->reorder(id(u'A'), 0, 2); }, {"B C A D"});
    run({"A B C D"}, [&] { workspace->reorder(id(u'D'), 0, 1); }, {"A D B C"});
    run({"A B C"}, [&] { workspace->reorder(id(u'E'), 0, 0); }, {"A B C"});
    run({"A B* C"}, [&] { workspace->removeFromGroup(0, id(u'B')); }, {"A C*"});
    run({"A B C*"}, [&] { workspace->removeFromGroup(0, id(u'C')); }, {"A B*"});
    run({"A*"}, [&] { workspace->removeFromGroup(0, id(u'A')); }, {""});
    run({"A* B"}, [&] { workspace->removeFromGroup(0, id(u'B')); }, {"A*"});
    run({"A* B"}, [&] { workspace->removeFromGroup(3, id(u'B')); }, {"A* B"});
}

TEST_F(WorkspacePanesTest, SplittingShowsTheActiveDocumentInTheNewLastPane)
{
    arrange(SplitLayout::twoRows, {"A*", "B*"}, 1);
    // Two rows grow to the four panes of the grid. B goes to the last pane, so pane 2 stays empty.
    // A second split finds the grid already full and changes nothing.
    workspace->splitEditor();
    EXPECT_EQ(workspace->layout(), SplitLayout::grid);
    EXPECT_EQ(describe(), (Panes{"A*", "B*", "", "B*"}));
    EXPECT_EQ(workspace->activeGroupIndex(), 3);
    workspace->splitEditor();
    EXPECT_EQ(describe(), (Panes{"A*", "B*", "", "B*"}));

    // Without an active document the split still happens.
    arrange(SplitLayout::single, {""}, 0);
    workspace->splitEditor();
    EXPECT_EQ(describe(), (Panes{"", ""}));
    EXPECT_EQ(workspace->activeGroupIndex(), 1);
}

TEST_F(WorkspacePanesTest, SelectingShowsADocumentWhereItIsOrInTheActivePane)
{
    arrange(SplitLayout::twoColumns, {"A*", "B C*"}, 0);
    workspace->setShowingWelcome(true);
    workspace->select(doc(u'B'));
    EXPECT_FALSE(workspace->isShowingWelcome());
    EXPECT_EQ(describe(), (Panes{"A*", "B* C"}));
    EXPECT_EQ(workspace->activeGroupIndex(), 1);
    // D is in no pane, so it lands in the active one. That is pane 1 only because selecting B just
    // before made it active.
    workspace->select(doc(u'D'));
    EXPECT_EQ(describe(), (Panes{"A*", "B C D*"}));
    workspace->activateGroup(0);
    workspace->select(doc(u'A'));
    workspace->activateGroup(7);
    EXPECT_EQ(workspace->activeGroupIndex(), 0);
}

TEST_F(WorkspacePanesTest, HostingAnotherDocumentTakesTheKeyboardOnce)
{
    arrange(SplitLayout::twoColumns, {"A*", "B*"}, 0);
    const QUuid left = workspace->groups().at(0).id;
    const QUuid right = workspace->groups().at(1).id;
    FakeSession &a = *session(u'A', 0);
    // The result tells whether the pane now hosts another document than last time. The repeated
    // call returns false and must not focus again, or redrawing would keep pulling the keyboard
    // back.
    EXPECT_TRUE(workspace->noteEditorHosted(a, id(u'A'), left));
    EXPECT_FALSE(workspace->noteEditorHosted(a, id(u'A'), left));
    EXPECT_EQ(a.focused, 1);

    // A pane that is not the active one records its document but leaves the keyboard alone.
    FakeSession &b = *session(u'B', 1);
    EXPECT_TRUE(workspace->noteEditorHosted(b, id(u'B'), right));
    EXPECT_EQ(b.focused, 0);
    workspace->activateGroup(1);
    b.collapsed = true;
    // The right pane is active now and C is new to it, so only the collapsed editor area holds the
    // keyboard back.
    EXPECT_TRUE(workspace->noteEditorHosted(b, id(u'C'), right));
    EXPECT_EQ(b.focused, 0) << "the terminal fills the window";

    workspace->setLayout(SplitLayout::single);
    EXPECT_TRUE(workspace->noteEditorHosted(a, id(u'A'), QUuid::createUuid()));
    // Once its pane has been folded away, the record of what it last hosted must be gone too.
    EXPECT_FALSE(workspace->documentsLastHosted.contains(right));
}

TEST_F(WorkspacePanesTest, AFocusedEditorOfAGonePaneChangesNothing)
{
    arrange(SplitLayout::twoColumns, {"A*", "B*"}, 0);
    FakeSession &orphan = *session(u'B', 1);
    const Panes before = describe();
    orphan.setPaneID(QUuid::createUuid());
    workspace->noteEditorFocused(orphan);
    EXPECT_EQ(describe(), before);
}

TEST_F(WorkspacePanesTest, TheEditingSessionOfADocumentInNoPaneIsItsUnplacedOne)
{
    arrange(SplitLayout::twoColumns, {"A*", "B* A"}, 1);
    EXPECT_EQ(workspace->editorSession(doc(u'B')), doc(u'B').session(workspace->groups().at(1).id));
    // A is also a tab of the active pane, but not the selected one there, so its first session is
    // expected.
    EXPECT_EQ(workspace->editorSession(doc(u'A')), doc(u'A').sessions().front().get());
    // Must come before the next call, which creates the session that E lacks.
    EXPECT_TRUE(doc(u'E').sessions().empty());
    DocumentSession *unplaced = workspace->editorSession(doc(u'E'));
    ASSERT_NE(unplaced, nullptr);
    EXPECT_EQ(unplaced->paneID(), doc(u'E').unplacedPaneID());
}

TEST_F(WorkspacePanesTest, DocumentChangesReachTheWindowOncePerTurn)
{
    QSignalSpy changes(workspace.get(), &Workspace::changed);
    for (int edit = 0; edit < 20; ++edit)
        doc(u'A').setOverwriteMode(edit % 2 == 1);
    doc(u'B').setCustomName(QStringLiteral("notes"));
    // Changes to two documents have been made, but the signal waits for the event loop and then
    // comes once for them all.
    EXPECT_EQ(changes.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 1);

    // The window state is set before `arrange`, because E gets its first session there and takes
    // the state over at creation.
    workspace->chrome().setShowTerminal(true);
    workspace->chrome().setTerminalMaximized(true);
    arrange(SplitLayout::single, {"E*"}, 0);
    EXPECT_TRUE(session(u'E', 0)->isEditorAreaCollapsed()) << "a new session starts with the window's state";
}

} // namespace

namespace {

TEST_F(WorkspacePanesTest, PaneStepsRefreshTheSymbolsOnceAfterTheyPaint)
{
    int runs = 0;
    // The runner counts the jobs handed to it and drops them, so no symbols are computed here.
    workspace->symbols().setRunner([&runs](std::function<void()>) { ++runs; });
    arrange(SplitLayout::single, {"A* B C"}, 0);
    for (int step = 0; step < 5; ++step)
        workspace->selectTab(1);
    EXPECT_EQ(runs, 0) << "the large text is not copied before the pane is drawn";
    EXPECT_TRUE(workspace->symbols().isRefreshSoonPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace->symbols().isRefreshSoonPending(); }, 30'000));
    // A second refresh could still be queued when the pending flag clears. Handling the posted
    // events first makes sure the count of 1 would reveal it.
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(workspace->symbols().isRefreshSoonPending()) << "nothing more to come";
}

} // namespace
