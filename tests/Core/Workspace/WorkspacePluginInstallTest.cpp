/*
 * Runs the plug-in install command from the file panel to the files on disk, with queued answers
 * in place of a user. `package` writes an archive, `install` queues its path, starts the command
 * and returns the alert texts that followed, and `installed` and `leftovers` then look at the
 * folders themselves. Checking both texts and folders matters, since a refused install must report
 * its reason and also leave nothing behind. Secrets are held in memory for the length of each
 * test.
 */
#include "WorkspaceFilesFixture.h"

#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginDirectory.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Workspace/WindowPlugins.h"
#include "Platform/AppPaths.h"
#include "support/EventWaits.h"
#include "support/PluginPackages.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QByteArray toolManifest = R"({"id": "org.example.tool", "name": "Tool"})";
const QByteArray toolScript = "halvenor.addCommand(\"hello\", \"Say Hello\", function () {});\n";

// Plugins ▸ Install Plugin… in a window model whose panel and alerts answer by script.
class WorkspacePluginInstallTest : public WorkspaceFilesTest {
protected:
    void SetUp() override
    {
        // The store is shared by all windows, so it is set before the base fixture starts and
        // removed only after that has been torn down. Otherwise it would carry over into later
        // tests.
        WindowPlugins::setSharedSecrets(std::make_shared<MemorySecretStore>());
        WorkspaceFilesTest::SetUp();
    }
    void TearDown() override
    {
        WorkspaceFilesTest::TearDown();
        WindowPlugins::setSharedSecrets(nullptr);
    }

    QString package(const QString &name, const QList<PluginPackages::Entry> &entries)
    {
        return PluginPackages::write(pathFor(name), entries);
    }
    static QList<PluginPackages::Entry> tool(const QByteArray &script = toolScript)
    {
        return PluginPackages::plugin("Tool.halvenorplugin", toolManifest, script);
    }

    // Chooses `path` in the panel and installs it; the alerts it shows, all in the turn the first
    // one comes (a package is unpacked on a worker first).
    QStringList install(const QString &path)
    {
        // One queued item is one answer of the panel. With an empty queue the panel counts as
        // cancelled.
        panels.items.push_back(QUrl::fromLocalFile(path));
        const qsizetype before = alerts.shown.size();
        workspace->installPluginPanel();
        // EXPECT is used because ASSERT cannot leave a function that returns a value. If no alert
        // comes in time, the list stays empty and the caller's comparison fails as well.
        EXPECT_TRUE(QTest::qWaitFor([&] { return alerts.shown.size() > before; }, EventWaits::deadlineMs));
        QStringList said;
        // Starts at the old count, so alerts of earlier installs in the same test are left out.
        for (qsizetype index = before; index < alerts.shown.size(); ++index)
            said << alerts.shown[index].messageText;
        return said;
    }

