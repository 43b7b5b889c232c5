// The example plug-ins the welcome page recommends, in the real program, used as a person uses
// them once they have switched running commands on for one: Build and Run, asked from the
// Plugins menu in a folder with a Makefile, looks at the folder and then types "make" into a
// terminal of that folder; Launcher's panel lists a package.json's script and starts it in a
// terminal with one click.

#include "EndToEndFixture.h"

#include "ChildProcesses.h"

#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginBundle.h"
#include "Core/Plugins/PluginDirectory.h"
#include "Core/Plugins/PluginPreferences.h"
#include "Platform/UserDefaults.h"

#include <QStandardPaths>

namespace {

class ExamplePluginsEndToEndTest : public EndToEndFixture {
protected:
    // The example as the catalogue's package unpacks it, in the user's plug-in folder, with
    // both of its consents stored as Manage Plugins stores them.
    void installAllowed(const QString &folder)
    {
        const QString source = QStringLiteral(HALVENOR_SOURCE_DIR "/plugins/examples/") + folder;
        const QString target = PluginDirectory::defaultDirectory() + u'/' + folder;
        for (const QString &file : {QStringLiteral("manifest.json"), QStringLiteral("main.js")})
            writeTestFile(target + u'/' + file, contents(source + u'/' + file));
        const auto bundle = PluginBundle::read(target);
        ASSERT_TRUE(bundle.has_value());
        MemorySecretStore secrets;
        PluginPreferences preferences(UserDefaults::standard(), PluginDirectory::defaultDirectory(), secrets);
        preferences.setAllows(PluginPreferences::Capability::terminalRun, true, *bundle);
        preferences.setAllows(PluginPreferences::Capability::commandQuery, true, *bundle);
        ASSERT_TRUE(UserDefaults::standard().synchronize());
    }

    // Plugins ▸ Build and Run ▸ Build. The built-ins come first, and of them only JSON has
    // commands; the examples follow in the order they loaded.
    void chooseBuild(const QString &window, qsizetype alone)
    {
        typeInto(window, {u"alt+p"_qs});
        ASSERT_TRUE(waitForMoreWindowsThan(alone));
        press({u"Down"_qs, u"Right"_qs});
        ASSERT_TRUE(waitForMoreWindowsThan(alone + 1)) << "the plug-in's submenu opens";
        press({u"Return"_qs});
        ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == alone; }));
    }
};

TEST_F(ExamplePluginsEndToEndTest, BuildAndRunTypesMakeIntoATerminalOfTheFolder)
{
    installAllowed(u"BuildAndRun.halvenorplugin"_qs);
    const QString project = work() + u"/project"_qs;
    writeFile(u"project/Makefile"_qs, "all:\n\tpwd > built.txt\n");
    launch(first, {project, project + u"/Makefile"_qs});
    const std::optional<QString> window = display.waitForWindow(u"^Makefile — project$"_qs);
    ASSERT_TRUE(window) << shownTitles() << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));
    const qsizetype alone = visibleWindows().size();

    // The first Build looks at the folder (a command must come straight from a click, and the
    // look is awaited); the one after it, once the look has answered, types the build's line.
    const QString built = project + u"/built.txt"_qs;
    bool typed = false;
    for (int attempt = 0; attempt < 10 && !typed; ++attempt) {
        chooseBuild(*window, alone);
        typed = waitUntil([&] { return !contents(built).isEmpty(); }, 3000);
    }
    ASSERT_TRUE(typed) << first.readAllStandardError().toStdString();
    EXPECT_EQ(contents(built), (project + u'\n').toUtf8()) << "make ran in the project's folder";
    waitUntilStill(*window);
    screenshot(*window, u"example-build-and-run"_qs);
}

TEST_F(ExamplePluginsEndToEndTest, LauncherListsAPackageScriptAndStartsItWithOneClick)
{
    if (QStandardPaths::findExecutable(u"npm"_qs).isEmpty())
        GTEST_SKIP() << "npm is not installed";
    installAllowed(u"Launcher.halvenorplugin"_qs);
    const QString project = work() + u"/project"_qs;
    writeFile(u"project/package.json"_qs, R"({"name": "p", "scripts": {"greet": "pwd > greeted.txt"}})");
    launch(first, {project});
    const std::optional<QString> window = display.waitForWindow(u"project$"_qs);
    ASSERT_TRUE(window) << shownTitles() << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));

    // The sidebar's switcher, under its Vault entry: files, open documents, bookmarks, symbols, search, then the
    // plug-in's panel, the last of six segments across the sidebar's 258 pixels. It has its
    // segment once the plug-ins have loaded, on the turn after the first paint.
    waitUntilStill(*window);
    const int segment = (258 - 12) / 6;
    click(*window, 6 + 5 * segment + segment / 2, sidebarTop + 38);
    waitUntilStill(*window);
    screenshot(*window, u"example-launcher"_qs);
    // Down the panel, wherever the fonts put its blocks: "Find What It Starts" reads the folder
    // (with tools that come and go), and the script's row, once listed under it, opens a
    // terminal, whose shell stays.
    const auto shells = [&] {
        int count = 0;
        for (const ChildProcesses::ProcessInfo &child : ChildProcesses::childrenOf(first.processId())) {
            const QByteArray name = child.argv0.mid(child.argv0.lastIndexOf('/') + 1);
            count += !ChildProcesses::hasEnded(child.pid) && (name.endsWith("sh") || name.startsWith('-'));
        }
        return count;
    };
    // The login shell asked for the tools' search path has gone first.
    ASSERT_TRUE(waitUntil([&] { return shells() == 0; }));
    for (int y = sidebarTop + 60; y < sidebarTop + 320 && shells() == 0; y += 6)
        click(*window, 128, y);
    const QString greeted = project + u"/greeted.txt"_qs;
    EXPECT_TRUE(waitUntil([&] { return contents(greeted) == (project + u'\n').toUtf8(); }))
        << contents(greeted).toStdString() << first.readAllStandardError().toStdString();
    EXPECT_EQ(shells(), 1) << "one click, one terminal";
    waitUntilStill(*window);
    screenshot(*window, u"example-launcher-started"_qs);
}

} // namespace
