// The real program on a real (virtual) X server, driven by keystrokes as a person drives it.

#include "EndToEndFixture.h"

#include "Views/Toolbar/EditorToolbar.h"

#include <csignal>

namespace {

class EndToEndTest : public EndToEndFixture {};

TEST_F(EndToEndTest, AFileOpensIsEditedSavedAndTheProgramQuits)
{
    const QString notes = writeFile(QStringLiteral("notes.txt"), "hello\n");
    launch(first, {QStringLiteral("notes.txt")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();

    typeInto(*window, {QStringLiteral("abc"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitUntil([&] { return contents(notes) == "abchello\n"; })) << contents(notes).toStdString();

    typeInto(*window, {QStringLiteral("ctrl+q")});
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
}

// Keys typed the moment the window shows, while it is still preparing its document, go into
// that document in the order they were typed.
TEST_F(EndToEndTest, KeysTypedAsTheWindowAppearsReachTheDocument)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString notes = writeFile(QStringLiteral("notes.txt"), "hello\n");
        QProcess program;
        launch(program, {QStringLiteral("notes.txt")});
        std::optional<QString> window;
        ASSERT_TRUE(waitUntil([&] {
            window = display.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                      QStringLiteral("^Halvenor$")});
            return window && !window->isEmpty();
        }));
        window = window->split(u'\n').first();
        ASSERT_TRUE(display.xdotool({QStringLiteral("windowfocus"), *window}));
        press({QStringLiteral("k"), QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("q"), QStringLiteral("m"),
               QStringLiteral("u")});
        // Whether or not it shows the change mark yet.
        ASSERT_TRUE(display.waitForWindow(QStringLiteral("^notes\\.txt")));
        press({QStringLiteral("ctrl+s")});
        EXPECT_TRUE(waitUntil([&] { return contents(notes) == "krcqmuhello\n"; })) << contents(notes).toStdString();
        program.kill();
        program.waitForFinished(5000);
        // The display server takes the killed program's window down when it sees it gone; the
        // next round's search would otherwise find that window and type into nothing.
        ASSERT_TRUE(waitUntil([&] { return visibleWindows().isEmpty(); })) << shownTitles();
    }
}

TEST_F(EndToEndTest, ASecondLaunchHandsItsFileToTheRunningWindowAndEnds)
{
    writeFile(QStringLiteral("a.txt"), "first\n");
    writeFile(QStringLiteral("b.txt"), "second\n");
    launch(first, {QStringLiteral("a.txt")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^a\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();

    launch(second, {QStringLiteral("b.txt")});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return display.windowName(*window).startsWith(QStringLiteral("b.txt")); }))
        << display.windowName(*window).toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
}

TEST_F(EndToEndTest, TheMenusOpenAFileConvertItToUtf16AndSaveItByKeyboardAlone)
{
    const QString notes = writeFile(QStringLiteral("notes.txt"), "h\xc3\xa9llo\n");
    launch(first, {});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();

    // File, then the fourth item, "Open…" (after New, New Window and Vault…); without a document or folder the panel starts at
    // home, so the file is named by its whole path.
    ASSERT_TRUE(waitUntilPainted(*window));
    const qsizetype windows = visibleWindows().size();
    typeInto(*window, {QStringLiteral("alt+f")});
    press({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down")});
    ASSERT_TRUE(waitForMoreWindowsThan(windows)) << "the menu opens";
    screenshot(QStringLiteral("file-menu"));
    press({QStringLiteral("Return")});
    const std::optional<QString> panel = display.waitForWindow(QStringLiteral("^Open one or more files$"));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitForFocus(*panel));
    ASSERT_TRUE(display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                                 notes}));
    press({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return display.windowName(*window).startsWith(QStringLiteral("notes.txt")); }))
        << display.windowName(*window).toStdString();

    // Encoding: UTF-8, UTF-8 with BOM, UTF-16 LE BOM.
    typeInto(*window, {QStringLiteral("alt+n")});
    press({QStringLiteral("Down"), QStringLiteral("Down")});
    ASSERT_TRUE(waitForMoreWindowsThan(windows)) << "the menu opens";
    screenshot(QStringLiteral("encoding-menu"));
    press({QStringLiteral("Return")});
    typeInto(*window, {QStringLiteral("ctrl+s")});
    const QString text = QStringLiteral("héllo\n");
    const QByteArray utf16 = QByteArray("\xff\xfe", 2)
        + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    EXPECT_TRUE(waitUntil([&] { return contents(notes) == utf16; })) << contents(notes).toHex().toStdString();

    // The find box comes up over the pane.
    typeInto(*window, {QStringLiteral("ctrl+f")});
    QThread::msleep(800);
    screenshot(QStringLiteral("find-over-pane"));

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
}

