/*
 * Checks the undo manager's contract with small actions whose effect is a number or a list. Most
 * tests register actions, let the event loop run so that the implicit step closes, then undo and
 * redo while comparing the value, the stack state and the menu titles. Registering alone opens a
 * step, so a test that needs two steps must process events, end the implicit step or use explicit
 * groups between the changes. The later tests cover merging of typed changes, clearing, disabled
 * registration and the flags raised while actions run.
 */
#include "Text/UndoManager.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A number edited through the undo manager the way a document edits its text: every change
// registers its inverse, so undo and redo each make the other possible.
struct Counter {
    UndoManager &undo;
    int value = 0;

    void add(int amount)
    {
        value += amount;
        // The action holds a pointer to this counter, so the counter must still exist whenever
        // undo or redo runs. Running it calls add again, which registers the opposite amount for
        // the other direction.
        undo.registerUndo([this, amount] { add(-amount); });
    }
    void type(int amount, const void *key)
    {
        value += amount;
        undo.registerCoalescingUndo(key, [this, amount] { add(-amount); });
    }
};

void nextEvent()
{
    // Processing events is what ends the implicit step: the grouping level is expected to be 1
    // before this call and 0 after it.
    QCoreApplication::processEvents();
}

// Only the addresses of these two constants are passed as coalescing keys; their values are never
// read.
const int typingKey = 0;
const int otherTypingKey = 1;

TEST(UndoManagerTest, ActionsOfOneEventFormOneStep)
{
    UndoManager undo;
    Counter counter{undo};
    EXPECT_FALSE(undo.canUndo());
    counter.add(1);
    counter.add(2);
    EXPECT_EQ(undo.groupingLevel(), 1);
    EXPECT_TRUE(undo.canUndo());
    nextEvent();
    EXPECT_EQ(undo.groupingLevel(), 0);
    counter.add(4);
    nextEvent();
    undo.undo();
    // The value was 1 + 2 + 4 = 7. The first undo takes back only the 4, and the second takes back
    // 2 and 1 together, as they shared an event.
    EXPECT_EQ(counter.value, 3);
    undo.undo();
    EXPECT_EQ(counter.value, 0);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.canRedo());
}

TEST(UndoManagerTest, EndingTheImplicitStepStartsAnotherWithinOneEvent)
{
    UndoManager undo;
    Counter counter{undo};
    counter.add(1);
    undo.endImplicitStep();
    EXPECT_EQ(undo.groupingLevel(), 0);
    counter.add(2);
    // Inside an explicit group nothing closes.
    undo.beginUndoGrouping();
    counter.add(4);
    undo.endImplicitStep();
    // The level counts the implicit step reopened by add(2) plus the explicit group. Both survive
    // the call, so the 4 and the 2 go back in one undo, from 7 to 1.
    EXPECT_EQ(undo.groupingLevel(), 2);
    undo.endUndoGrouping();
    nextEvent();
    undo.undo();
    EXPECT_EQ(counter.value, 1);
    undo.undo();
    EXPECT_EQ(counter.value, 0);
}

TEST(UndoManagerTest, UndoClosesTheStepOfTheCurrentEvent)
{
    UndoManager undo;
    Counter counter{undo};
    counter.add(5);
    // No event has been processed, so undo itself has to close the open step before it can run it.
    undo.undo();
    EXPECT_EQ(counter.value, 0);
    EXPECT_EQ(undo.groupingLevel(), 0);
}

