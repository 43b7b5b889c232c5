// A plug-in that does not load, in the real program: the window says so in a strip across its
// top that leaves the keyboard in the editor, the strip's × takes it away, and the Plugins
// menu's reload says it again.

#include "EndToEndFixture.h"

#include "Core/Plugins/PluginDirectory.h"
#include "Views/Toolbar/EditorToolbar.h"

#include <QImage>

#include <optional>

namespace {

class PluginFailureEndToEndTest : public EndToEndFixture {
protected:
    // The notice's first row: right under the menu bar and the toolbar, a band of one colour
    // down both edges of the window at least one line of the notice high. None when no notice
    // shows.
    static std::optional<int> noticeTop(const QImage &window)
    {
        constexpr int edge = 3;
        constexpr int oneLine = 24;
        const int right = window.width() - edge;
        const QRgb menuBar = window.pixel(edge, edge);
        int below = edge;
        while (below < window.height() / 3 && window.pixel(edge, below) == menuBar)
            ++below;
        // A border line of the menu bar or the toolbar may stand between.
        for (int top = below + EditorToolbar::height - 2; top < below + EditorToolbar::height + 3; ++top) {
            const QRgb band = window.pixel(edge, top);
            bool uniform = true;
            for (int y = top; uniform && y < top + oneLine; ++y)
                uniform = window.pixel(edge, y) == band && window.pixel(right, y) == band;
            if (uniform)
                return top;
        }
        return std::nullopt;
    }

    std::optional<int> shownNoticeTop(const QString &window) const
    {
        const std::optional<QImage> shown = display.grab(window);
        return shown && !shown->isNull() ? noticeTop(*shown) : std::nullopt;
    }
};

TEST_F(PluginFailureEndToEndTest, ABrokenPluginIsNamedInANoticeThatLeavesTheKeyboardInTheEditor)
{
    // The user's plug-in folder of this test's private home, as the program finds it.
    const QString broken = PluginDirectory::defaultDirectory() + QStringLiteral("/broken.halvenorplugin");
    writeTestFile(broken + QStringLiteral("/manifest.json"), "{\"id\": \"broken\", \"name\": ");
    writeTestFile(broken + QStringLiteral("/main.js"), "");
    const QString notes = writeFile(QStringLiteral("notes.txt"), "hello\n");
    launch(first, {QStringLiteral("notes.txt")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt — Halvenor$"));
    ASSERT_TRUE(window) << shownTitles() << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));

    ASSERT_TRUE(waitUntil([&] { return shownNoticeTop(*window).has_value(); })) << "the notice shows at the start";
    screenshot(*window, QStringLiteral("plugin-failure-notice"));
    // It asks nothing: what the person types goes on into the document.
    typeInto(*window, {QStringLiteral("abc"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitUntil([&] { return contents(notes) == "abchello\n"; })) << contents(notes).toStdString();

    // × stands at the notice's right end, in its first line.
    const std::optional<QImage> shown = display.grab(*window);
    ASSERT_TRUE(shown);
    const std::optional<int> top = noticeTop(*shown);
    ASSERT_TRUE(top);
    click(*window, shown->width() - 20, *top + 16);
    EXPECT_TRUE(waitUntil([&] { return !shownNoticeTop(*window); })) << "× dismisses the notice";
    screenshot(*window, QStringLiteral("plugin-failure-dismissed"));

    // Plugins ▸ Reload Plugins: the plug-in fails again, and the window says so again.
    typeInto(*window, {QStringLiteral("alt+p")});
    press({QStringLiteral("r")});
    EXPECT_TRUE(waitUntil([&] { return shownNoticeTop(*window).has_value(); })) << "the reload says it again";
}

} // namespace
