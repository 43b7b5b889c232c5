/*
 * Exercises the menu entries that join, unsplit and move terminals. A menu is filled for one
 * session and then either written out as a line of text or has an entry triggered, after which the
 * controller's groups are read back as text too. The terminals share one folder, so their names
 * differ by number, in the order they were started, and the expected strings depend on that order.
 */
#include "Views/Terminal/TerminalArrangeItems.h"

#include "Core/Folders/WindowFolders.h"
#include "Core/Terminals/TerminalWindowFixture.h"

#include <QDir>
#include <QMenu>

#include <gtest/gtest.h>

#include <functional>

namespace {

class TerminalArrangeItemsTest : public TerminalWindowTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below already use the workspace and its
        // paths.
        TerminalWindowTest::SetUp();
        QDir().mkpath(pathFor(QStringLiteral("p")));
        project = {QUrl::fromLocalFile(pathFor(QStringLiteral("p"))), std::nullopt};
        workspace->folders().setWorkspaceFolders({project});
    }

    // Calling this repeatedly on the same folder gives a new terminal in a group of its own each
    // time; the numbering and the arrangements below rest on that.
    TerminalSession *start() { return terminals().startFolderTerminal(project, true); }
    // The request has to be accepted before the split terminal is started. It lands in the same
    // group as the terminal started last, so start() followed by split() gives "p,p 2".
    TerminalSession *split()
    {
        EXPECT_TRUE(terminals().requestSplitTerminal());
        return terminals().splitTerminal(project);
    }
    // Edits a copy of the groups and hands it back through setGroups. The session itself stays
    // open and is merely shown by no group.
    void takeOutOfItsGroup(const TerminalSession &session)
    {
        TerminalGroups groups = terminals().groups();
        groups.remove(session.id());
        terminals().setGroups(groups);
    }

    // The menu's entries as one line: each title, "-" when disabled, the join candidates in
    // brackets.
    static QString described(const QMenu &menu)
    {
        QStringList entries;
        for (const QAction *action : menu.actions()) {
            QString entry = action->text();
            if (const QMenu *submenu = action->menu()) {
                QStringList candidates;
                for (const QAction *candidate : submenu->actions())
                    candidates << candidate->text();
                // The brackets are written before the disabled mark, so a join entry without
                // candidates reads "Join Terminal[]-".
                entry += QLatin1Char('[') + candidates.join(QStringLiteral(", ")) + QLatin1Char(']');
            }
            if (!action->isEnabled())
                entry += QLatin1Char('-');
            entries << entry;
        }
        return entries.join(QStringLiteral(" | "));
    }
    QString describedFor(TerminalSession &session)
    {
        QMenu menu;
        TerminalArrangeItems::fill(menu, session, *workspace);
        return described(menu);
    }
    // Runs the entry titled `title` of `session`'s menu (in the join submenu for a candidate).
    void choose(TerminalSession &session, const QString &title)
    {
        // A new menu is filled for every choice, so its entries reflect the arrangement left by
        // the previous one.
        QMenu menu;
        TerminalArrangeItems::fill(menu, session, *workspace);
        QList<QAction *> actions = menu.actions();
        // Relies on the join entry being first in the menu; its candidates are searched after the
        // top-level entries. The test on menu() below passes over the join entry itself.
        actions += menu.actions().first()->menu()->actions();
        for (QAction *action : actions)
            if (action->text() == title && !action->menu()) {
                // Stops at a disabled entry and names it, rather than letting a later arrangement
                // check fail with less to go on.
                ASSERT_TRUE(action->isEnabled()) << title.toStdString();
                action->trigger();
                return;
            }
        FAIL() << "no entry " << title.toStdString();
    }
    // Each group's terminals by their numbered names, groups separated by " / ".
    QString arrangement() const
    {
        QStringList groups;
        // Sessions that are in no group do not appear in the result, as with p 7 in the mixed
        // world below.
        for (const TerminalPanes &panes : terminals().groups().groups) {
            QStringList names;
            for (const QUuid &id : panes.ids())
                names << TerminalArrangeItems::numberedName(*terminals().session(id));
            groups << names.join(QLatin1Char(','));
        }
        return groups.join(QStringLiteral(" / "));
    }

    WorkspaceFolder project;
};

