/*
 * Checks how a Workspace and its plug-in host work together. The first tests load no plug-in: they
 * build context-menu payloads, open plug-in buffers, reconcile the right dock, and read what the
 * window reported from the fixture's `alerts`. The later ones write a small script with
 * WindowPluginFolders::add(), call reload() on the window's plugins(), and then run a command or
 * look at the panels, previews and stored data the script led to. That order matters, because a
 * script added after the reload would not be part of the run. Expected values are spelled out in
 * full, so a changed wording or an extra key fails too.
 */
#include "WorkspaceFilesFixture.h"

#include "Core/Languages/LanguageRegistry.h"
#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginWatchdog.h"
#include "Core/Plugins/PluginPreferences.h"
#include "Core/Plugins/PluginStore.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Plugins/PluginContextPayload.h"
#include "Core/Workspace/WindowPlugins.h"
#include "WindowPluginFolders.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The window's side of its plug-ins without any plug-in loaded: what a context-menu item is
// told, plug-in buffers, the right dock and the alerts of failed runs.
class WorkspacePluginsTest : public WorkspaceFilesTest {
protected:
    void SetUp() override
    {
        // The store is shared by the windows of a test, so it goes in before the base fixture sets
        // anything up.
        WindowPlugins::setSharedSecrets(std::make_shared<MemorySecretStore>());
        WorkspaceFilesTest::SetUp();
    }
    void TearDown() override
    {
        // This undoes SetUp() in reverse: the base fixture is torn down first, while the shared
        // store is still in place for whatever it is closing.
        WorkspaceFilesTest::TearDown();
        WindowPlugins::setSharedSecrets(nullptr);
    }

    static PluginContextTarget fileTarget(const QUrl &url)
    {
        return {url, PluginContextTargetKind::file};
    }
    std::expected<QVariantMap, TextFileError> payload(const PluginContextTarget &target,
                                                      PluginContextLocation location = PluginContextLocation::tab)
    {
        // openDocument() gives null for a file this window does not have open. That null decides
        // the route: with a document the payload takes its unsaved text and state, without one the
        // file is read from disk.
        return PluginContextPayload::make(workspace->openDocument(target.url), target, location);
    }
    static PluginRuntime::ContextMenuItem item()
    {
        // Made by hand, with no runtime behind org.example.probe. That is enough for a run that
        // ends before any handler is called, as when the target cannot be read.
        PluginRuntime::ContextMenuItem made;
        made.id = QStringLiteral("count");
        made.title = QStringLiteral("Count");
        made.pluginID = QStringLiteral("org.example.probe");
        made.pluginName = QStringLiteral("Probe");
        made.locations = {PluginContextLocation::tab, PluginContextLocation::sidebar};
        made.kinds = {PluginContextTargetKind::file, PluginContextTargetKind::folder};
        return made;
    }
    static VirtualSource source(const QString &key, VirtualSource::Presentation presentation = VirtualSource::Presentation::text,
                                const std::optional<QString> &label = std::nullopt)
    {
        // The plug-in id, the key and the presentation tell one buffer from another. The label is
        // carried along but takes no part in that, so it may differ between two calls that mean
        // the same buffer.
        return {QStringLiteral("org.example.probe"), key, label, presentation};
    }
};

TEST_F(WorkspacePluginsTest, AnOpenModifiedFileGivesItsUnsavedText)
{
    // The CRLF on disk must come out as one line feed: "print(1)\r\n" is held as "print(1)\n", and
    // the typed x follows it, which gives "print(1)\nx" below.
    EditorDocument *document = opened(QStringLiteral("open.py"), "print(1)\r\n");
    type(*document, QStringLiteral("x"));
    const auto made = payload(fileTarget(*document->url()));
    ASSERT_TRUE(made) << made.error().message.toStdString();
    // The whole map is compared, so a key too many fails as well as a missing or wrong one.
    EXPECT_EQ(*made, (QVariantMap{{QStringLiteral("path"), pathFor(QStringLiteral("open.py"))},
                                  {QStringLiteral("name"), QStringLiteral("open.py")},
                                  {QStringLiteral("kind"), QStringLiteral("file")},
                                  {QStringLiteral("location"), QStringLiteral("tab")},
                                  {QStringLiteral("isReadOnly"), false},
                                  {QStringLiteral("isOpen"), true},
                                  {QStringLiteral("text"), QStringLiteral("print(1)\nx")},
                                  {QStringLiteral("language"), QStringLiteral("python")},
                                  {QStringLiteral("isDirty"), true}}));

    // This changes the document and not the file's permissions, so a payload that asked the disk
    // would still say false.
    document->setReadOnly(true);
    EXPECT_EQ(payload(fileTarget(*document->url()))->value(QStringLiteral("isReadOnly")), true)
        << "an open file is as read-only as its document";
}

