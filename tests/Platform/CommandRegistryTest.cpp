/*
 * Exercises a registry of commands that are each bound to a target class, using plain Qt objects
 * as targets. The fixture registers one command for QTimer and one for QObject, whose handlers
 * note their id and target in a shared record, so a test can tell whether a command ran and on
 * what. Around these the tests check lookup by id and by key, conflicts between key sequences,
 * duplicate ids, titles that depend on state, and the QAction built from a command.
 */
#include "Platform/CommandRegistry.h"

#include <QAction>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The last command that ran. A null target means that no handler has been called.
struct Performed {
    QString id;
    QObject *target = nullptr;
};

// Stands for a group of commands that several callers may register; it has no keys, so it cannot
// add a conflict.
void addSet(CommandRegistry &registry)
{
    registry.add(Command::on<QObject>(QStringLiteral("set.one"), QStringLiteral("One"), {}, [](QObject &) {}));
}

// Two classes of target: every QTimer is a QObject, not every QObject a QTimer.
class CommandRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has two alternative keys and is enabled only while the timer is idle, so starting the
        // timer is how the tests disable it.
        registry.add(Command::on<QTimer>(QStringLiteral("timer.start"), QStringLiteral("&Start"),
                                         {QKeySequence(Qt::CTRL | Qt::Key_T), QKeySequence(Qt::Key_F5)},
                                         [this](QTimer &timer) { performed = {QStringLiteral("timer.start"), &timer}; },
                                         [](const QTimer &timer) { return !timer.isActive(); }));
        // Its second key is a chord of two strokes, and without a condition it is enabled for
        // every QObject.
        registry.add(Command::on<QObject>(QStringLiteral("object.rename"), QStringLiteral("Rename"),
                                          {QKeySequence(Qt::Key_F2), QKeySequence(QStringLiteral("Ctrl+K, Ctrl+R"))},
                                          [this](QObject &target) {
                                              performed = {QStringLiteral("object.rename"), &target};
                                          }));
    }

    CommandRegistry registry;
    Performed performed;
    QObject object;
    QTimer timer;
};

TEST_F(CommandRegistryTest, KeysFindTheCommandThatActsOnTheTarget)
{
    struct Row {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool onTimer;
        const char *expected; // null: no command
    };
    // A command is found only if its class fits the target, so Ctrl+T finds nothing on a plain
    // QObject, while F2 also works on a timer. Modifiers must match exactly apart from the keypad
    // flag: F5 from the keypad counts as F5, but Ctrl+Shift+T is not Ctrl+T. Ctrl+K alone only
    // begins the chord and must not run it.
    const Row rows[] = {
        {"timer key on a timer", Qt::Key_T, Qt::ControlModifier, true, "timer.start"},
        {"second key on a timer", Qt::Key_F5, Qt::NoModifier, true, "timer.start"},
        {"timer key on another object", Qt::Key_T, Qt::ControlModifier, false, nullptr},
        {"object key on a timer", Qt::Key_F2, Qt::NoModifier, true, "object.rename"},
        {"keypad does not count", Qt::Key_F5, Qt::KeypadModifier, true, "timer.start"},
        {"other modifiers do", Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, true, nullptr},
        {"first key of a sequence", Qt::Key_K, Qt::ControlModifier, true, nullptr},
    };
    for (const Row &row : rows) {
        QObject *target = row.onTimer ? static_cast<QObject *>(&timer) : &object;
        const QKeyEvent event(QEvent::KeyPress, row.key, row.modifiers);
        const Command *command = registry.commandForKeyEvent(event, target);
        // A null expected value becomes a null QString, which equals the one used when no command
        // was found.
        EXPECT_EQ(command ? command->id : QString(), QString::fromLatin1(row.expected)) << row.name;
    }
    // The category is the part of the id before the dot.
    EXPECT_EQ(registry.find(QStringLiteral("timer.start"))->category(), QStringLiteral("timer"));
    EXPECT_EQ(registry.find(QStringLiteral("nothing")), nullptr);
}

TEST_F(CommandRegistryTest, CommandsActOnlyOnTheirTargets)
{
    const Command *start = registry.find(QStringLiteral("timer.start"));
    // On a target of the wrong class perform returns false and leaves the handler uncalled, which
    // the null target below confirms.
    EXPECT_FALSE(start->perform(&object));
    EXPECT_FALSE(start->isEnabled(&object));
    EXPECT_EQ(performed.target, nullptr);
    EXPECT_TRUE(start->isEnabled(&timer));
    EXPECT_TRUE(start->perform(&timer));
    EXPECT_EQ(performed.id, QStringLiteral("timer.start"));
    EXPECT_EQ(performed.target, &timer);
    // The timer counts as active from here on, and a minute is long enough that it will not fire
    // during the test.
    timer.start(60000);
    EXPECT_FALSE(start->isEnabled(&timer));
}

