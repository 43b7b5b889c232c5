// The real program started as a newcomer starts it, on a real (virtual) X server: the welcome
// page, used from the keyboard alone, starts a file, installs an example plug-in from the
// catalogue shipped beside the program, and takes the person back to a recent file.

#include "EndToEndFixture.h"

#include <QFileInfo>

namespace {

class WelcomeEndToEndTest : public EndToEndFixture {
protected:
    static QString installed(const QString &folder)
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + u"/Halvenor/Plugins/"_qs + folder + u"/manifest.json"_qs;
    }
    // The page has the keyboard on its first button once it shows: Tab goes on from there.
    void tabs(int count)
    {
        for (int index = 0; index < count; ++index)
            press({u"Tab"_qs});
    }
};

TEST_F(WelcomeEndToEndTest, AFreshStartInstallsCompareFilesAndStartsAFileFromTheKeyboard)
{
    launch(first, {});
    const std::optional<QString> window = display.waitForWindow(u"^Halvenor$"_qs);
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));
    typeInto(*window, {});
    waitUntilStill(*window);
    screenshot(u"welcome-fresh"_qs);

    // New File, Open File…, Open Folder…, New Workspace…, Build and Run, Launcher, Compare Files.
    tabs(6);
    press({u"Return"_qs});
    ASSERT_TRUE(waitUntil([] { return QFileInfo::exists(installed(u"CompareFiles.halvenorplugin"_qs)); }))
        << first.readAllStandardError().toStdString();
    EXPECT_TRUE(contents(installed(u"CompareFiles.halvenorplugin"_qs)).contains("com.halvenor.example.comparefiles"));
    EXPECT_FALSE(QFileInfo::exists(installed(u"Launcher.halvenorplugin"_qs)));
    waitUntilStill(*window);
    screenshot(u"welcome-installed"_qs);

    press({u"alt+i"_qs});
    ASSERT_TRUE(display.waitForWindow(u"^new 1 — Halvenor$"_qs));
    press({u"h"_qs, u"i"_qs});
    EXPECT_TRUE(display.waitForWindow(u"^new 1\\* — Halvenor$"_qs));
}

TEST_F(WelcomeEndToEndTest, AClosedFileIsOneClickAwayInRecentFiles)
{
    writeFile(u"notes.txt"_qs, "notes\n");
    launch(first, {u"notes.txt"_qs});
    const std::optional<QString> window = display.waitForWindow(u"^notes\\.txt .*Halvenor$"_qs);
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    typeInto(*window, {u"ctrl+w"_qs});
    ASSERT_TRUE(display.waitForWindow(u"^Halvenor$"_qs));
    waitUntilStill(*window);
    screenshot(u"welcome-recent"_qs);

    // The four buttons, then the first recent file.
    tabs(4);
    press({u"Return"_qs});
    EXPECT_TRUE(display.waitForWindow(u"^notes\\.txt .*Halvenor$"_qs));
}

// Asked for from the Help menu in a window of two panes on a file, the welcome page takes the
// active pane below its tabs, with the keyboard on its first button; the other pane keeps the
// file.
TEST_F(WelcomeEndToEndTest, HelpWelcomeShowsThePageInTheActivePaneOverItsTabs)
{
    writeFile(u"notes.txt"_qs, "notes\n");
    launch(first, {u"notes.txt"_qs});
    const std::optional<QString> window = display.waitForWindow(u"^notes\\.txt .*Halvenor$"_qs);
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));
    // Split Editor Right: the file in both panes, the right one active.
    typeInto(*window, {u"ctrl+backslash"_qs});
    waitUntilStill(*window);
    const qsizetype alone = visibleWindows().size();
    press({u"alt+h"_qs});
    ASSERT_TRUE(waitForMoreWindowsThan(alone));
    press({u"w"_qs});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == alone; }));
    waitUntilStill(*window);
    screenshot(*window, u"welcome-over-tabs"_qs);

    // New File, not a line break in the hidden notes.
    press({u"Return"_qs});
    EXPECT_TRUE(display.waitForWindow(u"^new 1 — Halvenor$"_qs)) << shownTitles();
    EXPECT_EQ(contents(work() + u"/notes.txt"_qs), "notes\n");
}

} // namespace
