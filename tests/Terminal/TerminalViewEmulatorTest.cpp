// The terminal emulator as Core's sessions see it: made by the installed factory, reporting
// title, folder, size and end through the interface.

#include "Terminal/TerminalView.h"
#include "Terminal/TerminalViewEmulator.h"

#include "TerminalTestShell.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace TerminalTestShell;

namespace {

// Takes one emulator through its whole life using only the TerminalEmulator interface. The factory
// is installed first, since make() relies on it, and the spies are connected before the child
// starts, so that no early signal is missed. The child then reports a title and a folder, waits
// for a line, echoes it and exits with 7. The later steps use the same emulator after its child
// has ended: writing to the screen, resizing, resetting, switching the GPU and setting colours.
TEST(TerminalViewEmulatorTest, TheInstalledFactoryMakesWorkingTerminals)
{
    TerminalViewEmulator::installAsTerminalEmulators();
    ASSERT_TRUE(TerminalEmulator::hasFactory());
    std::unique_ptr<TerminalEmulator> emulator = TerminalEmulator::make(options());
    ASSERT_TRUE(emulator);
    ASSERT_NE(emulator->view(), nullptr);
    EXPECT_EQ(emulator->view()->size(), QSize(640, 200));

    QSignalSpy titles(emulator.get(), &TerminalEmulator::titleChanged);
    QSignalSpy folders(emulator.get(), &TerminalEmulator::workingDirectoryReported);
    QSignalSpy ended(emulator.get(), &TerminalEmulator::childEnded);
    QSignalSpy sizes(emulator.get(), &TerminalEmulator::sizeChanged);
    ASSERT_TRUE(emulator->startChild(shLaunch(QStringLiteral(
        "printf '\\033]2;the title\\007\\033]7;file://host/tmp\\033\\\\typed: '; read line; echo \"[$line]\"; exit 7"))));
    EXPECT_TRUE(emulator->isChildRunning());
    // wait() sees only signals that arrive after it is called and returns false for one that came
    // earlier. The spy's own list is checked as well, so an early title still counts.
    ASSERT_TRUE(titles.wait(EventWaits::deadlineMs) || !titles.isEmpty());
    EXPECT_EQ(titles.first().at(0).toString(), QStringLiteral("the title"));
    ASSERT_TRUE(!folders.isEmpty() || folders.wait(EventWaits::deadlineMs));
    EXPECT_EQ(folders.first().at(0).toString(), QStringLiteral("file://host/tmp"));

    // The carriage return ends the line the shell's read is waiting for. Until it is sent the
    // child stays alive, which keeps the checks above free of a race with its exit.
    EXPECT_TRUE(emulator->sendText(QStringLiteral("h\u00e9llo\r")));
    ASSERT_TRUE(ended.wait(EventWaits::deadlineMs) || !ended.isEmpty());
    EXPECT_EQ(ended.first().at(0).value<std::optional<int>>(), 7);
    EXPECT_TRUE(emulator->screenText().contains(QStringLiteral("[h\u00e9llo]")));

    emulator->writeToScreen(QStringLiteral("\r\n[shell exited with code 7]\r\n"));
    EXPECT_TRUE(emulator->screenText().contains(QStringLiteral("\n[shell exited with code 7]")));

    emulator->view()->show();
    emulator->view()->resize(800, 300);
    // Showing the view at its present size must report nothing, so the resize accounts for the
    // single signal.
    EXPECT_EQ(sizes.size(), 1);

    emulator->reset();
    EXPECT_EQ(emulator->screenText().trimmed(), QString());

    // Without an OpenGL context (as under the offscreen platform) the GPU cannot be had, and
    // the reason is given; where there is one, the view draws on it.
    EXPECT_FALSE(emulator->drawsOnGpu());
    if (const auto onGpu = emulator->setDrawsOnGpu(true); onGpu) {
        EXPECT_TRUE(emulator->drawsOnGpu());
    } else {
        EXPECT_FALSE(onGpu.error().message.isEmpty());
    }
    EXPECT_TRUE(emulator->setDrawsOnGpu(false));
    EXPECT_FALSE(emulator->drawsOnGpu());

    TerminalEmulatorColors colors;
    colors.background = QColor(Qt::white);
    colors.brightColours = false;
    emulator->setColors(colors);
    EXPECT_EQ(emulator->colors(), colors);
    // The factory is shared by the whole process, so it is emptied again for the tests that run
    // after this one.
    TerminalEmulator::setFactory({});
}

} // namespace
