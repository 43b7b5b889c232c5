/*
 * Drives PluginManager against plug-in folders written to a per-test directory and checks what it
 * loads, refuses, reports and unloads. The fixture writes manifests and scripts, then builds
 * managers from its own fields; a manager stands for one window, so a test that makes two shows
 * what windows share. Nothing is loaded until reload() or start() is called, so folders, budgets
 * and preferences have to be in place before that. Afterwards the tests look at the runtimes, the
 * failures, the load notice and the store files. Where a plug-in is unloaded from the event loop,
 * the test waits for that by looking it up by id.
 */
#include "Core/Plugins/PluginManager.h"

#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginHostBridge.h"
#include "Core/Plugins/PluginPreferences.h"
#include "Core/Plugins/PluginStartStops.h"
#include "Core/Plugins/PluginStore.h"
#include "Core/Plugins/PluginWatchdog.h"
#include "Core/Window/Alert.h"
#include "Core/Window/AlertPresenter.h"
#include "Platform/UserDefaults.h"
#include "support/EventWaits.h"
#include "support/IsolatedTest.h"
#include "support/ValuePrinting.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class PluginManagerTest : public IsolatedTest {
protected:
    // The base set-up runs before the paths are used. The defaults are emptied so that a disabled
    // id or a network consent left by one test cannot change what the next one loads.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        UserDefaults::resetForTesting();
        QDir().mkpath(userDirectory());
        QDir().mkpath(builtInDirectory());
    }

    void TearDown() override
    {
        // Undoes the set-up in reverse order: the defaults go first, while the base fixture is
        // still up.
        UserDefaults::resetForTesting();
        IsolatedTest::TearDown();
    }

    QString userDirectory() const { return pathFor(u"data/Halvenor/Plugins"_qs); }
    QString builtInDirectory() const { return pathFor(u"BuiltInPlugins"_qs); }

    // A plug-in folder "<folder>.halvenorplugin" in `directory` with the manifest and main script.
    QString addFolder(const QString &directory, const QString &folder, const QByteArray &manifest,
                      const QByteArray &script = QByteArray())
    {
        // main.js is written even when the script is empty, so a folder made here has a script
        // unless a test removes it. The returned path has no trailing slash and equals the one a
        // Failure carries for a refused folder.
        const QString path = directory + u'/' + folder + u".halvenorplugin"_qs;
        QDir().mkpath(path);
        writeFile(path + u"/manifest.json"_qs, manifest);
        writeFile(path + u"/main.js"_qs, script);
        return path;
    }

    QString addPlugin(const QString &folder, const QString &id, const QString &name, const QByteArray &script = QByteArray())
    {
        // The two-argument arg() fills both places in one pass, so a "%" in an id is not expanded
        // again. Nothing is escaped for JSON: an id or name with a quote or backslash would break
        // the manifest.
        return addFolder(userDirectory(), folder,
                         QStringLiteral(R"({"id": "%1", "name": "%2"})").arg(id, name).toUtf8(), script);
    }

    // Opening with WriteOnly truncates, so writing main.js again replaces the old script. A failed
    // ASSERT returns from this helper only, not from the test that called it. The bytes reach the
    // disk when `file` is destroyed at the end.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Reads the fixture's fields at the moment of the call, so scriptTimeBudget and
    // leavesOutUserPlugins have to be set before it. Managers made in one test get the same
    // secrets, startStops and directories, which is what lets one window's start affect another's.
    std::unique_ptr<PluginManager> manager(bool withBuiltIns = true)
    {
        PluginManager::Setup setup;
        setup.directory = userDirectory();
        // Without built-ins the setup's own default for this directory stays as it is.
        if (withBuiltIns)
            setup.builtInDirectory = builtInDirectory();
        setup.defaults = &PluginPreferences::defaultsForWindow(false);
        setup.secrets = secrets;
        setup.storeDirectory = pathFor(u"PluginData"_qs);
        setup.startStops = startStops;
        setup.scriptTimeBudget = scriptTimeBudget;
        setup.leavesOutUserPlugins = leavesOutUserPlugins;
        return std::make_unique<PluginManager>(setup);
    }

    // Keeps the order of the runtimes, so a comparison with a list also checks the load order.
    static QStringList ids(const QList<PluginRuntime *> &runtimes)
    {
        QStringList found;
        for (const PluginRuntime *runtime : runtimes)
            found << runtime->bundle().id();
        return found;
    }

    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    // What every window made here shares, as the program's windows do.
    std::shared_ptr<PluginStartStops> startStops = std::make_shared<PluginStartStops>();
    // Handed on even when empty. Tests with a script that spins at the top level set it to 300
    // milliseconds so they need not sit out the full budget.
    std::optional<qint64> scriptTimeBudget;
    bool leavesOutUserPlugins = false;
};