    // A file that cannot be opened gives an empty string, which differs from both scripts the
    // tests install.
    QString installed(const QString &relative = u"Tool.halvenorplugin/main.js"_qs) const
    {
        QFile file(PluginDirectory::defaultDirectory() + u'/' + relative);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Nothing of an install stays in the temporary or the plug-in folder.
    static QStringList leftovers()
    {
        // The install and backup folders have names that begin with a dot, so they are listed only
        // with the Hidden flag.
        return QDir(AppPaths::temporary()).entryList({u"HalvenorPlugin-*"_qs, u"HalvenorDownload-*"_qs}, QDir::Dirs)
               + QDir(PluginDirectory::defaultDirectory())
                     .entryList({u".install-*"_qs, u".backup-*"_qs}, QDir::Dirs | QDir::Hidden);
    }
};

TEST_F(WorkspacePluginInstallTest, aGoodPackageIsInstalledWithItsCommandInThePluginsMenu)
{
    // The mixed case of the file name is deliberate: the ending must be recognised whatever its
    // case.
    EXPECT_EQ(install(package(u"Tool.HalvenorPlugin.ZIP"_qs, tool())), QStringList{u"“Tool” is installed."_qs});

    ASSERT_EQ(panels.itemPanels.size(), 1);
    EXPECT_EQ(panels.itemPanels.first(),
              (FilePanelPresenter::ItemPanel{u"Choose a .halvenorplugin folder or .halvenorplugin.zip file to install."_qs,
                                             u"Install"_qs}));
    EXPECT_EQ(alerts.shown.last().informativeText, u"Its commands are in the Plugins menu."_qs);
    const PluginRuntime *runtime = workspace->plugins().runtime(u"org.example.tool"_qs);
    ASSERT_NE(runtime, nullptr);
    ASSERT_EQ(runtime->commands().size(), 1);
    EXPECT_EQ(runtime->commands().first().title, u"Say Hello"_qs);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST_F(WorkspacePluginInstallTest, aFolderIsInstalledAndAnotherCopyAsksBeforeReplacing)
{
    const QString folder = pathFor(u"Tool.halvenorplugin"_qs);
    writeTestFile(folder + u"/manifest.json"_qs, toolManifest);
    writeTestFile(folder + u"/main.js"_qs, toolScript);
    ASSERT_EQ(install(folder), QStringList{u"“Tool” is installed."_qs});

    // The same plug-in again, as a package with another script: the question, then "Cancel".
    const QString again = package(u"tool.halvenorplugin.zip"_qs, tool("// new\n"));
    // No answer is queued for this alert, which then counts as "Cancel". The old script must still
    // be in place afterwards.
    EXPECT_EQ(install(again), QStringList{u"Replace the installed copy?"_qs}) << "Cancel says nothing more";
    EXPECT_EQ(alerts.shown.last().informativeText,
              u"A plugin is already installed at “Tool.halvenorplugin”. Replacing it discards the installed one."_qs);
    EXPECT_EQ(alerts.shown.last().buttons, (QStringList{u"Replace"_qs, u"Cancel"_qs}));
    EXPECT_EQ(installed(), QString::fromUtf8(toolScript));

    alerts.answers.push_back(u"Replace"_qs);
    // Two alerts are expected in this order, the question and then the result. The script's new
    // content shows that the files were really exchanged.
    EXPECT_EQ(install(again), (QStringList{u"Replace the installed copy?"_qs, u"“Tool” is installed."_qs}));
    EXPECT_EQ(installed(), u"// new\n"_qs);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST_F(WorkspacePluginInstallTest, badPackagesAndFoldersSayWhyAndLeaveNothing)
{
    QList<PluginPackages::Entry> escaping = tool();
    // The path climbs two levels, out of the plug-in's folder and then out of the folder that
    // holds it.
    escaping.append(PluginPackages::Entry{"Tool.halvenorplugin/../../evil", "x"});
    QList<PluginPackages::Entry> linked = tool();
    // The file type in the mode makes this entry a symbolic link, and its content "/etc" is the
    // link's target.
    linked.append(PluginPackages::Entry{"Tool.halvenorplugin/outside", "/etc", S_IFLNK | 0777});
    QList<PluginPackages::Entry> stray = tool();
    // README sits beside the plug-in folder at the top level, where only that one folder may be.
    stray.append(PluginPackages::Entry{"README", "read me"});
    const QString fifoFolder = pathFor(u"Fifo.halvenorplugin"_qs);
    QDir().mkpath(fifoFolder);
    writeTestFile(fifoFolder + u"/manifest.json"_qs, R"({"id": "org.example.fifo", "name": "Fifo", "main": "pipe"})");
    // The manifest names a script that exists but is a named pipe. Opening one for reading waits
    // until somebody writes, so the installer has to turn it down by its type; it reports the
    // script as missing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoFolder + u"/pipe"_qs).constData(), 0600), 0);
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {writeTestFile(pathFor(u"p.zip"_qs), "PK"), u"Choose a file whose name ends in .halvenorplugin.zip."_qs},
        {package(u"escaping.halvenorplugin.zip"_qs, escaping),
         u"The plugin ZIP contains an unsafe path: Tool.halvenorplugin/../../evil"_qs},
        {package(u"linked.halvenorplugin.zip"_qs, linked), u"Plugin ZIPs cannot contain symbolic links: Tool.halvenorplugin/outside"_qs},
        {package(u"stray.halvenorplugin.zip"_qs, stray), u"The ZIP must contain exactly one top-level .halvenorplugin folder."_qs},
        {fifoFolder, u"The script “pipe” named by manifest.json is missing."_qs},
    };
    for (const auto &[path, reason] : cases)
        EXPECT_EQ(install(path), QStringList{u"Could not install that plugin.\n\n"_qs + reason}) << path.toStdString();
    // Checked once after all the cases: the plug-in folder must have no entry at all, hidden ones
    // included, so a single bad package that got through would show here.
    EXPECT_TRUE(QDir(PluginDirectory::defaultDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST_F(WorkspacePluginInstallTest, aCancelledPanelDoesNothing)
{
    // Nothing is queued, so the panel opens once and returns no file. No alert may follow, not
    // even one that reports the cancelling.
    workspace->installPluginPanel();

    EXPECT_EQ(panels.itemPanels.size(), 1);
    EXPECT_TRUE(alerts.shown.isEmpty());
}

} // namespace
