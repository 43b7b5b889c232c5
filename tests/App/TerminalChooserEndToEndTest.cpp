#include "TerminalEndToEndFixture.h"

#include <QDir>
#include <QFileInfo>

namespace {

class TerminalChooserEndToEndTest : public TerminalEndToEndFixture {
protected:
    // Sends `keys` (chords or text) to the window and waits until what it shows changed, as
    // when a chooser or a menu comes up.
    void typeUntilChanged(const QString &window, const QStringList &keys)
    {
        const std::optional<QImage> before = display.grab(window);
        typeInto(window, keys);
        ASSERT_TRUE(waitUntil([&] { return display.grab(window) != before; }));
        waitUntilStill(window);
    }
    // Types `text` into the editor, saves and waits until the file holds it.
    void typeIntoEditorAndSave(const QString &window, const QString &path, const QString &text)
    {
        typeInto(window, {QStringLiteral("super+shift+grave"), QStringLiteral("ctrl+End"), text, QStringLiteral("ctrl+s")});
        ASSERT_TRUE(waitUntil([&] { return contents(path).contains(text.toUtf8()); }))
            << contents(path).toStdString();
    }
    // A right-click at a point of the window (none: the menu key where the keyboard is), and
    // `key` in the menu it opens, until the menu closed.
    void chooseFromContextMenu(const QString &window, std::optional<QPoint> at, const QString &key,
                               const QString &screenshotName = {})
    {
        const qsizetype before = visibleWindows().size();
        if (at)
            ASSERT_TRUE(display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at->x()),
                                         QString::number(at->y()), QStringLiteral("click"), QStringLiteral("3")}));
        else
            press({QStringLiteral("Menu")});
        ASSERT_TRUE(waitForMoreWindowsThan(before)) << shownTitles();
        if (!screenshotName.isEmpty())
            screenshot(screenshotName);
        press({key});
        ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() <= before; })) << shownTitles();
    }
    QSize windowSize(const QString &window) const
    {
        const std::optional<QImage> shown = display.grab(window);
        return shown ? shown->size() : QSize();
    }
};

// With a folder open, New Terminal asks what the terminal is bound to, and the question has the
// keyboard: what a person types next stays out of the document, Down and Return pick the
// folder, and the shell then has the keyboard. Asked again from the editor, Escape gives the
// keyboard back to the editor and starts nothing.
TEST_F(TerminalChooserEndToEndTest, TheChooserTakesTheKeyboardAndEscapeGivesItBack)
{
    QDir(work()).mkpath(QStringLiteral("docs"));
    const QString notes = writeFile(QStringLiteral("docs/notes.txt"), "notes\n");
    launchWithShell({work(), notes});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt "));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));

    typeUntilChanged(*window, {QStringLiteral("super+shift+n")});
    screenshot(*window, QStringLiteral("terminal-chooser-has-the-keyboard"));
    press({QStringLiteral("z"), QStringLiteral("z"), QStringLiteral("Down"), QStringLiteral("Return")});
    std::optional<ChildProcesses::ProcessInfo> shell;
    ASSERT_TRUE(waitUntil([&] { return (shell = loginShell()).has_value(); })) << first.readAllStandardError().toStdString();
    EXPECT_EQ(shell->workingDirectory, QFileInfo(work()).canonicalFilePath()) << "the folder's terminal, not the file's";
    typeInto(*window, {QStringLiteral("touch typed-in-the-shell")});
    press({QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(work() + QStringLiteral("/typed-in-the-shell")); }));

    typeIntoEditorAndSave(*window, notes, QStringLiteral("kept"));
    EXPECT_FALSE(contents(notes).contains("zz")) << contents(notes).toStdString();

    // From the editor: another terminal's chooser, left with Escape.
    typeUntilChanged(*window, {QStringLiteral("super+shift+n")});
    press({QStringLiteral("q"), QStringLiteral("Escape")});
    waitUntilStill(*window);
    screenshot(*window, QStringLiteral("terminal-chooser-escaped"));
    typeInto(*window, {QStringLiteral("back")});
    typeInto(*window, {QStringLiteral("ctrl+s")});
    ASSERT_TRUE(waitUntil([&] { return contents(notes).contains("back"); })) << contents(notes).toStdString();
    EXPECT_FALSE(contents(notes).contains("q")) << contents(notes).toStdString();
    EXPECT_EQ(loginShells().size(), 1);
}

// A right-click on a terminal opens its menu: Select All and Copy take that terminal's text, and
// Close ends that terminal, not the one that has the keyboard.
TEST_F(TerminalChooserEndToEndTest, TheContextMenuActsOnTheTerminalRightClicked)
{
    const QString notes = writeFile(QStringLiteral("notes.txt"), "notes\n");
    launchWithShell({notes});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));
    typeInto(*window, {QStringLiteral("super+shift+n")});
    ASSERT_TRUE(waitUntil([&] { return loginShells().size() == 1; }));
    const qint64 left = loginShells().first().pid;
    typeInto(*window, {QStringLiteral("echo left-words; touch left-ready")});
    press({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(work() + QStringLiteral("/left-ready")); }));

    // A second pane beside it, which takes the keyboard.
    typeUntilChanged(*window, {QStringLiteral("super+shift+5")});
    press({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return loginShells().size() == 2; }));
    qint64 right = 0;
    for (const ChildProcesses::ProcessInfo &shell : loginShells())
        if (shell.pid != left)
            right = shell.pid;
    typeInto(*window, {QStringLiteral("touch right-ready")});
    press({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(work() + QStringLiteral("/right-ready")); }));
    waitUntilStill(*window);

    // Inside the left pane: the panel is at the bottom, above the status bar, and its left pane
    // takes the panel's left half but for the list of terminals at the right.
    const QSize size = windowSize(*window);
    ASSERT_TRUE(size.isValid());
    const QPoint inLeftPane(std::min(350, size.width() / 3), size.height() - 110);
    const QPoint inRightPane(size.width() * 2 / 3, size.height() - 110);
    chooseFromContextMenu(*window, inLeftPane, QStringLiteral("a"), QStringLiteral("terminal-context-menu"));
    // The right-click gave that terminal the keyboard; the menu key opens the same menu there.
    chooseFromContextMenu(*window, std::nullopt, QStringLiteral("y"));
    typeIntoEditorAndSave(*window, notes, QStringLiteral("pasted:"));
    typeInto(*window, {QStringLiteral("ctrl+v"), QStringLiteral("ctrl+s")});
    ASSERT_TRUE(waitUntil([&] { return contents(notes).contains("left-words"); })) << contents(notes).toStdString();
    EXPECT_FALSE(contents(notes).contains("right-ready")) << "the right-clicked terminal's text, not the other's";

    // The keyboard in the right terminal, the menu of the left one.
    click(*window, inRightPane.x(), inRightPane.y());
    chooseFromContextMenu(*window, inLeftPane, QStringLiteral("m"));
    EXPECT_TRUE(waitUntil([&] { return ChildProcesses::hasEnded(left); })) << "the right-clicked shell";
    EXPECT_FALSE(ChildProcesses::hasEnded(right)) << "the shell with the keyboard";
    waitUntilStill(*window);
    screenshot(*window, QStringLiteral("terminal-context-menu-closed-left"));
}

} // namespace