TEST_F(PluginManagerTest, anEmptyFolderLoadsNothingAndStillTellsThePanels)
{
    auto plugins = manager(false);
    int panelsChanged = 0;
    plugins->setPanelsDidChange([&] { ++panelsChanged; });
    // A spy counts only what is emitted after it is made, so it has to exist before the reload.
    QSignalSpy changed(plugins.get(), &PluginManager::changed);

    plugins->reload();

    EXPECT_TRUE(plugins->isEmpty());
    EXPECT_TRUE(plugins->installed().isEmpty());
    // Exactly one call each: a reload that finds nothing still announces itself, but does not do
    // so twice.
    EXPECT_EQ(panelsChanged, 1);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PluginManagerTest, reloadLoadsBuiltInsFirstSetsAsideSwitchedOffAndReportsEachFailure)
{
    // The letters in front of the folder names fix the order in which the user's folders are
    // taken. Zeta sits before Alpha on purpose, so load order and name order give different lists.
    addFolder(builtInDirectory(), u"shipped"_qs, R"({"id": "shipped", "name": "Shipped"})");
    addPlugin(u"copy"_qs, u"shipped"_qs, u"User Copy"_qs);
    addPlugin(u"b-zeta"_qs, u"zeta"_qs, u"Zeta"_qs, "halvenor.addCommand('z', 'Z', function () {});");
    addPlugin(u"c-alpha"_qs, u"alpha"_qs, u"Alpha"_qs);
    addPlugin(u"d-off"_qs, u"off"_qs, u"Mid"_qs);
    addFolder(userDirectory(), u"e-future"_qs, R"({"id": "future", "name": "Future", "apiVersion": 13})");
    addFolder(userDirectory(), u"f-escape"_qs, R"({"id": "escape", "name": "Escape", "main": "../main.js"})");
    addPlugin(u"g-again"_qs, u"zeta"_qs, u"Zeta Again"_qs);
    addPlugin(u"h-boom"_qs, u"boom"_qs, u"Boom"_qs,
              "halvenor.addCommand('x', 'X', function () {});\n\nthrow new Error('boom');\n");
    auto plugins = manager();
    // Has to come before the reload, which then sets the plug-in aside instead of starting it.
    plugins->preferences()->setDisabledIDs({u"off"_qs});

    plugins->reload();

    // The user's copy of a built-in plug-in is nowhere.
    EXPECT_EQ(ids(plugins->runtimes()), (QStringList{u"shipped"_qs, u"zeta"_qs, u"alpha"_qs}));
    EXPECT_TRUE(plugins->runtimes().first()->bundle().isBuiltIn);
    EXPECT_EQ(plugins->builtInIDs(), QSet<QString>{u"shipped"_qs});
    ASSERT_EQ(plugins->disabled().size(), 1);
    EXPECT_EQ(plugins->disabled().first().id(), u"off"_qs);
    QStringList installed;
    // The installed list is sorted by name and includes the switched-off "Mid", but none of the
    // plug-ins that failed.
    for (const PluginBundle &bundle : plugins->installed())
        installed << bundle.manifest.name;
    EXPECT_EQ(installed, (QStringList{u"Alpha"_qs, u"Mid"_qs, u"Shipped"_qs, u"Zeta"_qs}));

    const QList<PluginManager::Failure> failures = plugins->failures();
    // Four of the nine folders fail: the API version, the script path, the second "zeta" and the
    // throwing script. The user's "shipped" copy is not among them, as it is skipped without a
    // message.
    ASSERT_EQ(failures.size(), 4);
    // A plug-in refused before its script runs is identified by its folder path and folder name,
    // while one that fails in its script is identified by its manifest's id and name, as "boom" is
    // in the last entry.
    EXPECT_EQ(failures[0], (PluginManager::Failure{userDirectory() + u"/e-future.halvenorplugin"_qs, u"e-future"_qs,
                                                   u"This plugin needs plugin API 13; this version of Halvenor speaks 12."_qs}));
    EXPECT_EQ(failures[1], (PluginManager::Failure{userDirectory() + u"/f-escape.halvenorplugin"_qs, u"f-escape"_qs,
                                                   u"“f-escape.halvenorplugin” has a manifest.json that could not be read: "
                                                   u"the main script must be a safe path inside the plugin folder"_qs}));
    EXPECT_EQ(failures[2].message, u"Another installed plugin already uses the id “zeta”."_qs);
    EXPECT_EQ(failures[3], (PluginManager::Failure{u"boom"_qs, u"Boom"_qs, u"Error: boom (line 3)"_qs}));
    EXPECT_EQ(plugins->runtime(u"boom"_qs), nullptr);
    EXPECT_FALSE(plugins->isEmpty());
}