TEST(UndoManagerTest, NestedGroupsUndoAsOneStepInReverseOrder)
{
    UndoManager undo;
    std::vector<int> ran;
    undo.beginUndoGrouping();
    undo.registerUndo([&] { ran.push_back(1); });
    undo.beginUndoGrouping();
    // An explicit group begun at level 0 counts as the first level itself, with no implicit step
    // beneath it; otherwise this would be 3.
    EXPECT_EQ(undo.groupingLevel(), 2);
    undo.registerUndo([&] { ran.push_back(2); });
    undo.registerUndo([&] { ran.push_back(3); });
    undo.endUndoGrouping();
    EXPECT_FALSE(undo.canRedo());
    undo.registerUndo([&] { ran.push_back(4); });
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 0);
    undo.undo();
    EXPECT_EQ(ran, (std::vector<int>{4, 3, 2, 1}));
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManagerTest, EmptyGroupAddsNoStep)
{
    UndoManager undo;
    undo.beginUndoGrouping();
    undo.endUndoGrouping();
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManagerTest, ActionNamesAndMenuTitles)
{
    struct Case {
        QString name;
        QString undoTitle;
        QString redoTitle;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("Undo"), QStringLiteral("Redo")},
        {QStringLiteral("Sort Lines"), QStringLiteral("Undo Sort Lines"), QStringLiteral("Redo Sort Lines")},
        {QStringLiteral("Claude Edit"), QStringLiteral("Undo Claude Edit"), QStringLiteral("Redo Claude Edit")},
    };
    // Each case gets its own manager, so no title carries over. The name belongs to the step: it
    // moves to the redo title on undo and returns on redo, while the side without a step shows the
    // plain title.
    for (const Case &c : cases) {
        UndoManager undo;
        Counter counter{undo};
        EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo"));
        undo.beginUndoGrouping();
        counter.add(1);
        undo.setActionName(c.name);
        undo.endUndoGrouping();
        EXPECT_EQ(undo.undoActionName(), c.name);
        EXPECT_EQ(undo.undoMenuItemTitle(), c.undoTitle);
        EXPECT_EQ(undo.redoMenuItemTitle(), QStringLiteral("Redo"));
        undo.undo();
        EXPECT_EQ(undo.redoActionName(), c.name);
        EXPECT_EQ(undo.redoMenuItemTitle(), c.redoTitle);
        EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo"));
        undo.redo();
        EXPECT_EQ(undo.undoMenuItemTitle(), c.undoTitle);
    }
}

TEST(UndoManagerTest, NamingWithNoStepOpenNamesTheTopStep)
{
    UndoManager undo;
    Counter counter{undo};
    counter.add(1);
    nextEvent();
    // The step has already closed, so the name must attach to the step on top of the undo stack.
    undo.setActionName(QStringLiteral("Remove Bookmarked Lines"));
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo Remove Bookmarked Lines"));
}

TEST(UndoManagerTest, RedoAfterUndoAndRedoClearedByNewAction)
{
    UndoManager undo;
    Counter counter{undo};
    QSignalSpy changed(&undo, &UndoManager::changed);
    counter.add(1);
    nextEvent();
    counter.add(10);
    nextEvent();
    // Only the presence of the signal is checked, so the number of emissions per change may vary.
    EXPECT_GT(changed.count(), 0);
    undo.undo();
    undo.undo();
    EXPECT_EQ(counter.value, 0);
    undo.redo();
    EXPECT_EQ(counter.value, 1);
    undo.redo();
    EXPECT_EQ(counter.value, 11);
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_TRUE(undo.canRedo());
    counter.add(100);
    // Redo is dropped as soon as the action is registered, before its step closes. The value goes
    // from 1 to 101, and the undo below returns it to 1, with the 10 gone for good.
    EXPECT_FALSE(undo.canRedo());
    nextEvent();
    undo.undo();
    EXPECT_EQ(counter.value, 1);
}