TEST_F(TerminalArrangeItemsTest, EntriesFollowTheArrangement)
{
    // Terminals are named after the folder and numbered from the second on: p, p 2, p 3, ….
    const auto alone = [this] { return QList<TerminalSession *>{start()}; };
    // Braced lists are evaluated left to right, so the first start() is p and the second p 2.
    const auto twoGroups = [this] { return QList<TerminalSession *>{start(), start()}; };
    // [p, p 2, p 3] / [p 4] / [p 5, p 6], and p 7 open in no group.
    const auto mixed = [this] {
        QList<TerminalSession *> made{start()};
        // The operands of << run left to right since C++17, so the numbers follow the text: p 2
        // and p 3 split from p, p 4 and p 5 start groups, p 6 splits from p 5, and p 7 starts
        // alone.
        made << split() << split() << start() << start() << split() << start();
        takeOutOfItsGroup(*made.last());
        return made;
    };
    // The index counts from zero in the order of starting, so index 3 is p 4. Join offers the
    // grouped terminals outside the session's own group, the pane moves appear only where a group
    // has several panes, and the moves in the list are disabled at its ends. A session in no
    // group, index 6, has everything disabled.
    const struct {
        const char *world;
        std::function<QList<TerminalSession *>()> make;
        int index;
        const char *entries;
    } rows[] = {
        {"alone", alone, 0,
         "Join Terminal[]- | Unsplit Terminal- | Move Up in List- | Move Down in List-"},
        {"two groups", twoGroups, 0,
         "Join Terminal[p 2] | Unsplit Terminal- | Move Up in List- | Move Down in List"},
        {"two groups", twoGroups, 1,
         "Join Terminal[p] | Unsplit Terminal- | Move Up in List | Move Down in List-"},
        {"mixed", mixed, 0,
         "Join Terminal[p 4, p 5, p 6] | Unsplit Terminal | Move Pane Left- | Move Pane Right | Move Up in List- | "
         "Move Down in List"},
        {"mixed", mixed, 1,
         "Join Terminal[p 4, p 5, p 6] | Unsplit Terminal | Move Pane Left | Move Pane Right | Move Up in List- | "
         "Move Down in List"},
        {"mixed", mixed, 2,
         "Join Terminal[p 4, p 5, p 6] | Unsplit Terminal | Move Pane Left | Move Pane Right- | Move Up in List- | "
         "Move Down in List"},
        {"mixed", mixed, 3,
         "Join Terminal[p 5, p 6] | Unsplit Terminal- | Move Up in List | Move Down in List"},
        {"mixed", mixed, 4,
         "Join Terminal[p 4] | Unsplit Terminal | Move Pane Left- | Move Pane Right | Move Up in List | "
         "Move Down in List-"},
        {"mixed", mixed, 6,
         "Join Terminal[]- | Unsplit Terminal- | Move Up in List- | Move Down in List-"},
    };
    QString world;
    QList<TerminalSession *> sessions;
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.world) + " " + std::to_string(row.index));
        // Rows of the same world reuse its sessions, so they have to stand next to each other in
        // the table. Describing a menu triggers nothing and leaves the arrangement as it was.
        if (world != QLatin1String(row.world)) {
            // Closing everything lets the next world count from p again.
            terminals().closeAllSessions();
            world = QLatin1String(row.world);
            sessions = row.make();
        }
        if (world == QLatin1String("mixed")) {
            // Checked on its own, so a world built wrongly is not mistaken for wrong menu entries.
            ASSERT_EQ(arrangement(), QStringLiteral("p,p 2,p 3 / p 4 / p 5,p 6"));
        }
        EXPECT_EQ(describedFor(*sessions[row.index]), QLatin1String(row.entries));
    }
}

TEST_F(TerminalArrangeItemsTest, EntriesRearrangeThroughTheController)
{
    TerminalSession *first = start();
    TerminalSession *second = split();
    TerminalSession *third = start();
    ASSERT_EQ(arrangement(), QStringLiteral("p,p 2 / p 3"));

    choose(*first, QStringLiteral("Move Pane Right"));
    EXPECT_EQ(arrangement(), QStringLiteral("p 2,p / p 3"));
    choose(*first, QStringLiteral("Move Pane Left"));
    EXPECT_EQ(arrangement(), QStringLiteral("p,p 2 / p 3"));

    choose(*third, QStringLiteral("Move Up in List"));
    EXPECT_EQ(arrangement(), QStringLiteral("p 3 / p,p 2"));
    // The third terminal was started last, so its group was on screen at index 1; the active index
    // has to follow it to 0.
    EXPECT_EQ(terminals().groups().activeIndex, 0) << "the group on screen moved with its terminal";
    choose(*third, QStringLiteral("Move Down in List"));
    EXPECT_EQ(arrangement(), QStringLiteral("p,p 2 / p 3"));

    choose(*second, QStringLiteral("Unsplit Terminal"));
    // The unsplit terminal gets a group of its own directly after the one it left, not at the end
    // of the list.
    EXPECT_EQ(arrangement(), QStringLiteral("p / p 2 / p 3"));
    EXPECT_EQ(terminals().selectedSession(), second);

    // Turned on so that the check below can show that joining also ends a pending question.
    terminals().setAskingForNewTerminal(true);
    // The title "p" is found among the join candidates. The third terminal goes in after the
    // existing pane, giving "p,p 3", and its old group disappears.
    choose(*third, QStringLiteral("p"));
    EXPECT_EQ(arrangement(), QStringLiteral("p,p 3 / p 2"));
    EXPECT_EQ(terminals().selectedSession(), third);
    EXPECT_FALSE(terminals().isAskingForNewTerminal());
}

TEST_F(TerminalArrangeItemsTest, AnEntryChosenAfterItsTerminalClosedDoesNothing)
{
    TerminalSession *first = start();
    TerminalSession *second = start();
    QMenu menu;
    // Filled while both terminals are open, so the entries outlive the session they were made for.
    TerminalArrangeItems::fill(menu, *second, *workspace);
    terminals().close(*second, false);
    for (QAction *action : menu.actions())
        action->trigger();
    // The loop above reaches only the top level; this triggers the join candidate for p, which was
    // listed when the menu was filled.
    menu.actions().first()->menu()->actions().first()->trigger();
    EXPECT_EQ(arrangement(), QStringLiteral("p"));
    EXPECT_EQ(terminals().selectedSession(), first);
}

TEST_F(TerminalArrangeItemsTest, NumberedNamesCarryTheInstanceFromTheSecondOn)
{
    TerminalSession *first = start();
    TerminalSession *second = start();
    EXPECT_EQ(TerminalArrangeItems::numberedName(*first), QStringLiteral("p"));
    EXPECT_EQ(TerminalArrangeItems::numberedName(*second), QStringLiteral("p 2"));
    // Renaming replaces the folder's name but keeps the number, because the instance belongs to
    // the session and not to its name.
    second->setName(QStringLiteral("server"));
    EXPECT_EQ(TerminalArrangeItems::numberedName(*second), QStringLiteral("server 2"));
}

} // namespace
