/*
 * Drives the vault window through its menu bar and keyboard and checks which commands work with no
 * vault, a locked one and an unlocked one. The fixture opens the vault and the tests compare menu
 * items with the controller's state. Key tests call activate() before press(), since a shortcut
 * reaches the menu bar only while its window is active.
 */
#include "VaultWindowFixture.h"

#include <QApplication>
#include <QHash>

namespace {

class VaultCommandsTest : public VaultWindowFixture {
protected:
    // The window in front, so that its keys reach its menu bar.
    void activate()
    {
        // Activation is only a request to the platform, so the wait below is needed before a key
        // is sent.
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }
    void press(const QKeySequence &key)
    {
        // Only the first combination of the sequence is sent, so a shortcut of several strokes
        // can't be tested with this.
        const QKeyCombination combination = key[0];
        // Keys go to the focused child as they would from a person; with no focus in the window,
        // the window itself takes them.
        QWidget *target = window().focusWidget() ? window().focusWidget() : &window();
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
        settleView();
    }
};

TEST_F(VaultCommandsTest, NoTwoCommandsOfTheVaultWindowShareAKey)
{
    EXPECT_TRUE(VaultCommands::registry().conflicts().isEmpty());
}

// Every menu and item of the window's own menu bar is reached by a letter of its own.
TEST_F(VaultCommandsTest, EveryMenuAndItemHasAMnemonicOfItsOwn)
{
    // The letter after the first ampersand in lower case, so "&File" gives f and capitals can't
    // hide a clash. A title with no ampersand, or with one at its end, gives a null character.
    const auto mnemonic = [](const QString &title) {
        const qsizetype at = title.indexOf(u'&');
        return at >= 0 && at + 1 < title.size() ? title.at(at + 1).toLower() : QChar();
    };
    QHash<QChar, QString> menus;
    for (QAction *top : window().menuBar()->actions()) {
        EXPECT_FALSE(mnemonic(top->text()).isNull()) << top->text().toStdString();
        EXPECT_FALSE(menus.contains(mnemonic(top->text()))) << top->text().toStdString();
        menus.insert(mnemonic(top->text()), top->text());
        // A new table for each menu, because a letter need only be unique among the items of the
        // same menu.
        QHash<QChar, QString> items;
        for (QAction *item : top->menu()->actions()) {
            if (item->isSeparator())
                continue;
            const QChar letter = mnemonic(item->text());
            EXPECT_FALSE(letter.isNull()) << item->text().toStdString();
            EXPECT_FALSE(items.contains(letter)) << item->text().toStdString() << " and " << items.value(letter).toStdString();
            items.insert(letter, item->text());
        }
    }
    EXPECT_EQ(menus.size(), 2);
}

TEST_F(VaultCommandsTest, CtrlNWhileLockedDoesNothing)
{
    openLocked({note(u"One"_qs, u"text"_qs)});
    activate();
    EXPECT_FALSE(menuItem(u"File"_qs, u"New Vault Document"_qs)->isEnabled());
    press(QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_FALSE(controller->isUnlocked());
    // The key must not fall through to opening an editor window either.
    EXPECT_EQ(editorWindowsOpened, 0);
    typeUnlock(vaultPassword);
    EXPECT_TRUE(menuItem(u"File"_qs, u"New Vault Document"_qs)->isEnabled());
    press(QKeySequence(Qt::CTRL | Qt::Key_N));
    // The note the vault was opened with and the one just added.
    EXPECT_EQ(controller->notes().size(), 2);
}

TEST_F(VaultCommandsTest, PrintIsAlwaysOffAndItsKeyDoesNothing)
{
    openUnlocked({note(u"One"_qs, u"text"_qs)});
    activate();
    QAction *print = menuItem(u"File"_qs, u"Print…"_qs);
    ASSERT_TRUE(print);
    EXPECT_FALSE(print->isEnabled());
    press(QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_TRUE(controller->isUnlocked());
    EXPECT_TRUE(qApp->activeModalWidget() == nullptr);
}

TEST_F(VaultCommandsTest, TheItemsAreOnWhileTheVaultAllowsThem)
{
    // One row for each menu item, with whether it is enabled in each of the three states.
    struct Item {
        const char *title;
        bool noVault;
        bool locked;
        bool unlocked;
    };
    const QList<Item> items = {
        {"New Vault Document", false, false, true}, {"Open Vault…", true, true, true},
        {"Create Vault…", true, true, true},        {"New Editor Window", true, true, true},
        {"Save Vault", false, false, false},        {"Back Up Encrypted Vault…", false, true, true},
        {"Lock Vault", false, false, true},         {"Close", true, true, true},
        {"Print…", false, false, false},
    };
    // The member pointer picks the column to compare, so one loop serves all three states.
    const auto check = [&](bool Item::*expected) {
        for (const Item &item : items) {
            QAction *action = menuItem(u"File"_qs, QString::fromUtf8(item.title));
            ASSERT_TRUE(action) << item.title;
            EXPECT_EQ(action->isEnabled(), item.*expected) << item.title;
        }
    };
    window();
    // The states are visited in this order because each step builds on the one before: no vault,
    // then a locked one, then the same one unlocked.
    check(&Item::noVault);
    openLocked({note(u"One"_qs, u"text"_qs)});
    check(&Item::locked);
    typeUnlock(vaultPassword);
    check(&Item::unlocked);
    // Save Vault is off in all three columns, since nothing has changed yet; adding a note turns
    // it on.
    controller->addNote();
    EXPECT_TRUE(menuItem(u"File"_qs, u"Save Vault"_qs)->isEnabled());
}

TEST_F(VaultCommandsTest, NewEditorWindowLeavesTheVaultAsItWas)
{
    openUnlocked({note(u"One"_qs, u"text"_qs)});
    activate();
    press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    EXPECT_EQ(editorWindowsOpened, 1);
    EXPECT_TRUE(controller->isUnlocked());
}

TEST_F(VaultCommandsTest, CloseHidesTheWindowAndLocks)
{
    openUnlocked({note(u"One"_qs, u"text"_qs)});
    activate();
    press(QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_FALSE(window().isVisible());
    EXPECT_FALSE(controller->isUnlocked());
    // Closing locks the vault but does not unload it.
    EXPECT_TRUE(controller->isLoaded());
}

TEST_F(VaultCommandsTest, MinimisingLocks)
{
    openUnlocked({note(u"One"_qs, u"text"_qs)});
    window().showMinimized();
    if (!window().isMinimized())
        GTEST_SKIP() << "this platform does not minimise windows";
    // The window state change may still be queued, so events are drained before the lock is
    // checked.
    EventWaits::drainPostedEvents();
    EXPECT_FALSE(controller->isUnlocked());
}

} // namespace