TEST_F(EndToEndTest, AFolderOpensWithTheSidebarAndItsPanelsWorkByMouse)
{
    const QString alpha = writeFile(QStringLiteral("alpha.txt"), "first file\n");
    writeFile(QStringLiteral("beta.txt"), "second file\n");
    launch(first, {work(), alpha});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^alpha\\.txt"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));
    const auto titled = [&](const QString &name) {
        return waitUntil([&] { return display.windowName(*window).startsWith(name); });
    };

    // Under the sidebar's top: the switcher (Folder, Open Files, …), then the folder's header,
    // then the tree's rows: the folder, then alpha.txt and beta.txt once it is open.
    const int switcherY = sidebarTop + 38;
    const int rowHeight = 18;
    const int rootY = sidebarTop + 95;
    click(*window, 6, rootY);
    click(*window, 70, rootY + 2 * rowHeight);
    EXPECT_TRUE(titled(QStringLiteral("beta.txt"))) << display.windowName(*window).toStdString();
    screenshot(*window, QStringLiteral("e2e-sidebar-folder"));

    // "Open Files" lists alpha.txt first; a click brings it back.
    click(*window, 81, switcherY);
    click(*window, 80, sidebarTop + 73);
    EXPECT_TRUE(titled(QStringLiteral("alpha.txt"))) << display.windowName(*window).toStdString();
    screenshot(*window, QStringLiteral("e2e-sidebar-open-files"));
    click(*window, 32, switcherY);
    EXPECT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
}


// What a person sees when another program writes the file they have open: a clean window takes
// the new text when they come back to it; a dirty one asks before its save would replace it.
TEST_F(EndToEndTest, AnOutsideChangeReachesACleanWindowAndADirtySaveAsksFirst)
{
    const QString notes = writeFile(QStringLiteral("notes.txt"), "one\n");
    launch(first, {QStringLiteral("notes.txt")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();

    // The change is made while another program has the keyboard, as from a terminal.
    QProcess terminal;
    terminal.setProcessEnvironment(display.environment());
    terminal.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), QStringLiteral("elsewhere"), QStringLiteral("elsewhere")});
    const std::optional<QString> elsewhere = display.waitForWindow(QStringLiteral("^elsewhere$"));
    ASSERT_TRUE(elsewhere);
    ASSERT_TRUE(display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *elsewhere}));
    ASSERT_TRUE(waitForFocus(*elsewhere));
    writeFile(QStringLiteral("notes.txt"), "two two\n");
    typeInto(*window, {QStringLiteral("x"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitUntil([&] { return contents(notes) == "xtwo two\n"; })) << contents(notes).toStdString();
    terminal.kill();
    terminal.waitForFinished(5000);

    typeInto(*window, {QStringLiteral("y")});
    writeFile(QStringLiteral("notes.txt"), "three three three\n");
    typeInto(*window, {QStringLiteral("ctrl+s")});
    // The question is the program's second window; message boxes carry no title of their own.
    std::optional<QString> question;
    waitUntil([&] {
        const QString shown = display.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                               QStringLiteral("^Halvenor$")})
                                  .value_or(QString());
        for (const QString &id : shown.split(u'\n', Qt::SkipEmptyParts))
            if (id != *window)
                question = id;
        return question.has_value();
    });
    ASSERT_TRUE(question) << "the save must ask before replacing the outside change";
    ASSERT_TRUE(display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *question}));
    ASSERT_TRUE(display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([&] { return !visibleWindows().contains(*question); })) << "Escape answers the question";
    // Once the program has quit, nothing it was going to write is still to come.
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(contents(notes), "three three three\n") << "Cancel keeps the outside change";
}

} // namespace