TEST_F(WorkspacePluginsTest, AClosedFileIsReadAsTheEditorReadsItWithLineFeedsOnly)
{
    // One text with the three line endings, CRLF, a lone CR and LF, and then the three UTF-8 bytes
    // of the euro sign. The endings become "\n" each, and the bytes decode to the single character
    // €.
    const QUrl closed = write(QStringLiteral("closed.txt"), "one\r\ntwo\rthree\n\xE2\x82\xAC");
    const auto made = payload(fileTarget(closed), PluginContextLocation::sidebar);
    ASSERT_TRUE(made) << made.error().message.toStdString();
    EXPECT_EQ(*made, (QVariantMap{{QStringLiteral("path"), closed.toLocalFile()},
                                  {QStringLiteral("name"), QStringLiteral("closed.txt")},
                                  {QStringLiteral("kind"), QStringLiteral("file")},
                                  {QStringLiteral("location"), QStringLiteral("sidebar")},
                                  {QStringLiteral("isReadOnly"), false},
                                  {QStringLiteral("isOpen"), false},
                                  {QStringLiteral("text"), QStringLiteral("one\ntwo\nthree\n€")},
                                  {QStringLiteral("language"), LanguageRegistry::shared().plainText().id},
                                  {QStringLiteral("isDirty"), false}}));
}

TEST_F(WorkspacePluginsTest, AFolderGivesItsSixKeysWhateverKindItWasNamed)
{
    ASSERT_TRUE(QDir().mkpath(pathFor(QStringLiteral("folder"))));
    const QUrl folder = QUrl::fromLocalFile(pathFor(QStringLiteral("folder")));
    // A folder has no text, language or isDirty, and those keys are left out instead of being
    // given empty values.
    const QVariantMap expected{{QStringLiteral("path"), folder.toLocalFile()},
                               {QStringLiteral("name"), QStringLiteral("folder")},
                               {QStringLiteral("kind"), QStringLiteral("folder")},
                               {QStringLiteral("location"), QStringLiteral("sidebar")},
                               {QStringLiteral("isReadOnly"), false},
                               {QStringLiteral("isOpen"), false}};
    // The second round names the folder as a file and must give the same map, so the kind comes
    // from what is on disk and not from the target.
    for (const PluginContextTargetKind kind : {PluginContextTargetKind::folder, PluginContextTargetKind::file}) {
        const auto made = payload({folder, kind}, PluginContextLocation::sidebar);
        ASSERT_TRUE(made) << made.error().message.toStdString();
        EXPECT_EQ(*made, expected);
    }
}

