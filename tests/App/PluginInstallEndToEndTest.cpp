// Plugins ▸ Install Plugin… in the real program, as a new user would try it: the package's path
// typed into the panel, the plug-in's command then under Plugins, and a second install of it
// asking before it replaces the installed copy.

#include "EndToEndFixture.h"

#include "Core/Plugins/PluginDirectory.h"
#include "support/PluginPackages.h"

#include <QDir>
#include <QFileInfo>

namespace {

class PluginInstallEndToEndTest : public EndToEndFixture {
protected:
    // The program's own user plug-in folder under this test's private data folder.
    QString installedScript() const
    {
        return PluginDirectory::defaultDirectory() + QStringLiteral("/Stamp.halvenorplugin/main.js");
    }

    // Alt+P, I, the path, Return: what a person does to install `path`.
    void installThroughTheMenu(const QString &window, const QString &path)
    {
        const qsizetype before = visibleWindows().size();
        typeInto(window, {QStringLiteral("alt+p")});
        ASSERT_TRUE(waitForMoreWindowsThan(before)) << "the menu opens";
        press({QStringLiteral("i")});
        ASSERT_TRUE(display.waitForWindow(QStringLiteral("^Choose a \\.halvenorplugin folder"))) << shownTitles();
        QThread::msleep(300);
        ASSERT_TRUE(display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), path}));
        press({QStringLiteral("Return")});
    }

    // Until a dialog of the program's stands over the window, then a picture of the screen.
    void awaitDialog(qsizetype windowsBefore, const QString &name)
    {
        ASSERT_TRUE(waitForMoreWindowsThan(windowsBefore)) << name.toStdString() << ": " << shownTitles();
        QThread::msleep(400);
        screenshot(name);
    }
};

TEST_F(PluginInstallEndToEndTest, APackageChosenThroughTheMenuIsInstalledAndAskedAboutTheSecondTime)
{
    const QString package = PluginPackages::write(
        work() + QStringLiteral("/stamp.halvenorplugin.zip"),
        PluginPackages::plugin("Stamp.halvenorplugin", R"({"id": "org.example.stamp", "name": "Stamp"})",
                               "halvenor.addCommand(\"stamp\", \"Insert Stamp\", function () {\n"
                               "  halvenor.replaceSelection(\"stamped\");\n"
                               "});\n"));
    const QString notes = writeFile(QStringLiteral("notes.txt"), "\n");
    launch(first, {QStringLiteral("notes.txt")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt — Halvenor$"));
    ASSERT_TRUE(window) << shownTitles() << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));
    const qsizetype alone = visibleWindows().size();

    installThroughTheMenu(*window, package);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(installedScript()); })) << shownTitles();
    awaitDialog(alone, QStringLiteral("plugin-install-installed"));
    press({QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == alone; })) << shownTitles();

    // Plugins ▸ Stamp ▸ Insert Stamp, then save: the plug-in runs. The built-ins come first, and
    // of them only JSON has commands (the others' items are greyed out and passed over).
    typeInto(*window, {QStringLiteral("alt+p")});
    ASSERT_TRUE(waitForMoreWindowsThan(alone));
    press({QStringLiteral("Down"), QStringLiteral("Right")});
    ASSERT_TRUE(waitForMoreWindowsThan(alone + 1)) << "the plug-in's submenu opens";
    screenshot(QStringLiteral("plugin-install-command"));
    press({QStringLiteral("Return")});
    typeInto(*window, {QStringLiteral("ctrl+s")});
    EXPECT_TRUE(waitUntil([&] { return contents(notes) == "stamped\n"; })) << contents(notes).toStdString();
    const QByteArray script = contents(installedScript());

    // The same package again: the question, and Escape leaves the installed copy as it was.
    installThroughTheMenu(*window, package);
    awaitDialog(alone, QStringLiteral("plugin-install-replace-question"));
    EXPECT_TRUE(display.waitForWindow(QStringLiteral("^Halvenor$"))) << shownTitles();
    press({QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == alone; })) << "Cancel ends it silently: " << shownTitles();
    EXPECT_EQ(contents(installedScript()), script);
    EXPECT_TRUE(QDir(PluginDirectory::defaultDirectory())
                    .entryList({QStringLiteral(".install-*"), QStringLiteral(".backup-*")}, QDir::Dirs | QDir::Hidden)
                    .isEmpty());
}

} // namespace
