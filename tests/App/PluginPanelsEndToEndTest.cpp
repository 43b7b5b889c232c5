// A plug-in's panel in the real program, tried as a new user would: a plug-in installed where a
// person installs one lists a file in the right dock; the dock's switcher shows its segment,
// and a click on its row opens the file.

#include "EndToEndFixture.h"

#include "Core/Workspace/WindowPluginFolders.h"
#include "Platform/UserDefaults.h"
#include "Views/Toolbar/EditorToolbar.h"

#include <QImage>

#include <optional>

namespace {

// Without a selection handler, a chosen row's id opens as a file of the window's folder.
constexpr char filesPanel[] = R"(
halvenor.addPanel({id: 'changes', title: 'Changes', symbol: 'checklist', side: 'right', render: () => [
  {type: 'heading', text: 'Working copy'},
  {type: 'rows', rows: [{title: 'src/main.c', detail: 'modified', symbol: 'doc.text', badge: 'M', badgeTint: 'warning'}]},
  {type: 'section', id: 'more', title: 'More', children: [{type: 'text', text: 'Nothing else changed.'}]},
  {type: 'field', id: 'message', label: 'Message', placeholder: 'Describe the change'},
  {type: 'tree', items: [{path: 'src/main.c', badge: 'M', badgeTint: 'warning'}, {path: 'README', badge: '?', badgeTint: 'info'}]},
]});
)";

class PluginPanelsEndToEndTest : public EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (IsSkipped())
            return;
        WindowPluginFolders::add(QStringLiteral("changes"), QStringLiteral("org.example.changes"), QStringLiteral("Changes"),
                                 filesPanel);
        writeFile(QStringLiteral("src/main.c"), "int main(void) { return 0; }\n");
        writeFile(QStringLiteral("README"), "read me\n");
    }

    // Opens the window on the work folder and its right dock on the plug-in's panel.
    std::optional<QString> openPanel()
    {
        launch(first, {QStringLiteral(".")});
        std::optional<QString> window = display.waitForWindow(QStringLiteral("work"));
        if (!window || !waitUntilPainted(*window))
            return std::nullopt;
        typeInto(*window, {QStringLiteral("ctrl+alt+b")});
        waitUntilStill(*window);
        const std::optional<QImage> shown = display.grab(*window);
        if (!shown)
            return std::nullopt;
        // The dock's switcher: the agent, the two command-line agents, then the plug-in's
        // panel, the last of four segments across the dock's 320 pixels.
        const int segment = (320 - 12) / 4;
        click(*window, shown->width() - 6 - segment / 2, EditorToolbar::height + 38);
        waitUntilStill(*window);
        return window;
    }

    // Clicks down the dock's left part until the window's title names the file: the row lies
    // under the panel's header, wherever the fonts put it.
    bool openRow(const QString &window)
    {
        const std::optional<QImage> shown = display.grab(window);
        if (!shown)
            return false;
        for (int y = EditorToolbar::height + 60; y < EditorToolbar::height + 200; y += 6) {
            click(window, shown->width() - 250, y);
            if (display.windowName(window).startsWith(QStringLiteral("main.c")))
                return true;
        }
        return false;
    }

    // The whole road in one appearance, with its screenshots.
    void tryIn(const QString &theme)
    {
        UserDefaults::standard().setString(theme, QStringLiteral("appearance"));
        ASSERT_TRUE(UserDefaults::standard().synchronize());
        const std::optional<QString> window = openPanel();
        ASSERT_TRUE(window) << shownTitles() << first.readAllStandardError().toStdString();
        ASSERT_FALSE(display.windowName(*window).startsWith(QStringLiteral("main.c")));
        screenshot(*window, QStringLiteral("plugin-panel-") + theme);
        EXPECT_TRUE(openRow(*window)) << display.windowName(*window).toStdString();
        screenshot(*window, QStringLiteral("plugin-panel-opened-") + theme);
    }
};

TEST_F(PluginPanelsEndToEndTest, ThePanelsSegmentShowsItsRowsAndAClickedRowOpensItsFile)
{
    tryIn(QStringLiteral("light"));
}

TEST_F(PluginPanelsEndToEndTest, InTheDarkAppearanceThePanelWorksTheSame)
{
    tryIn(QStringLiteral("dark"));
}


} // namespace
