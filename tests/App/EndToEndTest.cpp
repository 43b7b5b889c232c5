// The real program on a real (virtual) X server, driven by keystrokes as a person drives it.

#include "EndToEndFixture.h"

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

} // namespace