TEST(UndoManagerTest, TypingCoalescesUntilBrokenOrKeyChanges)
{
    struct Case {
        const char *what;
        // Runs between two keystrokes of the same key. Where it registers a change of its own,
        // that change is a step too and also keeps the second keystroke from joining the first,
        // giving 3 steps.
        std::function<void(UndoManager &, Counter &)> between;
        int stepsAfterTwoKeys;
        // Far longer than a busy machine takes between two keys, except where the pause is
        // what the case is about.
        int coalescingPause = 600'000;
    };
    const Case cases[] = {
        {"same key", [](UndoManager &, Counter &) {}, 1},
        {"caret moved", [](UndoManager &undo, Counter &) { undo.breakCoalescing(); }, 2},
        {"other key", [](UndoManager &, Counter &counter) { counter.type(0, &otherTypingKey); }, 3},
        {"other command", [](UndoManager &, Counter &counter) { counter.add(0); }, 3},
        {"pause", [](UndoManager &, Counter &) { QThread::msleep(300); }, 2, 200},
        {"undo", [](UndoManager &undo, Counter &) { undo.undo(); }, 1},
    };
    // A view may also wrap every keystroke in an undo group of its own.
    for (bool ownGroup : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(ownGroup);
            UndoManager undo;
            // With a pause of 200 the 300 ms sleep splits the keystrokes into 2 steps; the default
            // keeps a slow run from splitting the others.
            undo.setCoalescingPause(c.coalescingPause);
            Counter counter{undo};
            const auto key = [&](int amount) {
                if (ownGroup)
                    undo.beginUndoGrouping();
                counter.type(amount, &typingKey);
                if (ownGroup)
                    undo.endUndoGrouping();
                // Each keystroke ends its event, so only coalescing can join two of them, not the
                // implicit step.
                nextEvent();
            };
            key(1);
            c.between(undo, counter);
            nextEvent();
            key(2);
            int steps = 0;
            // Undoing until nothing is left counts the steps. In the undo case the first keystroke
            // is already undone, so only the second counts.
            while (undo.canUndo()) {
                undo.undo();
                ++steps;
            }
            EXPECT_EQ(steps, c.stepsAfterTwoKeys);
            EXPECT_EQ(counter.value, 0);
        }
    }
}

TEST(UndoManagerTest, CoalescedTypingRedoesAsOneStep)
{
    UndoManager undo;
    Counter counter{undo};
    for (int i = 0; i < 5; ++i) {
        counter.type(1, &typingKey);
        nextEvent();
    }
    undo.setActionName(QStringLiteral("Typing"));
    undo.undo();
    EXPECT_EQ(counter.value, 0);
    EXPECT_EQ(undo.redoMenuItemTitle(), QStringLiteral("Redo Typing"));
    undo.redo();
    // Undoing the merged step registered five inverses as one redo step, so a single redo goes
    // from 0 to 5.
    EXPECT_EQ(counter.value, 5);
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(counter.value, 0);
}

TEST(UndoManagerTest, RemoveAllActionsEmptiesBothStacks)
{
    UndoManager undo;
    Counter counter{undo};
    counter.add(1);
    nextEvent();
    counter.add(2);
    nextEvent();
    // Undoing one of two steps leaves an entry on each stack, so the clearing below is tested on
    // both.
    undo.undo();
    ASSERT_TRUE(undo.canUndo());
    ASSERT_TRUE(undo.canRedo());
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo"));
}

TEST(UndoManagerTest, DisabledRegistrationRecordsNothing)
{
    UndoManager undo;
    Counter counter{undo};
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    counter.add(1);
    undo.enableUndoRegistration();
    // Disabling nests: after two disables a single enable is not enough, so the second add goes
    // unrecorded as well.
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    counter.add(1);
    undo.enableUndoRegistration();
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    nextEvent();
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManagerTest, ReportsUndoingAndRedoingWhileTheyRun)
{
    UndoManager undo;
    bool sawUndoing = false;
    bool sawRedoing = false;
    // Declared before the other action so that each can refer to the other. It is still empty when
    // captured by reference, and is assigned before the first undo reads it.
    std::function<void()> forward;
    std::function<void()> backward = [&] {
        sawUndoing = undo.isUndoing();
        undo.registerUndo(forward);
    };
    forward = [&] {
        sawRedoing = undo.isRedoing();
        undo.registerUndo(backward);
    };
    undo.registerUndo(backward);
    nextEvent();
    undo.undo();
    undo.redo();
    EXPECT_TRUE(sawUndoing);
    EXPECT_TRUE(sawRedoing);
    EXPECT_FALSE(undo.isUndoing());
    // The redo ran the forward action, which registered the backward one again, so there is a step
    // to undo.
    EXPECT_TRUE(undo.canUndo());
}

} // namespace
