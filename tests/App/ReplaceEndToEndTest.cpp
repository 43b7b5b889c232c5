// Replacing from the find box over the pane in the real program, by keyboard alone: Return in
// the replace field finds the match, and a second Return replaces it once, rather than typing a
// line break over it in the editor.

#include "EndToEndFixture.h"

#include <QImage>

namespace {

using ReplaceEndToEndTest = EndToEndFixture;

TEST_F(ReplaceEndToEndTest, ReturnTwiceInTheReplaceFieldReplacesTheFirstMatchOnce)
{
    const QString notes = writeFile(QStringLiteral("notes.txt"), "alpha beta alpha\n");
    launch(first, {QStringLiteral("notes.txt")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));

    // The box shows over the pane with the keyboard in its find field.
    const std::optional<QImage> before = display.grab(*window);
    ASSERT_TRUE(before);
    typeInto(*window, {QStringLiteral("ctrl+alt+f")});
    ASSERT_TRUE(waitUntil([&] { return display.grab(*window) != before; })) << "the find box shows";
    press({QStringLiteral("a"), QStringLiteral("l"), QStringLiteral("p"), QStringLiteral("h"), QStringLiteral("a"),
           QStringLiteral("Tab"), QStringLiteral("Z"), QStringLiteral("Z"), QStringLiteral("Return"),
           QStringLiteral("Return"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitUntil([&] { return contents(notes) == "ZZ beta alpha\n"; })) << contents(notes).toStdString();
    screenshot(*window, QStringLiteral("e2e-replace-twice"));

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
}

} // namespace