// Nothing but a regular file no larger than a file the window opens without asking is read: a
// pipe is never opened, a device or a huge file never read whole. Each refusal is the alert's
// reason, at once.
TEST_F(WorkspacePluginsTest, WhatCannotBeReadIsExplainedInsteadOfRead)
{
    const QString fifo = pathFor(QStringLiteral("fifo"));
    // Nobody writes to this pipe, and opening such a pipe for reading blocks. Code that opened it
    // would hang the test here instead of failing an expectation.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = pathFor(QStringLiteral("large.log"));
    // truncate() lengthens the one-byte file to 30,000,000 bytes without writing them, so the size
    // is real while the test stays quick.
    ASSERT_EQ(::truncate(QFile::encodeName(writeTestFile(large, "x")).constData(), 30'000'000), 0);
    const QString limit = pathFor(QStringLiteral("limit.log"));
    // Exactly the threshold, to pin down that the limit itself is still accepted and only a larger
    // file is refused.
    ASSERT_EQ(::truncate(QFile::encodeName(writeTestFile(limit, "x")).constData(), Workspace::largeFileThreshold), 0);

    // Sizes in the reasons are decimal: 30,000,000 bytes reads as 30.0 MB, so a megabyte here is
    // 1,000,000 bytes.
    const struct {
        QString path;
        QString reason;
    } rows[] = {
        {pathFor(QStringLiteral("gone.txt")), QStringLiteral("The file “gone.txt” couldn’t be opened because there is no such file.")},
        {fifo, QStringLiteral("The file “fifo” couldn’t be opened because it is a pipe, not a regular file.")},
        {QStringLiteral("/dev/zero"), QStringLiteral("The file “zero” couldn’t be opened because it is a device, not a regular file.")},
        {large, QStringLiteral("The file “large.log” couldn’t be opened because it is 30.0 MB, and a plugin is given files of at most 25.2 MB.")},
    };
    for (const auto &row : rows) {
        const auto made = payload(fileTarget(QUrl::fromLocalFile(row.path)));
        ASSERT_FALSE(made) << row.path.toStdString();
        EXPECT_EQ(made.error().message, row.reason);
    }
    const auto atTheLimit = payload(fileTarget(QUrl::fromLocalFile(limit)));
    ASSERT_TRUE(atTheLimit) << atTheLimit.error().message.toStdString();
    // The bytes added by truncate() are zeros, and each decodes to one character. With no line
    // ending to shorten the text, its length equals the file's size, which shows that it was read
    // to the end.
    EXPECT_EQ(atTheLimit->value(QStringLiteral("text")).toString().size(), Workspace::largeFileThreshold);

    // The item's plug-in is not loaded either, yet the alert gives the pipe as its reason: the
    // payload is made first, and its failure ends the run.
    workspace->run(item(), fileTarget(QUrl::fromLocalFile(fifo)), PluginContextLocation::tab);
    EXPECT_EQ(alerts.errors(), QStringList{QStringLiteral("Could not use “fifo” with “Probe”.\n\n"
                                                          "The file “fifo” couldn’t be opened because it is a pipe, not a "
                                                          "regular file.")});
}

TEST_F(WorkspacePluginsTest, OnlyADocumentWithAFileOfItsOwnIsATarget)
{
    EditorDocument *file = opened(QStringLiteral("target.txt"), "t");
    EXPECT_EQ(Workspace::pluginContextTarget(*file), fileTarget(*file->url()));
    // An untitled document has no file that a plug-in could be told about.
    EXPECT_EQ(Workspace::pluginContextTarget(*workspace->newDocument()), std::nullopt);
    const auto buffer = workspace->openVirtual(source(QStringLiteral("k")), QStringLiteral("Buffer"), QStringLiteral("v"));
    ASSERT_TRUE(buffer);
    // Two dereferences: the first unwraps the expected result, the second the document pointer
    // inside it.
    EXPECT_EQ(Workspace::pluginContextTarget(**buffer), std::nullopt);
}