TEST_F(PluginManagerTest, commandsAndContextItemsRunInTheirPluginAndFailWithItsName)
{
    addPlugin(u"tools"_qs, u"tools"_qs, u"Tools"_qs,
              "halvenor.addCommand('ok', 'OK', function () { halvenor.log('ran'); });\n"
              "halvenor.addCommand('bad', 'Bad', function () { throw new Error('nope'); });\n"
              "halvenor.addContextMenuItem({ id: 'show', title: 'Show', locations: ['tab', 'sidebar'],\n"
              "  kinds: ['file', 'folder'], handler: function (t) { halvenor.log(t.path); } });\n");
    auto plugins = manager();
    plugins->reload();
    PluginRuntime *tools = plugins->runtime(u"tools"_qs);
    ASSERT_NE(tools, nullptr);
    ASSERT_EQ(tools->commands().size(), 2);

    // run() answers nullopt when the handler finishes and a message when it throws. The message
    // starts with the plug-in's name, so the person can tell whose command failed.
    EXPECT_EQ(plugins->run(tools->commands()[0]), std::nullopt);
    EXPECT_TRUE(tools->log().contains(u"ran"_qs));
    // Made after the successful run, so the single signal counted below belongs to the failing
    // one.
    QSignalSpy changed(plugins.get(), &PluginManager::changed);
    EXPECT_EQ(plugins->run(tools->commands()[1]), u"Tools: Error: nope (line 2)"_qs);
    EXPECT_EQ(changed.count(), 1);
    // The map becomes the object the handler receives, so `t.path` in the script reads "/tmp/x".
    EXPECT_EQ(plugins->run(tools->contextMenuItems()[0], {{u"path"_qs, u"/tmp/x"_qs}}), std::nullopt);
    EXPECT_TRUE(tools->log().contains(u"/tmp/x"_qs));

    // Copied out while the plug-in is loaded. Switching it off unloads the runtime at once, with
    // no reload, and `tools` must not be used from then on.
    const PluginRuntime::Command command = tools->commands()[0];
    plugins->preferences()->setEnabled(u"tools"_qs, false);
    EXPECT_EQ(plugins->runtime(u"tools"_qs), nullptr);
    // A command held by a menu can outlive its plug-in. Running it then gives a message with the
    // plug-in's name and reaches no script.
    EXPECT_EQ(plugins->run(command), u"“Tools” is not loaded."_qs);
}

TEST_F(PluginManagerTest, contextGroupsMatchLocationKindAndExtensionInLoadOrder)
{
    addPlugin(u"a"_qs, u"a"_qs, u"First"_qs,
              "halvenor.addContextMenuItem({ id: 'md', title: 'Markdown', locations: ['tab', 'sidebar'],\n"
              "  kinds: ['file', 'folder'], extensions: ['MD'], handler: function () {} });\n"
              "halvenor.addContextMenuItem({ id: 'side', title: 'Side', locations: ['sidebar'],\n"
              "  kinds: ['file'], handler: function () {} });\n"
              "halvenor.addContextMenuItem({ id: 'dir', title: 'Folder', locations: ['tab', 'sidebar'],\n"
              "  kinds: ['folder'], handler: function () {} });\n");
    addPlugin(u"b"_qs, u"b"_qs, u"Second"_qs,
              "halvenor.addContextMenuItem({ id: 'any', title: 'Any', locations: ['tab', 'sidebar'],\n"
              "  kinds: ['file', 'folder'], handler: function () {} });\n");
    auto plugins = manager();
    plugins->reload();
    // Flattens the groups to "Plugin/Item" strings, so one comparison covers which items match,
    // which plug-in they belong to and the order of both.
    const auto titles = [&](PluginContextLocation location, const QString &path, PluginContextTargetKind kind) {
        QStringList found;
        for (const PluginContextMenuGroup &group :
             plugins->contextMenuGroups(location, {QUrl::fromLocalFile(path), kind}))
            for (const PluginRuntime::ContextMenuItem &item : group.items)
                found << group.pluginName + u'/' + item.title;
        return found;
    };
    using Location = PluginContextLocation;
    using Kind = PluginContextTargetKind;

    // The item lists 'MD' and the file ends in ".Md": extensions are compared without regard to
    // case. "Side" is absent because it asks for the sidebar only, and "Folder" because the target
    // is a file.
    EXPECT_EQ(titles(Location::tab, u"/n/read.Md"_qs, Kind::file), (QStringList{u"First/Markdown"_qs, u"Second/Any"_qs}));
    EXPECT_EQ(titles(Location::sidebar, u"/n/read.md"_qs, Kind::file),
              (QStringList{u"First/Markdown"_qs, u"First/Side"_qs, u"Second/Any"_qs}));
    // "Markdown" drops out by extension, "Side" by location and "Folder" by kind. "Any" lists no
    // extensions, which means it takes whatever file it is offered.
    EXPECT_EQ(titles(Location::tab, u"/n/notes.txt"_qs, Kind::file), (QStringList{u"Second/Any"_qs}));
    // A folder never matches an item that lists extensions, whatever its name.
    EXPECT_EQ(titles(Location::sidebar, u"/n/docs.md"_qs, Kind::folder), (QStringList{u"First/Folder"_qs, u"Second/Any"_qs}));
}

