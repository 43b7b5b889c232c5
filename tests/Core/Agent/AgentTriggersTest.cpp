/*
 * Checks when the editor should start an agent turn unasked, and where the settings for that are
 * kept. AgentTriggerQueue takes the time as an argument, so its tests step through minutes without
 * waiting. AgentTriggers wraps such a queue with stored settings, a clock and callbacks; its tests
 * replace the time, the idle check and the action that fires. A turn comes about in this order:
 * the agent has started, a file is noted, the quiet time passes and a pulse asks the queue what is
 * due.
 */
#include "Core/Agent/AgentTriggers.h"

#include "Platform/UserDefaults.h"

#include "support/IsolatedTest.h"

#include <gtest/gtest.h>

namespace AgentTriggersTests {

using Clock = AgentTriggerQueue::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// What happens to the queue at a time: a note, or a question whether a turn is due.
struct Step {
    // Counted from the case's start, not from the step before.
    milliseconds at;
    std::optional<AgentTrigger> noted;
    QString file;
    // A question: asked idle unless told otherwise, with this fingerprint.
    bool ask = false;
    // False stands for a conversation that is busy, in which nothing may fire.
    bool idle = true;
    QString fingerprint;
    std::optional<AgentTriggerRequest> expected;
};

Step note(milliseconds at, AgentTrigger trigger, const QString &file = QString())
{
    Step step;
    step.at = at;
    step.noted = trigger;
    step.file = file;
    return step;
}
Step ask(milliseconds at, std::optional<AgentTriggerRequest> expected, QString fingerprint = QString(), bool idle = true)
{
    // The values follow the order of the fields in Step, so a field added or moved there has to be
    // carried over here.
    return {at, std::nullopt, QString(), true, idle, std::move(fingerprint), std::move(expected)};
}

TEST(AgentTriggerQueueTest, DecidesWhenATurnIsDue)
{
    const Clock::time_point start{};
    // The fields are saves, opens and the minutes between check-ins, where 0 means none.
    const AgentTriggerSettings saves{true, false, 0};
    const AgentTriggerSettings all{true, true, 5};
    struct Case {
        const char *name;
        AgentTriggerSettings settings;
        std::vector<Step> steps;
    };
    // A is noted twice in the burst below but listed once, at the place of its first save.
    const AgentTriggerRequest savedAB{AgentTrigger::fileSaved, {"A", "B"}};
    // A trigger waits until no more has been noted for a while, and each new note starts the wait
    // again. In the first case the last save is at 1500 ms: at 3000 only 1.5 s have passed and
    // nothing is due, at 3500 the 2 s are over. Handing out the request also clears it, hence
    // nothing at 9000. In the expiry case the last question is asked idle and still gives nothing,
    // because the save has become too old by then.
    const std::vector<Case> cases = {
        {"a burst of saves settles into one turn",
         saves,
         {note(milliseconds(0), AgentTrigger::fileSaved, "A"), note(milliseconds(1000), AgentTrigger::fileSaved, "B"),
          note(milliseconds(1500), AgentTrigger::fileSaved, "A"), ask(milliseconds(3000), std::nullopt),
          ask(milliseconds(3500), savedAB), ask(milliseconds(9000), std::nullopt)}},
        {"a save while saves are off", {false, true, 0}, {note(milliseconds(0), AgentTrigger::fileSaved, "A"), ask(seconds(5), std::nullopt)}},
        {"an open replaces a pending save",
         all,
         {note(milliseconds(0), AgentTrigger::fileSaved, "A"), note(milliseconds(500), AgentTrigger::fileOpened, "B"),
          ask(milliseconds(2500), AgentTriggerRequest{AgentTrigger::fileOpened, {"B"}})}},
        {"a busy conversation lets a save expire",
         saves,
         {note(milliseconds(0), AgentTrigger::fileSaved, "A"), ask(seconds(10), std::nullopt, {}, false),
          ask(seconds(300), std::nullopt, {}, false), ask(seconds(301), std::nullopt)}},
        {"manual is never noted", all, {note(milliseconds(0), AgentTrigger::manual, "A"), ask(seconds(5), std::nullopt)}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case gets its own queue, while the steps within a case build on one another.
        AgentTriggerQueue queue;
        queue.settings = testCase.settings;
        for (const Step &step : testCase.steps) {
            SCOPED_TRACE(step.at.count());
            if (step.noted)
                queue.note(*step.noted, step.file.isEmpty() ? std::nullopt : std::optional(step.file), start + step.at);
            if (step.ask) {
                // An active file is offered with each question, yet no expected request names it:
                // saves and opens carry the files that were noted.
                EXPECT_EQ(queue.due(start + step.at, step.idle, step.fingerprint, QStringLiteral("active.txt")), step.expected);
            }
        }
    }
}

TEST(AgentTriggerQueueTest, ChecksInOnlyAfterTheEditorChanged)
{
    const Clock::time_point start{};
    AgentTriggerQueue queue;
    queue.settings = {true, false, 5};
    // Five minutes make the 300 s on which the times below turn.
    queue.lastTurnAt = start;
    // The fingerprint stands for the editor's state at the last turn; a check-in is worth making
    // only if the present one differs.
    queue.lastFingerprint = QStringLiteral("v1");
    // Nothing changed: the interval starts again from 300 s, without a turn.
    EXPECT_EQ(queue.due(start + seconds(300), true, QStringLiteral("v1"), QStringLiteral("a.txt")), std::nullopt);
    // Moving the start forward is what makes the next check-in due at 600 s, not at once when the
    // fingerprint changes.
    EXPECT_EQ(queue.lastTurnAt, start + seconds(300));
    // The state has changed to v2, but only 299 s have passed since 300.
    EXPECT_EQ(queue.due(start + seconds(599), true, QStringLiteral("v2"), QStringLiteral("a.txt")), std::nullopt);
    // A save pending but not ready waits behind the due check-in.
    queue.note(AgentTrigger::fileSaved, QStringLiteral("b.txt"), start + seconds(599));
    // Both are candidates at 600 s: the interval is full, while the save is 1 s old and still
    // settling. No active file is given, so the request names none.
    EXPECT_EQ(queue.due(start + seconds(600), true, QStringLiteral("v2"), std::nullopt),
              (AgentTriggerRequest{AgentTrigger::interval, {}}));
    // The check-in must not use up the save; one second later it has settled and fires by itself.
    ASSERT_TRUE(queue.pending);
    EXPECT_EQ(queue.due(start + seconds(601), true, QStringLiteral("v2"), std::nullopt),
              (AgentTriggerRequest{AgentTrigger::fileSaved, {QStringLiteral("b.txt")}}));
}

TEST(AgentTriggerTest, WordsItsNotesAndPrompts)
{
    const QStringList two{"a.txt", "b.txt"};
    const QStringList three{"a.txt", "b.txt", "c.txt"};
    const QStringList five{"a", "b", "c", "d", "e"};
    EXPECT_EQ(AgentTrigger::joinedNames(two), QStringLiteral("a.txt and b.txt"));
    EXPECT_EQ(AgentTrigger::joinedNames(three), QStringLiteral("a.txt, b.txt and c.txt"));
    // Two or three names are written out. Of five, the first two stay and the rest become a
    // number: 5 - 2 = 3.
    EXPECT_EQ(AgentTrigger::joinedNames(five), QStringLiteral("a, b and 3 other files"));
    EXPECT_EQ(AgentTrigger(AgentTrigger::fileSaved).note(two), QStringLiteral("After saving a.txt and b.txt"));
    // Without names the wording falls back to "a file", so the sentence still reads well.
    EXPECT_EQ(AgentTrigger(AgentTrigger::fileOpened).note({}), QStringLiteral("After opening a file"));
    EXPECT_EQ(AgentTrigger(AgentTrigger::interval).note({"x"}), QStringLiteral("On the timer, looking at x"));
    EXPECT_EQ(AgentTrigger(AgentTrigger::manual).note({}), QStringLiteral("You asked from the dock"));
    EXPECT_TRUE(AgentTrigger(AgentTrigger::fileSaved).prompt({}).startsWith(
        QStringLiteral("I have just saved the file I am looking at. ")));
    EXPECT_TRUE(AgentTrigger(AgentTrigger::manual).prompt({"m.c"}).contains(
        QStringLiteral("Read m.c as it stands in the editor and tell me anything worth knowing about it \u2014 a bug")));
    // These texts are what gets stored, so each kind must come back from its own. The spelling
    // counts: a capital F is already unknown.
    for (const AgentTrigger::Kind kind : AgentTrigger::allCases)
        EXPECT_EQ(AgentTrigger::fromRawValue(AgentTrigger(kind).rawValue()), AgentTrigger(kind));
    EXPECT_EQ(AgentTrigger::fromRawValue(QStringLiteral("FileSaved")), std::nullopt);
}

class AgentTriggersTest : public IsolatedTest {
protected:
    UserDefaults &defaults() { return UserDefaults::standard(); }
    // A fixed identifier, so the keys of this window are the same on each run.
    const WindowScope second{QStringLiteral("5D0C3A5E-8E1B-4C4B-9B57-3E1D2A6B7C8D")};
};

TEST_F(AgentTriggersTest, AWindowFollowsTheMainWindowUntilItWritesItsOwn)
{
    // The main window's settings lie under the bare names, those of another window under what
    // key() makes of them.
    defaults().setBool(true, QStringLiteral("agentTriggerOnSave"));
    defaults().setInteger(10, QStringLiteral("agentTriggerIntervalMinutes"));
    defaults().setString(QStringLiteral("inherited"), QStringLiteral("agentTrustOverride"));
    // Of another type: the default, without looking at the main window's key.
    defaults().setString(QStringLiteral("yes"), second.key(QStringLiteral("agentAutostart")));
    defaults().setBool(true, QStringLiteral("agentAutostart"));

    AgentTriggers triggers(second, defaults());
    EXPECT_TRUE(triggers.onSave());
    // Taken from the main window, since this one has no value of its own yet; the check at the end
    // of this block shows that reading stores nothing.
    EXPECT_EQ(triggers.intervalMinutes(), 10);
    EXPECT_EQ(triggers.trustOverride(), AgentTrust::inherited);
    EXPECT_FALSE(triggers.autostart());
    EXPECT_FALSE(defaults().object(second.key(QStringLiteral("agentTriggerOnSave"))).isValid());

    // The first change writes the window's whole set, not just the one switch. What it had been
    // following is copied along, so later changes in the main window no longer reach it, and the
    // unusable "yes" is replaced by the false that was in force.
    triggers.setOnOpen(true);
    EXPECT_EQ(defaults().object(second.key(QStringLiteral("agentTriggerOnSave"))), QVariant(true));
    EXPECT_EQ(defaults().object(second.key(QStringLiteral("agentTriggerOnOpen"))), QVariant(true));
    EXPECT_EQ(defaults().integerForKey(second.key(QStringLiteral("agentTriggerIntervalMinutes"))), 10);
    EXPECT_EQ(defaults().object(second.key(QStringLiteral("agentAutostart"))), QVariant(false));
    EXPECT_EQ(defaults().stringForKey(second.key(QStringLiteral("agentTrustOverride"))), QStringLiteral("inherited"));
    // The main window's own value stays unset: a change goes to the window that made it.
    EXPECT_EQ(defaults().object(QStringLiteral("agentTriggerOnOpen")), QVariant());

    triggers.discardPersisted();
    for (const QString &base : AgentTriggers::baseKeys())
        EXPECT_FALSE(defaults().object(second.key(base)).isValid()) << base.toStdString();
    EXPECT_EQ(defaults().object(QStringLiteral("agentTriggerOnSave")), QVariant(true));
    // For the main window discarding does nothing. Its keys are the ones other windows fall back
    // on, so removing them would change those windows as well.
    AgentTriggers(WindowScope::main(), defaults()).discardPersisted();
    EXPECT_EQ(defaults().object(QStringLiteral("agentTriggerOnSave")), QVariant(true));
}

TEST_F(AgentTriggersTest, ReadsNoOverrideFromOtherTexts)
{
    // "followApp" is the stored form of no override, "ReadOnly" has the wrong capital and the last
    // is no known name; they all read as none.
    for (const char *stored : {"followApp", "ReadOnly", "anything"}) {
        defaults().setString(QString::fromUtf8(stored), QStringLiteral("agentTrustOverride"));
        EXPECT_EQ(AgentTriggers(WindowScope::main(), defaults()).trustOverride(), std::nullopt) << stored;
    }
    AgentTriggers triggers(WindowScope::main(), defaults());
    // Having no override is written out as a text, so the key is present afterwards, not removed.
    triggers.setTrustOverride(std::nullopt);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("agentTrustOverride")), QStringLiteral("followApp"));
}