TEST_F(WorkspacePluginsTest, APluginBufferIsKnownByItsPluginKeyAndPresentationAndRefreshedInPlace)
{
    const QString limit(Workspace::VirtualError::lengthLimit, u'a');
    // Set beforehand so that the check below has something to see: opening the buffer has to clear
    // it.
    workspace->setShowingWelcome(true);
    const auto atLimit = workspace->openVirtual(source(QStringLiteral("k")), QStringLiteral("Limit"), limit);
    ASSERT_TRUE(atLimit) << "a text of exactly the limit is taken";
    EXPECT_FALSE(workspace->isShowingWelcome()) << "a new buffer comes to the front, not under the welcome screen";
    // The same plug-in, key and presentation as the buffer above, so an accepted text would have
    // refreshed and renamed it. The length is checked before any of that happens.
    const auto over = workspace->openVirtual(source(QStringLiteral("k")), QStringLiteral("Over"), limit + u'a');
    ASSERT_FALSE(over);
    // The text is one character over, which is lost in whole kilobytes, so both numbers read 4096.
    EXPECT_EQ(over.error().message(), QStringLiteral("That text is 4096 KB; the limit for a plugin buffer is 4096 KB."));
    EXPECT_EQ((*atLimit)->customName(), QStringLiteral("Limit")) << "a refused text changes nothing";

    // Counted with the first buffer already open: the diff below adds one, and the refresh after
    // it adds none.
    const qsizetype before = workspace->documents().size();
    const auto asDiff = workspace->openVirtual(source(QStringLiteral("k"), VirtualSource::Presentation::diff),
                                               QStringLiteral("Diff"), QStringLiteral("d"));
    ASSERT_TRUE(asDiff);
    EXPECT_NE(*asDiff, *atLimit) << "text and diff under one key are two buffers";
    EXPECT_EQ(workspace->documents().size(), before + 1);

    // The same key and presentation with a new label, title and text. The document returned must
    // be the one from before, with all three replaced, so pointers to it stay good across a
    // refresh.
    const auto relabelled = workspace->openVirtual(source(QStringLiteral("k"), VirtualSource::Presentation::text,
                                                          QStringLiteral("another label")),
                                                   QStringLiteral("Renamed"), QStringLiteral("fresh"));
    ASSERT_TRUE(relabelled);
    EXPECT_EQ(*relabelled, *atLimit);
    EXPECT_EQ(workspace->documents().size(), before + 1);
    EXPECT_EQ((*relabelled)->customName(), QStringLiteral("Renamed"));
    EXPECT_EQ((*relabelled)->origin().virtualSource()->label, QStringLiteral("another label"));
    EXPECT_EQ((*relabelled)->textStorage().string(), QStringLiteral("fresh"));
    // Replacing the text is not an edit by the user: the buffer must not ask to be saved, and it
    // stays read-only.
    EXPECT_FALSE((*relabelled)->isDirty());
    EXPECT_TRUE((*relabelled)->isReadOnly());
    // The diff buffer was opened in between and came to the front, so this shows that a refresh
    // brings the older buffer forward again.
    EXPECT_EQ(workspace->activeDocument(), *relabelled);
}

TEST_F(WorkspacePluginsTest, TheRightDockDropsAPanelNoLongerOfferedAndShowsTheFirst)
{
    // The cases are nothing shown, a panel whose plug-in is not there, and a panel still offered.
    // The first two end at the agent panel, which is the first in the dock; the third must be left
    // alone.
    const struct {
        std::optional<SidebarPanel> shown;
        std::optional<SidebarPanel> after;
    } rows[] = {
        {std::nullopt, SidebarPanel::agent()},
        {SidebarPanel::plugin(QStringLiteral("org.example.gone/panel")), SidebarPanel::agent()},
        {SidebarPanel::cli(CommandLineAgent::codex), SidebarPanel::cli(CommandLineAgent::codex)},
    };
    for (const auto &row : rows) {
        workspace->setRightPanel(row.shown);
        workspace->reconcileRightDock();
        EXPECT_EQ(workspace->rightPanel(), row.after) << (row.shown ? row.shown->id().toStdString() : "none");
    }
}

// --- With plug-ins loaded from the user's plug-in folder -----------------------------------------

PluginRuntime::Command pluginCommand(const QString &id, const QString &pluginID, const QString &pluginName)
{
    // The id fills the second field too, as these tests do not look at a command's title. A
    // command made this way need not exist: run() has to look for its plug-in, and reports one
    // that is not loaded by the name given here.
    return {id, id, pluginID, pluginName};
}

TEST_F(WorkspacePluginsTest, APluginNeverOpensAVaultWhateverTheCaseOfItsExtension)
{
    // The extension is in capitals, so a comparison that minds case would let the file through as
    // plain text.
    const QString vault = writeTestFile(pathFor(QStringLiteral("secret.HALVENORVAULT")), "sealed");
    const QString notes = writeTestFile(pathFor(QStringLiteral("notes.txt")), "notes");
    QList<QUrl> vaults;
    // The opener is static and outlives the test, while the lambda holds a reference to the local
    // list. It has to be taken out again before the list goes.
    Workspace::setVaultOpener([&vaults](const QUrl &url) { vaults << url; });
    // The vault is asked for first and the notes second. That the notes end up open shows that
    // refusing the vault did not end the script.
    WindowPluginFolders::add(QStringLiteral("opener"), QStringLiteral("org.example.opener"), QStringLiteral("Opener"),
                             QStringLiteral("halvenor.addCommand('open', 'Open', () => {"
                                            " halvenor.openFile('%1'); halvenor.openFile('%2'); });")
                                 .arg(vault, notes)
                                 .toUtf8());
    workspace->plugins().reload();
    workspace->run(pluginCommand(QStringLiteral("open"), QStringLiteral("org.example.opener"), QStringLiteral("Opener")));
    // Cleared before the first ASSERT, which returns from the test at once when it fails and would
    // leave the opener pointing at a dead list.
    Workspace::setVaultOpener({});

    EXPECT_TRUE(alerts.shown.isEmpty()) << alerts.errors().join(u'|').toStdString();
    // Two ways in are ruled out: the vault was not handed to the opener, and further down no
    // document holds it as an ordinary file.
    EXPECT_TRUE(vaults.isEmpty());
    ASSERT_NE(workspace->activeDocument(), nullptr);
    EXPECT_EQ(workspace->activeDocument()->url(), QUrl::fromLocalFile(notes));
    EXPECT_EQ(workspace->openDocument(QUrl::fromLocalFile(vault)), nullptr);
}