TEST_F(PluginManagerTest, previewsPanelsAndMergesAreFoundByTheirPlugin)
{
    addPlugin(u"a"_qs, u"a"_qs, u"A"_qs,
              "halvenor.addPreview({ id: 'md', title: 'Markdown', extensions: ['md'], render: function () { return []; } });\n"
              "halvenor.addPreview({ id: 'lang', title: 'By language', languages: ['Markdown'], render: function () { return []; } });\n"
              "halvenor.addPanel({ id: 'p', title: 'P', side: 'right', render: function () { return []; },\n"
              "  onSelect: function () {} });\n"
              "halvenor.addPanel({ id: 'q', title: 'Q', render: function () { return []; } });\n");
    auto plugins = manager();
    plugins->reload();

    // The extension decides here although the language given is "normal". The key joins the
    // plug-in's id and the provider's id with a slash.
    EXPECT_EQ(plugins->preview(u"README.MD"_qs, u"normal"_qs)->key(), u"a/md"_qs);
    // "README" has no extension, so the language is used, and 'Markdown' in the script matches
    // "markdown".
    EXPECT_EQ(plugins->preview(u"README"_qs, u"markdown"_qs)->key(), u"a/lang"_qs);
    // A provider that lists only languages never serves a file with an extension.
    EXPECT_EQ(plugins->preview(u"notes.txt"_qs, u"markdown"_qs), std::nullopt);
    EXPECT_EQ(plugins->preview(u"a/lang"_qs)->second.title, u"By language"_qs);

    // Panel "q" names no side and is not listed on the right.
    ASSERT_EQ(plugins->panels(PanelSide::right).size(), 1);
    EXPECT_EQ(plugins->panels(PanelSide::right).first().id(), u"a/p"_qs);
    // A panel is found only by its full key: neither the bare "p" nor a key with an unknown
    // plug-in id gives a panel.
    EXPECT_EQ(plugins->panel(u"p"_qs), std::nullopt);
    EXPECT_EQ(plugins->panel(u"zz/p"_qs), std::nullopt);
    EXPECT_TRUE(plugins->select(u"a/p"_qs, u"row"_qs).handled);
    // Panel "q" has no onSelect. That counts as not handled but is no failure, so a caller can
    // tell it from a handler that threw.
    const PluginManager::SelectResult unhandled = plugins->select(u"a/q"_qs, u"row"_qs);
    EXPECT_FALSE(unhandled.handled);
    EXPECT_EQ(unhandled.failure, std::nullopt);
    EXPECT_FALSE(plugins->handlesMerge(u"a"_qs, u"k"_qs));
}

TEST_F(PluginManagerTest, aGrantTakesEffectAtTheNextCallAndAVanishedPluginIsForgotten)
{
    const QString folder = addFolder(userDirectory(), u"net"_qs,
                                     R"({"id": "net", "name": "Net", "hosts": ["example.com"]})",
                                     "globalThis.reach = function () { return halvenor.canReachNetwork(); };");
    auto plugins = manager();
    plugins->reload();
    PluginRuntime *net = plugins->runtime(u"net"_qs);
    ASSERT_NE(net, nullptr);
    // Asks the bridge again on each call, so the second answer comes from the runtime that was
    // loaded before the grant.
    const auto canReach = [&] { return net->bridge().handlers().networkAllowed(); };
    EXPECT_FALSE(canReach());

    // No reload follows: consent is looked up when the script asks for the network, not fixed when
    // the plug-in loads.
    plugins->preferences()->setAllowsNetwork(true, net->bundle());
    EXPECT_TRUE(canReach());

    // Once the folder is gone, a reload also drops the stored consent, so a plug-in installed
    // later under the same id has to ask again. `net` is not to be used after this point.
    QDir(folder).removeRecursively();
    plugins->reload();
    EXPECT_TRUE(plugins->preferences()->consents(PluginPreferences::Capability::network).isEmpty());
}

TEST_F(PluginManagerTest, whatARuntimeWasLentAnswersForAWindowThatHasGone)
{
    addPlugin(u"p"_qs, u"p"_qs, u"P"_qs);
    auto plugins = manager();
    plugins->setRunInTerminalHandler([](const PluginTerminalRequest &) { return std::nullopt; });
    int settingsAsked = 0;
    plugins->setOpenPluginSettingsHandler([&](const QString &) { ++settingsAsked; });
    plugins->reload();
    // A copy of the handlers, so that it outlives the runtime and the manager it came from.
    const PluginHostHandlers lent = plugins->runtime(u"p"_qs)->bridge().handlers();
    lent.openPluginSettings(u"p"_qs);
    // Shows that the call gets through while the window is alive. Without this, the unchanged
    // count after the reset would prove nothing.
    EXPECT_EQ(settingsAsked, 1);

    plugins.reset();

    // With the manager gone, a lent handler gives a refusal in the form its caller expects: a
    // message where text means failure, false for a permission or question, nullopt for a value.
    // None of them may reach into the destroyed manager.
    EXPECT_EQ(lent.runInTerminal(PluginTerminalRequest{}), u"This window has gone."_qs);
    lent.openPluginSettings(u"p"_qs);
    EXPECT_EQ(settingsAsked, 1);
    EXPECT_FALSE(lent.networkAllowed());
    EXPECT_FALSE(lent.confirm(u"t"_qs, u"m"_qs));
    EXPECT_EQ(lent.chooseFolder(u"m"_qs), std::nullopt);
    EXPECT_EQ(lent.secret(PluginSecret{}), std::nullopt);
    EXPECT_EQ(lent.writeSecret(PluginSecret{}, u"v"_qs), u"This window has gone."_qs);
    EXPECT_EQ(lent.eraseSecret(PluginSecret{}), u"This window has gone."_qs);
}

