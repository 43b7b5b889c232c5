// The trigger menu's bolt and its items over a window's real triggers and user defaults.

#include "Views/Agent/TriggerMenu.h"

#include "Core/Agent/AgentTriggers.h"
#include "Platform/UserDefaults.h"

#include "support/IsolatedTest.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace TriggerMenuTests {

// Holds one menu over one set of triggers for the main window scope. The tests change the triggers
// or fire the menu's own actions, then read the outcome from the menu, the triggers or the stored
// defaults.
class TriggerMenuTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the triggers are built over the standard user
        // defaults, which must be the test's own by then.
        IsolatedTest::SetUp();
        ownTriggers = std::make_unique<AgentTriggers>(WindowScope::main(), UserDefaults::standard());
        ownMenu = std::make_unique<TriggerMenu>(*ownTriggers);
    }
    void TearDown() override
    {
        // The menu was built on a reference to the triggers, so it goes before them.
        ownMenu.reset();
        ownTriggers.reset();
        IsolatedTest::TearDown();
    }
    // The menu's items by their titles, with the timer's submenu flattened after it.
    QList<QAction *> items()
    {
        // Rebuilding on each call makes titles and check marks reflect the triggers as they stand
        // now, not as they stood at an earlier call.
        ownMenu->rebuildMenu();
        QList<QAction *> all;
        for (QAction *action : ownMenu->itemsMenu()->actions()) {
            all << action;
            if (action->menu())
                all << action->menu()->actions();
        }
        return all;
    }
    // Returns the first item with exactly this title. A missing title records a failure and gives
    // null, so the caller has to test the pointer before firing it.
    QAction *item(const QString &title)
    {
        for (QAction *action : items())
            if (action->text() == title)
                return action;
        ADD_FAILURE() << "no item " << title.toStdString();
        return nullptr;
    }
    QStringList checked()
    {
        QStringList titles;
        for (QAction *action : items())
            if (action->isChecked())
                titles << action->text();
        return titles;
    }

    std::unique_ptr<AgentTriggers> ownTriggers;
    std::unique_ptr<TriggerMenu> ownMenu;
};

TEST_F(TriggerMenuTest, TheBoltShowsWhetherATurnStartsByItself)
{
    // Autostart alone gives the dot; autostart together with an interval of 7 gives the filled
    // bolt and no dot.
    const struct {
        bool onSave;
        int interval;
        bool autostart;
        const char *symbol;
        bool accent;
        const char *help;
        bool dot;
    } cases[] = {
        {false, 0, false, "bolt", false, "Let Claude start a turn on its own", false},
        {false, 0, true, "bolt", false, "Let Claude start a turn on its own", true},
        {true, 0, false, "bolt.fill", true, "Claude starts a turn on its own — choose when", false},
        {false, 7, true, "bolt.fill", true, "Claude starts a turn on its own — choose when", false},
    };
    for (const auto &row : cases) {
        // The rows share one triggers object, so each sets all the values the table varies and
        // clears what the row before it left.
        ownTriggers->setOnSave(row.onSave);
        ownTriggers->setIntervalMinutes(row.interval);
        ownTriggers->setAutostart(row.autostart);
        EXPECT_EQ(ownMenu->symbol(), QString::fromUtf8(row.symbol));
        EXPECT_EQ(ownMenu->tintColour() == ownMenu->palette().color(QPalette::Highlight), row.accent) << row.symbol;
        EXPECT_EQ(ownMenu->toolTip(), QString::fromUtf8(row.help));
        EXPECT_EQ(ownMenu->showsDot(), row.dot) << row.symbol << row.autostart;
    }
    // A stored interval that is none of the choices checks no timer item.
    EXPECT_EQ(checked(), (QStringList{u"When This Window Opens"_qs, u"Follow Preferences"_qs}));
}

TEST_F(TriggerMenuTest, TheItemsStandInTheirSectionsAndEachChoiceStoresEveryKey)
{
    QStringList titles;
    // A separator without text becomes a dash; one that has a text keeps it, so section headings
    // appear in the list too.
    for (QAction *action : items())
        titles << (action->isSeparator() && action->text().isEmpty() ? u"—"_qs : action->text());
    EXPECT_EQ(titles, (QStringList{u"Start a turn"_qs, u"After I Save a File"_qs, u"After I Open a File"_qs, u"On a Timer"_qs,
                                   u"Off"_qs, u"Every 5 Minutes"_qs, u"Every 10 Minutes"_qs, u"Every 15 Minutes"_qs,
                                   u"Every 30 Minutes"_qs, u"Every 60 Minutes"_qs, u"Start Claude"_qs,
                                   u"When This Window Opens"_qs, u"In This Window, Claude May"_qs, u"Follow Preferences"_qs,
                                   u"—"_qs, u"Read-Only"_qs, u"Claude Code's Own Rules"_qs}));

    const auto everyKeyStored = [] {
        for (const QString &key : AgentTriggers::baseKeys())
            if (!UserDefaults::standard().object(WindowScope::main().key(key)).isValid())
                return false;
        return true;
    };
    // Fifteen minutes stands before Off so that Off has an interval to bring back to 0, and the
    // rules override before Follow Preferences so that there is an override to drop.
    const struct {
        const char *title;
        std::function<bool()> holds;
    } choices[] = {
        {"After I Save a File", [&] { return ownTriggers->onSave(); }},
        {"After I Open a File", [&] { return ownTriggers->onOpen(); }},
        {"Every 15 Minutes", [&] { return ownTriggers->intervalMinutes() == 15; }},
        {"Off", [&] { return ownTriggers->intervalMinutes() == 0; }},
        {"When This Window Opens", [&] { return ownTriggers->autostart(); }},
        {"Claude Code's Own Rules", [&] { return ownTriggers->trustOverride() == AgentTrust::inherited; }},
        {"Follow Preferences", [&] { return !ownTriggers->trustOverride(); }},
    };
    for (const auto &row : choices) {
        // With the keys cleared first, those found after the trigger were written by this choice
        // alone.
        for (const QString &key : AgentTriggers::baseKeys())
            UserDefaults::standard().removeObject(WindowScope::main().key(key));
        QAction *action = item(QString::fromUtf8(row.title));
        ASSERT_TRUE(action);
        action->trigger();
        EXPECT_TRUE(row.holds()) << row.title;
        EXPECT_TRUE(everyKeyStored()) << row.title;
    }
    // The choices add up across the loop: save, open and autostart stay on, though their keys were
    // removed in between, while Off has replaced the 15 minutes and Follow Preferences the
    // override.
    EXPECT_EQ(checked(), (QStringList{u"After I Save a File"_qs, u"After I Open a File"_qs, u"Off"_qs,
                                      u"When This Window Opens"_qs, u"Follow Preferences"_qs}));
}

} // namespace TriggerMenuTests