TEST_F(AgentTriggersTest, FiresWhatIsDueWhileTheAgentRuns)
{
    Clock::time_point now{};
    AgentTriggers triggers(WindowScope::main(), defaults());
    // The lambda reads the variable by reference, so adding to it later moves the time that the
    // triggers see.
    triggers.now = [&] { return now; };
    triggers.isIdle = [] { return true; };
    QList<AgentTriggerRequest> fired;
    // Collects the requests instead of running a turn, which lets the test compare all of them at
    // the end.
    triggers.fire = [&](const AgentTriggerRequest &request) { fired << request; };

    triggers.setOnSave(true);
    // Noted before the agent runs. It must not be saved up for the start, and it is missing from
    // what fires below.
    triggers.noteFile(AgentTrigger::fileSaved, QStringLiteral("early.txt"));
    EXPECT_FALSE(triggers.isClockRunning());
    triggers.agentStarted();
    EXPECT_TRUE(triggers.isClockRunning());
    triggers.noteFile(AgentTrigger::fileSaved, QStringLiteral("a.txt"));
    // Switching saves off forgets the pending save.
    triggers.setOnSave(false);
    EXPECT_FALSE(triggers.queue().pending);
    // With saves off and no other trigger switched on here, there is nothing to wait for, so the
    // clock stops although the agent still runs.
    EXPECT_FALSE(triggers.isClockRunning());
    triggers.setOnSave(true);
    triggers.noteFile(AgentTrigger::fileSaved, QStringLiteral("b.txt"));
    now += seconds(2);
    // Does by hand what a tick of the clock would do. The 2 s just added are the quiet time a save
    // needs.
    triggers.pulse();
    EXPECT_EQ(fired, (QList<AgentTriggerRequest>{{AgentTrigger::fileSaved, {QStringLiteral("b.txt")}}}));
    triggers.agentStopped();
    EXPECT_FALSE(triggers.isClockRunning());
    // Forgetting the last turn means the next start does not measure its interval from the run
    // before.
    EXPECT_FALSE(triggers.queue().lastTurnAt);
}

} // namespace AgentTriggersTests