TEST_F(PluginManagerTest, twoWindowsShareAPluginsStoreAndFlushWritesIt)
{
    addPlugin(u"p"_qs, u"p"_qs, u"P"_qs);
    auto first = manager();
    auto second = manager();
    first->reload();
    second->reload();
    const std::shared_ptr<PluginStore> store = first->runtime(u"p"_qs)->store();
    // Compares the pointers, not the contents: both windows hold one store object, so a value set
    // in one is seen in the other and neither overwrites the other's file.
    EXPECT_EQ(store, second->runtime(u"p"_qs)->store());

    ASSERT_EQ(store->set(u"12"_qs, u"version"_qs), std::nullopt);
    // The file is read straight afterwards, without turning the event loop, so the flush has to
    // have written it by the time it returns.
    first->flushStores();
    QFile written(store->filePath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("\"12\""));
}

TEST_F(PluginManagerTest, theRepositoryRootIsTheNearestFolderWithGit)
{
    auto plugins = manager();
    const QString root = pathFor(u"work/repo"_qs);
    QDir().mkpath(root + u"/.git"_qs);
    QDir().mkpath(root + u"/src/deep"_qs);
    std::optional<QString> folder = root + u"/src/deep"_qs;
    // Captures `folder` by reference, so the assignments further down change what the manager is
    // told without setting the provider again.
    plugins->setFolderRootProvider([&] { return folder; });

    // The positive answer is checked only where git can be run from this path. The search starts
    // in src/deep and climbs past src to the folder that holds .git.
    if (QFileInfo(u"/usr/bin/git"_qs).isExecutable()) {
        EXPECT_EQ(plugins->repositoryRoot(), QFileInfo(root).absoluteFilePath());
    }
    // "work" lies above the repository. The search goes upwards only and does not find the
    // repository beneath it.
    folder = pathFor(u"work"_qs);
    EXPECT_EQ(plugins->repositoryRoot(), std::nullopt);
    // With no folder open there is nowhere to start, and the answer is nullopt again.
    folder.reset();
    EXPECT_EQ(plugins->repositoryRoot(), std::nullopt);
}

// A plug-in folder of a case: its name, manifest and main script (none: no script at all).
struct CaseFolder {
    QString folder;
    QByteArray manifest;
    // An empty script and no script are different cases: the first leaves an empty main.js that
    // loads, the second has the file removed.
    std::optional<QByteArray> script;
};

// Plug-ins that do not load, each beside one that does, and the line the window says of each.
struct FailingPlugin {
    const char *what;
    QList<CaseFolder> folders;
    QString line;
};

TEST_F(PluginManagerTest, eachPluginThatDoesNotLoadIsNamedWithItsReasonAndTheOthersStillLoad)
{
    // The watchdog's budget is the program's five seconds; here a fraction of it stops as surely.
    scriptTimeBudget = 300;
    const QByteArray fine = R"({"id": "fine", "name": "Fine"})";
    const QString reloadHint = u"until plugins are reloaded (Plugins ▸ Reload Plugins)."_qs;
    // Names in the expected lines follow how far the plug-in got: "future" and "b-second" are
    // folder names, as these were refused before their script ran, while "Boom" and "Spinner" come
    // from the manifest. Byte 25 is the end of the broken manifest, which is 25 bytes long. The
    // text says 5 seconds although the budget here is 300 milliseconds.
    const FailingPlugin cases[] = {
        {"an API too new",
         {{u"future"_qs, R"({"id": "future", "name": "Future", "apiVersion": 13})", ""}},
         u"“future” did not load: This plugin needs plugin API 13; this version of Halvenor speaks 12."_qs},
        {"a manifest without a name",
         {{u"nameless"_qs, R"({"id": "nameless"})", ""}},
         u"“nameless” did not load: “nameless.halvenorplugin” has a manifest.json that could not be read: "
         u"“name” is missing"_qs},
        {"a manifest that is not JSON",
         {{u"broken"_qs, R"({"id": "broken", "name": )", ""}},
         u"“broken” did not load: “broken.halvenorplugin” has a manifest.json that could not be read: "
         u"it is not valid JSON (unterminated object at byte 25)"_qs},
        {"a missing script",
         {{u"scriptless"_qs, R"({"id": "scriptless", "name": "Scriptless"})", std::nullopt}},
         u"“scriptless” did not load: The script “main.js” named by manifest.json is missing."_qs},
        {"a script that throws",
         {{u"boom"_qs, R"({"id": "boom", "name": "Boom"})", "halvenor.addCommand('x', 'X', function () {});\nthrow new Error('boom');\n"}},
         u"“Boom” did not load: Error: boom (line 2)"_qs},
        {"a duplicate id",
         {{u"a-first"_qs, R"({"id": "same", "name": "First"})", ""}, {u"b-second"_qs, R"({"id": "same", "name": "Second"})", ""}},
         u"“b-second” did not load: Another installed plugin already uses the id “same”."_qs},
        {"a top level that never returns",
         {{u"spinner"_qs, R"({"id": "spinner", "name": "Spinner"})", "halvenor.addCommand('c', 'C', function () {});\nfor (;;) {}\n"}},
         u"“Spinner” did not load: Its script was stopped while starting: it ran for more than 5 seconds. "
         u"Windows opened from now on leave it out "_qs + reloadHint},
    };
    for (const FailingPlugin &failing : cases) {
        SCOPED_TRACE(failing.what);
        // Empties the user's directory so that a case sees only its own folders and "fine".
        // addFolder() makes the directory again.
        QDir(userDirectory()).removeRecursively();
        addFolder(userDirectory(), u"fine"_qs, fine, "halvenor.addCommand('hi', 'Hi', function () {});");
        for (const CaseFolder &folder : failing.folders) {
            const QString path = addFolder(userDirectory(), folder.folder, folder.manifest, folder.script.value_or(""));
            if (!folder.script)
                QFile::remove(path + u"/main.js"_qs);
        }
        // startStops is shared by the managers of this test, and a stop remembered from one case
        // must not leave a plug-in out of another.
        startStops->forget();
        auto plugins = manager(false);
        QSignalSpy said(&plugins->loadNotice(), &PluginLoadNotice::changed);

        plugins->start();

        // The list has exactly one line, so the working plug-in is not mentioned, and the signal
        // count shows that the notice is announced once and not per folder.
        EXPECT_EQ(plugins->loadNotice().lines(), QStringList{failing.line});
        EXPECT_EQ(said.count(), 1);
        ASSERT_EQ(plugins->failures().size(), 1);
        EXPECT_EQ(PluginLoadNotice::line(plugins->failures().first().name, plugins->failures().first().message), failing.line)
            << "the notice reads the manager's failures";
        const PluginRuntime *others = plugins->runtime(u"fine"_qs);
        ASSERT_NE(others, nullptr);
        EXPECT_EQ(others->commands().size(), 1);
    }
}

