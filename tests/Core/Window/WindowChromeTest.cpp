/*
 * Checks how a window's layout is kept in UserDefaults, where each value sits under its key plus a
 * window suffix that is empty for the main window. The tests seed or inspect the stored keys
 * directly and compare them with what WindowChrome reports. They cover what another window
 * inherits, when it writes, what discarding removes, how odd stored sizes are read and when the
 * full-height handler is called.
 */
#include "Core/Window/WindowChrome.h"
#include "Core/Window/WindowScope.h"

#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

const WindowScope other{QStringLiteral("0F4E6C8A-1B2C-4D3E-8F90-A1B2C3D4E5F6")};

class WindowChromeTest : public IsolatedTest {
protected:
    UserDefaults &defaults() { return UserDefaults::standard(); }

    // Returns the names without the suffix, in the order of keys(), so a result equal to keys()
    // means that the full set is stored for that window.
    QStringList storedKeys(const QString &suffix)
    {
        QStringList found;
        for (const QString &key : WindowChrome::keys())
            if (defaults().object(key + suffix).isValid())
                found << key;
        return found;
    }
};

TEST_F(WindowChromeTest, KeysCarryTheWindowSuffix)
{
    // The match is exact: "main" gets no suffix, while "Main" is treated as another window.
    const struct {
        const char *id;
        const char *key;
    } rows[] = {
        {"main", "sidebarWidth"},
        {"Main", "sidebarWidth.Main"},
        {"0F4E6C8A-1B2C-4D3E-8F90-A1B2C3D4E5F6", "sidebarWidth.0F4E6C8A-1B2C-4D3E-8F90-A1B2C3D4E5F6"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(WindowScope{QString::fromLatin1(row.id)}.key(QStringLiteral("sidebarWidth")),
                  QString::fromLatin1(row.key))
            << row.id;
}

TEST_F(WindowChromeTest, AnotherWindowStartsFromTheMainWindowsValuesAndWritesOnFirstChange)
{
    defaults().setBool(true, QStringLiteral("showSidebar"));
    defaults().setDouble(300, QStringLiteral("sidebarWidth"));
    defaults().setBool(true, QStringLiteral("showTerminal"));
    defaults().setBool(true, QStringLiteral("terminalMaximized"));
    // The only value this window has of its own. The 400 is read from here, the 300 for the
    // sidebar comes from the main window, and the terminal flags read false although the main
    // window has both set.
    defaults().setDouble(400, QStringLiteral("rightDockWidth") + other.suffix());

    WindowChrome chrome(other, defaults());
    EXPECT_TRUE(chrome.showSidebar());
    EXPECT_EQ(chrome.sidebarWidth(), 300);
    EXPECT_EQ(chrome.rightDockWidth(), 400);
    EXPECT_FALSE(chrome.showTerminal());
    EXPECT_FALSE(chrome.terminalMaximized());
    EXPECT_EQ(chrome.terminalListWidth(), 170);
    // Creating the object stores nothing: the one key found is the one set above.
    EXPECT_EQ(storedKeys(other.suffix()), QStringList{QStringLiteral("rightDockWidth")});

    // A single change stores the full set, inherited values included, so the 300 is now under this
    // window's own key as well.
    chrome.setShowRightDock(true);
    EXPECT_EQ(storedKeys(other.suffix()), WindowChrome::keys());
    EXPECT_EQ(defaults().doubleForKey(QStringLiteral("sidebarWidth") + other.suffix()), 300);

    chrome.discardPersisted();
    EXPECT_TRUE(storedKeys(other.suffix()).isEmpty());
    EXPECT_EQ(defaults().doubleForKey(QStringLiteral("sidebarWidth")), 300);
}

TEST_F(WindowChromeTest, DiscardingTheMainWindowKeepsItsKeys)
{
    WindowChrome chrome(WindowScope::main(), defaults());
    chrome.setSidebarWidth(280);
    chrome.discardPersisted();
    EXPECT_EQ(storedKeys(QString()), WindowChrome::keys());
}

TEST_F(WindowChromeTest, StoredSizesAreCheckedAndBroughtInsideTheLimits)
{
    // A string or a boolean reads as 258 instead of being converted, even "300". Numbers outside
    // the limits are moved to the nearest one: -40 to the minimum, 2 to the power of 40, too large
    // for a 32-bit integer, to the maximum.
    const struct {
        QVariant stored;
        double read;
    } rows[] = {
        {QVariant(QStringLiteral("300")), 258},
        {QVariant(true), 258},
        {QVariant(-40.0), WindowChrome::sidebarWidthLimits.minimum},
        {QVariant(qint64(1) << 40), WindowChrome::sidebarWidthLimits.maximum},
        {QVariant(310.5), 310.5},
    };
    for (const auto &row : rows) {
        defaults().set(row.stored, QStringLiteral("sidebarWidth"));
        EXPECT_EQ(WindowChrome(WindowScope::main(), defaults()).sidebarWidth(), row.read)
            << row.stored.toString().toStdString();
    }
}

TEST_F(WindowChromeTest, FullHeightHandlerSeesOnlyFlips)
{
    WindowChrome chrome(WindowScope::main(), defaults());
    QList<bool> told;
    chrome.setFullHeightDidChange([&](bool fullHeight) { told << fullHeight; });

    // Full height takes a terminal that is both shown and maximized. Maximizing a hidden one tells
    // nothing, showing it tells true, showing it again tells nothing, and ending the maximizing
    // tells false.
    chrome.setTerminalMaximized(true);
    EXPECT_TRUE(told.isEmpty());
    chrome.setShowTerminal(true);
    chrome.setShowTerminal(true);
    chrome.setTerminalMaximized(false);
    EXPECT_EQ(told, (QList<bool>{true, false}));
}

} // namespace