TEST_F(CommandRegistryTest, ConflictsNameEveryPairThatSharesAKeySequence)
{
    EXPECT_TRUE(registry.conflicts().isEmpty());
    // The same key twice in one command is no conflict.
    registry.add(Command::on<QObject>(QStringLiteral("object.close"), QStringLiteral("Close"),
                                      {QKeySequence(Qt::Key_F3), QKeySequence(Qt::Key_F3)}, [](QObject &) {}));
    EXPECT_TRUE(registry.conflicts().isEmpty());
    // A command of another target class still takes the key from everyone in the window.
    registry.add(Command::on<QObject>(QStringLiteral("object.refresh"), QStringLiteral("Refresh"),
                                      {QKeySequence(Qt::Key_F5)}, [](QObject &) {}));
    registry.add(Command::on<QObject>(QStringLiteral("object.reveal"), QStringLiteral("Reveal"),
                                      {QKeySequence(QStringLiteral("Ctrl+K, Ctrl+R"))}, [](QObject &) {}));
    // Each conflict holds the shared sequence, then the id registered earlier, then the later one.
    // The list is compared in order, and F3 is absent because only one command uses it. Chords are
    // compared whole: both commands have Ctrl+K, Ctrl+R.
    const QList<CommandRegistry::Conflict> expected = {
        {QKeySequence(Qt::Key_F5), QStringLiteral("timer.start"), QStringLiteral("object.refresh")},
        {QKeySequence(QStringLiteral("Ctrl+K, Ctrl+R")), QStringLiteral("object.rename"),
         QStringLiteral("object.reveal")},
    };
    EXPECT_EQ(registry.conflicts(), expected);
}

TEST_F(CommandRegistryTest, ATakenIdKeepsItsFirstDefinitionSoASetAddedTwiceChangesNothing)
{
    // add returns false for a taken id and drops the newcomer completely: the old title stays and
    // F9 leads nowhere, even for a QObject target that the rejected command would have accepted.
    EXPECT_FALSE(registry.add(Command::on<QObject>(QStringLiteral("timer.start"), QStringLiteral("Other"),
                                                   {QKeySequence(Qt::Key_F9)}, [](QObject &) {})));
    EXPECT_EQ(registry.find(QStringLiteral("timer.start"))->title, QStringLiteral("&Start"));
    EXPECT_EQ(registry.commandForKey(QKeyCombination(Qt::Key_F9), &object), nullptr);

    addSet(registry);
    addSet(registry);
    // Two commands from SetUp plus set.one, which counts once. The list keeps the order of
    // registration, so set.one comes last.
    EXPECT_EQ(registry.commands().size(), 3);
    EXPECT_EQ(registry.commands().last()->id, QStringLiteral("set.one"));
}

// A title that follows the state belongs to the command, so that whatever lists it shows what a
// menu shows; where the command does not act, or without such a rule, its own title stands.
TEST_F(CommandRegistryTest, ATitleThatFollowsTheTargetsStateIsTheCommands)
{
    Command toggle = Command::on<QTimer>(QStringLiteral("timer.toggle"), QStringLiteral("&Start"), {},
                                         [](QTimer &timer) { timer.isActive() ? timer.stop() : timer.start(60000); });
    // No title rule is set yet, so the command's own title is returned.
    EXPECT_EQ(toggle.titleFor(&timer), QStringLiteral("&Start"));
    toggle.titleWhen<QTimer>([](const QTimer &timer) {
        return timer.isActive() ? QStringLiteral("S&top") : QStringLiteral("&Start");
    });
    // The rule is set before the command is added, so the registered command has it too. The
    // checks on toggle use the local object, while the action further down goes through the
    // registry.
    ASSERT_TRUE(registry.add(toggle));
    EXPECT_EQ(toggle.titleFor(&timer), QStringLiteral("&Start"));
    timer.start(60000);
    EXPECT_EQ(toggle.titleFor(&timer), QStringLiteral("S&top"));
    // A plain QObject is no QTimer, so the rule is not applied, although the timer is running.
    EXPECT_EQ(toggle.titleFor(&object), QStringLiteral("&Start"));

    // The timer is still running, so the action must start out with the title for that state. With
    // null as the last argument, the test owns the action and deletes it itself.
    const std::unique_ptr<QAction> action(registry.createAction(QStringLiteral("timer.toggle"), &timer, nullptr));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), QStringLiteral("S&top"));
}

TEST_F(CommandRegistryTest, AnActionShowsTheCommandAndPerformsIt)
{
    const std::unique_ptr<QAction> action(registry.createAction(QStringLiteral("timer.start"), &timer, nullptr));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), QStringLiteral("&Start"));
    // shortcut() gives the first of an action's keys, so the order in which the command lists them
    // decides what is shown: Ctrl+T, not F5.
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    EXPECT_EQ(performed.target, &timer);

    timer.start(60000);
    // Built anew once the timer runs, because the check is on the enabled state an action has when
    // it is created.
    const std::unique_ptr<QAction> disabled(registry.createAction(QStringLiteral("timer.start"), &timer, nullptr));
    EXPECT_FALSE(disabled->isEnabled());
    // An unknown id gives a null pointer, so callers must check before using the action.
    EXPECT_EQ(registry.createAction(QStringLiteral("nothing"), &timer, nullptr), nullptr);
}

} // namespace