TEST_F(PluginManagerTest, theNoticeIsSaidOnceForEachLoadAndGoesWhenDismissed)
{
    // The path is kept because the script is rewritten further down.
    const QString boom = addPlugin(u"boom"_qs, u"boom"_qs, u"Boom"_qs, "throw new Error('boom');");
    addPlugin(u"fine"_qs, u"fine"_qs, u"Fine"_qs, "halvenor.addCommand('hi', 'Hi', function () { halvenor.log('hi'); });");
    auto plugins = manager();
    plugins->start();
    const QStringList said{u"“Boom” did not load: Error: boom (line 1)"_qs};
    EXPECT_EQ(plugins->loadNotice().lines(), said);

    plugins->loadNotice().dismiss();
    EXPECT_TRUE(plugins->loadNotice().lines().isEmpty());
    // What the plug-ins do afterwards says nothing again; only a load does.
    EXPECT_EQ(plugins->run(plugins->runtime(u"fine"_qs)->commands().first()), std::nullopt);
    EXPECT_TRUE(plugins->loadNotice().lines().isEmpty());
    // The same failure is said again after being dismissed: dismissing clears the lines of one
    // load and does not silence the plug-in.
    plugins->reload();
    EXPECT_EQ(plugins->loadNotice().lines(), said);

    // Mending the script is enough; the next reload clears both the notice and the failures.
    writeFile(boom + u"/main.js"_qs, "halvenor.log('mended');");
    plugins->reload();
    EXPECT_TRUE(plugins->loadNotice().lines().isEmpty());
    EXPECT_TRUE(plugins->failures().isEmpty());
}