// A command or context-menu item that does not finish is reported in the window's error alert.
TEST_F(WorkspacePluginsTest, WhatDidNotFinishIsReportedWithThePluginsWords)
{
    WindowPluginFolders::add(QStringLiteral("thrower"), QStringLiteral("org.example.thrower"), QStringLiteral("Thrower"),
                             "halvenor.addCommand('boom', 'Boom', () => { throw new Error('boom'); });\n"
                             "halvenor.addContextMenuItem({id: 'bang', title: 'Bang', locations: ['tab'], kinds: ['file'],"
                             " handler: () => { throw new Error('bang'); }});\n");
    workspace->plugins().reload();
    // Both scripts throw in their handlers and not while loading, so the plug-in must be there.
    // Otherwise the alerts below would be about a missing plug-in.
    ASSERT_EQ(workspace->plugins().runtimes().size(), 1);

    workspace->run(pluginCommand(QStringLiteral("boom"), QStringLiteral("org.example.thrower"), QStringLiteral("Thrower")));
    // No such plug-in is loaded, which gives the second kind of failure: no handler runs, and the
    // alert has only the name to go by.
    workspace->run(pluginCommand(QStringLiteral("any"), QStringLiteral("org.example.gone"), QStringLiteral("Gone")));
    // Unlike item() above, this one comes from the loaded runtime, so its handler can run and
    // throw. It is offered because the target is a file and the place is a tab, as the script
    // declared.
    const QList<PluginContextMenuGroup> groups =
        workspace->plugins().contextMenuGroups(PluginContextLocation::tab, fileTarget(write(QStringLiteral("t.txt"), "t")));
    ASSERT_EQ(groups.size(), 1);
    workspace->run(groups.first().items.first(), fileTarget(write(QStringLiteral("t.txt"), "t")), PluginContextLocation::tab);

    const QStringList errors = alerts.errors();
    // One alert for each of the three runs, in the order they were made.
    ASSERT_EQ(errors.size(), 3) << errors.join(u'|').toStdString();
    // Only the beginning and the thrown word are compared, since the rest of the line is the
    // script engine's own text.
    EXPECT_TRUE(errors.at(0).startsWith(QStringLiteral("A plugin command did not finish.\n\nThrower: "))) << errors.at(0).toStdString();
    EXPECT_TRUE(errors.at(0).contains(QStringLiteral("boom")));
    EXPECT_EQ(errors.at(1), QStringLiteral("A plugin command did not finish.\n\n“Gone” is not loaded."));
    EXPECT_TRUE(errors.at(2).startsWith(QStringLiteral("A plugin context-menu command did not finish.\n\nThrower: ")))
        << errors.at(2).toStdString();
}