TEST_F(PluginManagerTest, aPluginStoppedWhileStartingIsLeftOutOfLaterWindowsUntilAReload)
{
    scriptTimeBudget = 300;
    // Each start the script reaches counts itself in its store, then spins.
    addPlugin(u"spinner"_qs, u"spinner"_qs, u"Spinner"_qs,
              "halvenor.storeSet('starts', String(Number(halvenor.storeGet('starts') || 0) + 1));\nfor (;;) {}\n");
    // Reads the store's file, because a plug-in that was stopped while starting has no runtime to
    // ask. No file gives empty bytes, which differs from a count of 1.
    const auto starts = [&] {
        QFile file(pathFor(u"PluginData/spinner.json"_qs));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Gives an empty string unless there is exactly one failure, so an extra failure makes the
    // comparison fail too.
    const auto failure = [](const PluginManager &plugins) {
        return plugins.failures().size() == 1 ? plugins.failures().first().message : QString();
    };
    const QString reloadHint = u"until plugins are reloaded (Plugins ▸ Reload Plugins)."_qs;
    const QString stopped = u"Its script was stopped while starting: it ran for more than 5 seconds. "
                            u"Windows opened from now on leave it out "_qs + reloadHint;
    // The window that ran the script and the one that left it out word it differently, so the text
    // alone tells whether the script was started.
    const QString leftOut = u"Its script was stopped while starting in another window: it ran for more than 5 seconds. "
                            u"It is left out "_qs + reloadHint;

    // The first window stays open while the later ones are made. What they share is the startStops
    // object, where the stop is remembered. The count on disk goes 1, 1, 2, 2: only the first
    // start and the reload run the script.
    auto first = manager();
    first->start();
    EXPECT_EQ(failure(*first), stopped);
    EXPECT_EQ(starts(), R"({"starts":"1"})");

    auto later = manager();
    later->start();
    EXPECT_EQ(failure(*later), leftOut);
    EXPECT_EQ(later->loadNotice().lines(), QStringList{u"“Spinner” did not load: "_qs + leftOut});
    EXPECT_EQ(starts(), R"({"starts":"1"})") << "not started again";

    // The person's reload tries it again, and the next window leaves it out again.
    later->reload();
    EXPECT_EQ(failure(*later), stopped);
    EXPECT_EQ(starts(), R"({"starts":"2"})");
    // The reload cleared the old stop, but the script was stopped again during it, so that new
    // stop holds for this window.
    auto third = manager();
    third->start();
    EXPECT_EQ(failure(*third), leftOut);
    EXPECT_EQ(starts(), R"({"starts":"2"})");
}

// `halvenor --no-plugins`: the way out of a plug-in of the user's that hangs every start.
TEST_F(PluginManagerTest, leavingOutTheUsersPluginsLoadsTheBuiltInOnesAlone)
{
    addFolder(builtInDirectory(), u"shipped"_qs, R"({"id": "shipped", "name": "Shipped"})");
    addPlugin(u"hang"_qs, u"hang"_qs, u"Hang"_qs, "for (;;) {}");
    // Has to be set before manager(), which copies it into the setup.
    leavesOutUserPlugins = true;
    auto plugins = manager();
    plugins->start();
    EXPECT_EQ(ids(plugins->runtimes()), QStringList{u"shipped"_qs});
    // The hanging plug-in is not reported either: leaving the user's plug-ins out is a choice, not
    // a failure.
    EXPECT_TRUE(plugins->failures().isEmpty());
}

// A timer whose every run stays under the watchdog's budget still took the whole window: a
// plug-in whose calls take more than half of the window's time is switched off until the
// person turns it on.
TEST_F(PluginManagerTest, aPluginThatKeepsTheWindowBusyIsSwitchedOffAndStaysOff)
{
    // Each run spins for 20 milliseconds and is due again after 1, so the script takes nearly all
    // of the time while a single run stays far below the watchdog's budget. "calm" has the same
    // timer with an empty body, which shows that the time used counts and not the number of calls.
    addPlugin(u"busy"_qs, u"busy"_qs, u"Busy"_qs,
              "setInterval(function () { var t = Date.now(); while (Date.now() - t < 20) {} }, 1);\n");
    addPlugin(u"calm"_qs, u"calm"_qs, u"Calm"_qs, "setInterval(function () {}, 1);\n");
    auto plugins = manager(false);
    plugins->start();
    ASSERT_NE(plugins->runtime(u"busy"_qs), nullptr);
    // A shorter window than the program's ten seconds, to spare the test the wait.
    plugins->runtime(u"busy"_qs)->timeShare().setWindow(1000, 500);
    plugins->runtime(u"calm"_qs)->timeShare().setWindow(1000, 500);

    // Waiting turns the event loop, which is what lets the timers fire. The runtime is looked up
    // by id each time, as a kept pointer would dangle once the plug-in is unloaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return plugins->runtime(u"busy"_qs) == nullptr; }, EventWaits::deadlineMs));
    EXPECT_EQ(ids(plugins->runtimes()), QStringList{u"calm"_qs});
    // The wording keeps the program's 5 of 10 seconds although this test measures half of one
    // second.
    EXPECT_EQ(plugins->loadNotice().lines(),
              QStringList{u"“Busy” was switched off: its script kept the window busy for more than 5 of 10 seconds. "
                          u"Turn it on in Manage Plugins."_qs});
    // Being switched off is stored in the preferences, which is why the reload below does not
    // bring the plug-in back.
    ASSERT_EQ(plugins->disabled().size(), 1);
    EXPECT_EQ(plugins->disabled().first().id(), u"busy"_qs);

    plugins->reload();
    EXPECT_EQ(ids(plugins->runtimes()), QStringList{u"calm"_qs}) << "it stays off";
    plugins->preferences()->setEnabled(u"busy"_qs, true);
    plugins->reload();
    // Checked straight after the reload, before the event loop lets the timer fire and use up its
    // share again.
    EXPECT_EQ(ids(plugins->runtimes()), (QStringList{u"busy"_qs, u"calm"_qs}));
}

// What a call kept before the watchdog stopped it for its memory stayed held for the rest of
// the session: the plug-in is unloaded, its context and what it holds with it.
TEST_F(PluginManagerTest, aPluginStoppedForItsMemoryIsUnloadedUntilAReload)
{
    // `kept` lives at the top level, so what it holds survives the call that filled it. Each round
    // adds an array of 65,536 elements, and the loop ends only when the watchdog stops it.
    addPlugin(u"hoard"_qs, u"hoard"_qs, u"Hoard"_qs,
              "var kept = [];\n"
              "halvenor.addCommand('grow', 'Grow', function () {\n"
              "  for (;;) kept.push(new Array(1 << 16).fill(kept.length)); });\n");
    auto plugins = manager(false);
    plugins->start();
    PluginRuntime *hoard = plugins->runtime(u"hoard"_qs);
    ASSERT_NE(hoard, nullptr);
    // A smaller budget than the program's, so the test machine is spared half a gigabyte.
    hoard->watchdog().setBudgets(PluginWatchdog::timeBudgetMilliseconds, 64 * 1024 * 1024);
    // The figure in the text is the program's 512 MB, not the 64 MB set for this test.
    const QString stopped = u"“Hoard” was stopped: its script used more than 512 MB of memory."_qs;
    const std::optional<QString> failure = plugins->run(hoard->commands().first());
    ASSERT_TRUE(failure);
    // Compares the end only, as the message may have something in front of this sentence.
    EXPECT_TRUE(failure->endsWith(stopped)) << failure->toStdString();

    // The unloading is waited for rather than expected on return from run(). `hoard` may be gone
    // by then, so the lookups below go by id.
    ASSERT_TRUE(QTest::qWaitFor([&] { return plugins->runtime(u"hoard"_qs) == nullptr; }, EventWaits::deadlineMs));
    EXPECT_EQ(plugins->loadNotice().lines(),
              QStringList{stopped + u" It is unloaded, and its memory given back, until plugins are reloaded "
                                    u"(Plugins ▸ Reload Plugins)."_qs});
    // Unlike a plug-in that keeps the window busy, this one is not marked as disabled, so a plain
    // reload loads it again.
    EXPECT_TRUE(plugins->disabled().isEmpty()) << "not switched off";
    plugins->reload();
    EXPECT_NE(plugins->runtime(u"hoard"_qs), nullptr);
}

TEST_F(PluginManagerTest, aPluginWhoseStoreNameIsTakenIsRefusedItsStoreAndToldWhyInItsLog)
{
    // Folder "a" is loaded before "b", so "a/b" claims the file first. The slash in its id becomes
    // an underscore in the file name.
    addPlugin(u"a"_qs, u"a/b"_qs, u"Slash"_qs, "halvenor.storeSet('k', 'kept');");
    // "a_b" maps to the file name of "a/b", which the first plug-in already keeps its data in.
    addPlugin(u"b"_qs, u"a_b"_qs, u"Underscore"_qs,
              "function tried(name, call) { try { halvenor.log(name + ' ' + JSON.stringify(call())); }\n"
              "  catch (e) { halvenor.log(name + ' threw ' + e.message); } }\n"
              "tried('get', function () { return halvenor.storeGet('k'); });\n"
              "tried('keys', function () { return halvenor.storeKeys(); });\n"
              "tried('set', function () { return halvenor.storeSet('k', 'v'); });\n");
    // Being refused a store is not a failure to load: the second plug-in keeps its runtime, and
    // its log is where the reason is found.
    auto plugins = manager();
    plugins->start();
    const PluginRuntime *taken = plugins->runtime(u"a_b"_qs);
    ASSERT_NE(taken, nullptr);

    const QString refusal = u"Another plugin (“a/b”) already keeps its data under this name."_qs;
    // The first line is logged without the script asking for it. Then reading throws, while
    // storeSet returns the refusal as a string, which JSON.stringify puts in quotes; hence the
    // quotes in the last entry only.
    EXPECT_EQ(taken->log(), (QStringList{refusal + u" Nothing this plugin stores is kept (its file would be “a_b.json”)."_qs,
                                         u"get threw "_qs + refusal, u"keys threw "_qs + refusal,
                                         u"set \""_qs + refusal + u'"'}));
    // The plug-in that came first notices nothing of the clash.
    EXPECT_TRUE(plugins->runtime(u"a/b"_qs)->log().isEmpty());
}

// Answers every question with the button a test names, and keeps what was asked.
class AnsweringAlerts : public AlertPresenter {
public:
    explicit AnsweringAlerts(int answer) : answer(answer) {}
    // Answers at once without showing anything, so code that waits for a person's choice can run
    // in a test.
    int present(const Alert &alert) override
    {
        asked.append(alert);
        return answer;
    }
    // An index into the alert's buttons, counted from 0.
    int answer;
    QList<Alert> asked;
};

TEST_F(PluginManagerTest, aPluginsConfirmationNamesItAndReturnCancels)
{
    PluginBundle bundle;
    bundle.manifest.name = u"Tidy"_qs;
    // 0 is the first button, "Discard", and is the answer that ask() turns into true.
    AnsweringAlerts discard(0);
    EXPECT_TRUE(PluginManager::ask(discard, u"Discard the draft?"_qs, u"It has changes."_qs, bundle));
    ASSERT_EQ(discard.asked.size(), 1);
    const Alert &alert = discard.asked.first();
    EXPECT_EQ(alert.messageText, u"Discard the draft?"_qs);
    // The plug-in's name is added below its own text, so a script cannot put a question to the
    // person without being named.
    EXPECT_EQ(alert.informativeText, u"It has changes.\n\nAsked by “Tidy”."_qs);
    EXPECT_EQ(alert.buttons, (QStringList{u"Discard"_qs, u"Cancel"_qs}));
    // Return presses the default button. Looking it up by its index shows that a stray Return
    // cancels and does not confirm.
    EXPECT_EQ(alert.buttons.at(alert.defaultButton), u"Cancel"_qs);

    // 1 is "Cancel", which gives false.
    AnsweringAlerts cancel(1);
    EXPECT_FALSE(PluginManager::ask(cancel, u"t"_qs, u"m"_qs, bundle));
}

} // namespace