// A command that held the window (the watchdog stopped it, or it ran long and then threw) was
// followed by a modal alert, which took the keys typed meanwhile. It is told in the notice
// instead, which takes no keys.
TEST_F(WorkspacePluginsTest, ACommandThatHeldTheWindowIsToldInTheNoticeNotInAnAlert)
{
    // Two ways of holding the window: `spin` does not end by itself, and `slow` is busy for 200 ms
    // and then throws. The budget set below is 300 ms, so `spin` is stopped while `slow` gets as
    // far as its own error.
    WindowPluginFolders::add(QStringLiteral("spinner"), QStringLiteral("org.example.spinner"), QStringLiteral("Spinner"),
                             "halvenor.addCommand('spin', 'Spin', () => { for (;;) {} });\n"
                             "halvenor.addCommand('slow', 'Slow', () => {\n"
                             "  for (var t = Date.now(); Date.now() - t < 200;) {} throw new Error('late'); });\n");
    workspace->plugins().reload();
    PluginRuntime *spinner = workspace->plugins().runtime(QStringLiteral("org.example.spinner"));
    ASSERT_NE(spinner, nullptr);
    // A fraction of the program's budget stops it as surely.
    spinner->watchdog().setBudgets(300, PluginWatchdog::memoryBudgetBytes);

    workspace->run(pluginCommand(QStringLiteral("spin"), QStringLiteral("org.example.spinner"), QStringLiteral("Spinner")));
    // Run on the same plug-in after the watchdog stopped `spin`, so it also shows that a stopped
    // plug-in can still take commands.
    workspace->run(pluginCommand(QStringLiteral("slow"), QStringLiteral("org.example.spinner"), QStringLiteral("Spinner")));
    EXPECT_TRUE(alerts.shown.isEmpty()) << alerts.errors().join(u'|').toStdString();
    const QStringList lines = workspace->plugins().loadNotice().lines();
    ASSERT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
    // The sentence names the program's 5 seconds although the budget was lowered for this test, so
    // its wording does not follow setBudgets().
    EXPECT_EQ(lines.at(0), u"“Spinner” was stopped: its script ran for more than 5 seconds."_qs);
    EXPECT_TRUE(lines.at(1).startsWith(u"A plugin command did not finish. Spinner: Error: late"_qs)) << lines.at(1).toStdString();
}

// The dock keeps a plug-in's panel while the plug-in still declares it, and falls back to its
// first panel once the plug-in is switched off.
TEST_F(WorkspacePluginsTest, TheRightDockFollowsThePluginsPanelsAcrossReloads)
{
    // `outline` asks for the right side, while the other panel names no side and must be absent
    // from the right dock.
    WindowPluginFolders::add(QStringLiteral("paneled"), QStringLiteral("org.example.paneled"), QStringLiteral("Paneled"),
                             "halvenor.addPanel({id: 'outline', title: 'Outline', side: 'right', render: () => []});\n"
                             "halvenor.addPanel({id: 'left', title: 'Left', render: () => []});\n");
    workspace->plugins().reload();
    const SidebarPanel outline = SidebarPanel::plugin(QStringLiteral("org.example.paneled/outline"));
    // The order counts as well: the built-in panels come first and the plug-in's after them, so
    // the fallback to the first panel does not depend on which plug-ins are loaded.
    EXPECT_EQ(workspace->rightDockPanels(),
              (QList<SidebarPanel>{SidebarPanel::agent(), SidebarPanel::cli(CommandLineAgent::claude),
                                   SidebarPanel::cli(CommandLineAgent::codex), outline}));
    workspace->setRightPanel(outline);
    // A panel is known by "plug-in id/panel id" and not by the runtime that made it, which is why
    // the choice can outlast a reload.
    workspace->plugins().reload();
    EXPECT_EQ(workspace->rightPanel(), outline);

    workspace->plugins().preferences()->setDisabledIDs({QStringLiteral("org.example.paneled")});
    workspace->plugins().reload();
    // No reconcileRightDock() is called here: the dock comes into line as part of switching the
    // plug-in off and reloading. What is left is the agent and the two command-line panels.
    EXPECT_EQ(workspace->rightPanel(), SidebarPanel::agent());
    EXPECT_EQ(workspace->rightDockPanels().size(), 3);
}

// Two windows run the same plug-ins side by side, each its own runtimes lent its own window.
TEST_F(WorkspacePluginsTest, TwoWindowsLoadTheSamePluginsEachForItself)
{
    const QString notes = writeTestFile(pathFor(QStringLiteral("notes.txt")), "notes");
    WindowPluginFolders::add(QStringLiteral("opener"), QStringLiteral("org.example.opener"), QStringLiteral("Opener"),
                             QStringLiteral("halvenor.addCommand('open', 'Open', () => halvenor.openFile('%1'));").arg(notes).toUtf8());
    std::unique_ptr<Workspace> second = make();
    // Each window is reloaded on its own, as each has its own manager. The runtimes must then be
    // different objects although the script on disk is the same one.
    workspace->plugins().reload();
    second->plugins().reload();
    ASSERT_EQ(workspace->plugins().runtimes().size(), 1);
    ASSERT_EQ(second->plugins().runtimes().size(), 1);
    EXPECT_NE(workspace->plugins().runtimes().first(), second->plugins().runtimes().first());

    second->run(pluginCommand(QStringLiteral("open"), QStringLiteral("org.example.opener"), QStringLiteral("Opener")));
    // The script asks for a file without saying where. The file opens in the window whose runtime
    // ran the command, and the first window must know nothing of it.
    EXPECT_NE(second->openDocument(QUrl::fromLocalFile(notes)), nullptr);
    EXPECT_EQ(workspace->openDocument(QUrl::fromLocalFile(notes)), nullptr);
    // The second window goes first and the reload follows, so anything the two still shared would
    // show up in the remaining one.
    second.reset();
    workspace->plugins().reload();
    EXPECT_EQ(workspace->plugins().runtimes().size(), 1) << "the other window's going changes nothing here";
    EXPECT_TRUE(alerts.shown.isEmpty()) << alerts.errors().join(u'|').toStdString();
}

// What a plug-in keeps is on disk once the window has saved its session, as the program may end
// right after.
TEST_F(WorkspacePluginsTest, SavingTheSessionWritesWhatPluginsKeep)
{
    // storeSet() is called at the top level of the script, so loading the plug-in is enough to
    // have something to keep.
    WindowPluginFolders::add(QStringLiteral("keeper"), QStringLiteral("org.example.keeper"), QStringLiteral("Keeper"),
                             "halvenor.storeSet('kept', 'yes');\n");
    workspace->plugins().reload();
    ASSERT_EQ(workspace->plugins().runtimes().size(), 1);
    workspace->persistSession();
    // The file's name is derived from the plug-in's id by the store itself, so the test follows
    // any change of that rule.
    QFile stored(PluginStore::defaultDirectory() + u'/' + PluginStore::stem(QStringLiteral("org.example.keeper")) +
                 QStringLiteral(".json"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The value is looked for in quotes, as JSON writes a string, without relying on the layout
    // around it.
    EXPECT_TRUE(stored.readAll().contains("\"yes\""));
}

// The panes of a window come before its plug-ins, which load after its first paint: once they
// have, a document whose kind opens in its preview shows it.
TEST_F(WorkspacePluginsTest, DocumentsShownBeforeThePluginsLoadedOpenInTheirPreviewAfterwards)
{
    WindowPluginFolders::add(QStringLiteral("marks"), QStringLiteral("org.example.marks"), QStringLiteral("Marks"),
                             "halvenor.addPreview({id: 'md', title: 'Marks', extensions: ['md'], render: () => []});\n");
    EditorDocument *chosen = opened(QStringLiteral("chosen.md"), "# a\n");
    workspace->plugins().reload();
    // Choosing the preview in this window is what makes it the remembered mode for this preview,
    // and the second window is to start from that.
    workspace->setPreviewMode(PreviewMode::preview);
    ASSERT_EQ(chosen->session(workspace->activeGroupID())->previewMode(), PreviewMode::preview);

    // This window has not loaded its plug-ins yet, so no preview can be found for either file and
    // both open as source.
    std::unique_ptr<Workspace> later = make();
    EditorDocument *markdown = later->open(write(QStringLiteral("later.md"), "# b\n"));
    EditorDocument *text = later->open(write(QStringLiteral("later.txt"), "b\n"));
    ASSERT_TRUE(markdown && text);
    // The sessions are fetched before the reload and looked at after it, so it is the panes
    // already open that must change.
    DocumentSession *markdownSession = markdown->session(later->activeGroupID());
    DocumentSession *textSession = text->session(later->activeGroupID());
    EXPECT_EQ(markdownSession->previewMode(), PreviewMode::source) << "no plug-in offers its preview yet";

    later->plugins().reload();
    // Comes after reload(), since before it there is no preview to switch to. The text file has no
    // provider at any time and must be left as source.
    later->openPreviewsOfLoadedPlugins();
    EXPECT_EQ(markdownSession->previewMode(), PreviewMode::preview);
    EXPECT_EQ(textSession->previewMode(), PreviewMode::source);
}

} // namespace
