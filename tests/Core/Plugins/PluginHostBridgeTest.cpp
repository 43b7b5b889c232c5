/*
 * Calls the methods of the script's `halvenor` object and compares what each returns, throws or
 * rejects with, mostly word for word. The window's services are handlers lent to the runtime: some
 * tests lend none, to see the refusals, and others lend lambdas that record what reached them.
 * outcome() evaluates an expression outside a person's action and gives its result as JSON, or as
 * text starting with "threw: ", "rejected: " or "resolved: ", while run() calls a command's
 * handler as an action. Several tests end by detaching the bridge, after which most methods give
 * empty answers.
 */
#include "Core/Plugins/HalvenorPluginAPI.h"
#include "Core/Plugins/MemorySecretStore.h"
#include "Core/Plugins/PluginCredentialsHandlers.h"
#include "Core/Plugins/PluginHostBridge.h"
#include "Core/Plugins/PluginStore.h"
#include "Core/Plugins/PluginWebImport.h"
#include "Platform/NotificationHub.h"

#include "PluginScriptFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class PluginHostBridgeTest : public PluginScriptFixture {};

TEST_F(PluginHostBridgeTest, theHostOffersExactlyTheSeventySevenMethods)
{
    auto runtime = loaded("");
    QStringList expected;
    // A string_view need not end in a null, so its length is passed along.
    for (std::string_view name : HalvenorPluginAPI::methods)
        expected.append(QString::fromLatin1(name.data(), qsizetype(name.size())));
    ASSERT_EQ(expected.size(), 77);
    const QStringList offered = evaluate(*runtime, u"var names = []; for (var n in halvenor) if (typeof halvenor[n] === \"function\")"
                                                   u" names.push(n); names"_qs).toStringList();
    // The sets below ignore order and swallow duplicates; the two counts make up for the second.
    EXPECT_EQ(offered.size(), 77);
    EXPECT_EQ(QSet<QString>(offered.begin(), offered.end()), QSet<QString>(expected.begin(), expected.end()));
    // Each may be called with nothing, or with the wrong kinds, and answers without harm.
    for (const QString &name : expected) {
        // The answers are dropped on purpose. What counts is that the program survives a missing
        // argument, a wrong kind, and an object that throws whenever one of its properties is
        // read.
        outcome(*runtime, u"halvenor."_qs + name + u"()"_qs);
        outcome(*runtime, u"halvenor."_qs + name + u"(5, null, {}, [])"_qs);
        outcome(*runtime, u"halvenor."_qs + name + u"(new Proxy({}, { get: function () { throw 1; } }))"_qs);
    }
    // The method must work without `this`, as when a script stores it in a variable and calls it
    // later.
    EXPECT_EQ(outcome(*runtime, u"halvenor.apiVersion.call(null)"_qs), u"12"_qs);
}

TEST_F(PluginHostBridgeTest, eachMethodRefusesWithItsTextUnderItsGate)
{
    // With no handlers lent, a call that passes its other checks ends in a "This build cannot…"
    // text or an empty answer. The rows therefore also fix the order of the checks: openURL()
    // complains about the missing action before the missing handler, and openVirtual() without a
    // text complains about the text.
    auto runtime = loaded("");
    // How a refusal arrives depends on the method. Those that answer with a promise reject it, the
    // credential and store setters return the reason as a string, and the others here throw. The
    // two command calls differ in order: runInTerminal() asks for the action first, runQuery() for
    // the manifest. With no document open lineCount() is 0 but caretLine() is 1. A getter that
    // throws counts as a missing value, so the panel whose `id` throws is told it needs an id. An
    // empty `locations` list is refused, although leaving the list out is fine.
    const QList<std::pair<QString, QString>> cases = {
        {u"halvenor.openPluginSettings()"_qs, u"threw: openPluginSettings() must be called directly from a user action."_qs},
        {u"halvenor.openURL(\"https://example.com\")"_qs, u"threw: openURL() must be called directly from a user action."_qs},
        {u"halvenor.chooseFolder()"_qs, u"threw: chooseFolder() must be called directly from a user action."_qs},
        {u"halvenor.runInTerminal({ commands: \"ls\" })"_qs, u"threw: runInTerminal() must be called directly from a user action."_qs},
        {u"halvenor.runQuery({ command: \"ls\" })"_qs, u"rejected: “Sample” does not declare \"commands\": \"query\" in its manifest, so it cannot run commands."_qs},
        {u"halvenor.importWebPage()"_qs, u"rejected: importWebPage() must be called directly from a user action."_qs},
        {u"halvenor.fetch(5)"_qs, u"rejected: fetch needs an object with a url."_qs},
        {u"halvenor.fetch({ url: \"https://example.com\" })"_qs, u"rejected: “Sample” declares no hosts in its manifest, so it cannot make requests."_qs},
        {u"halvenor.canReachNetwork()"_qs, u"false"_qs},
        {u"halvenor.hasSecret(\"token\")"_qs, u"false"_qs},
        {u"halvenor.setSecret(\"token\", \"v\")"_qs, u"\"“token” is not a credential this plugin declares in its manifest.\""_qs},
        {u"halvenor.clearSecret(\"token\")"_qs, u"\"“token” is not a credential this plugin declares in its manifest.\""_qs},
        {u"halvenor.storeSet(\"k\", \"v\")"_qs, u"\"This build cannot store plugin data.\""_qs},
        {u"halvenor.storeGet(\"k\")"_qs, u"undefined"_qs},
        {u"halvenor.storeKeys()"_qs, u"[]"_qs},
        {u"halvenor.copyToClipboard(\"x\")"_qs, u"threw: This build cannot use the pasteboard."_qs},
        {u"halvenor.exportFile({ name: \"a\", text: \"b\" })"_qs, u"threw: This build cannot export files."_qs},
        {u"halvenor.openFile(\"/\")"_qs, u"threw: This build cannot open files."_qs},
        {u"halvenor.openVirtual({ key: \"k\", name: \"n\", text: \"t\" })"_qs, u"threw: This build cannot open plugin buffers."_qs},
        {u"halvenor.openVirtual({ key: \"k\", name: \"n\" })"_qs, u"threw: openVirtual(\"k\") needs its text as a string."_qs},
        {u"halvenor.openDiff(1)"_qs, u"threw: openDiff needs an object with key, name and patch."_qs},
        {u"halvenor.openDiff({ key: \"\", name: \"n\", patch: \"\" })"_qs, u"threw: openDiff needs a non-empty key and name."_qs},
        {u"halvenor.setSelection(0, 0)"_qs, u"threw: setSelection was called with no document open."_qs},
        {u"halvenor.insert(\"x\")"_qs, u"threw: insert was called with no document open."_qs},
        {u"halvenor.text()"_qs, u"\"\""_qs},
        {u"halvenor.lineCount()"_qs, u"0"_qs},
        {u"halvenor.caretLine()"_qs, u"1"_qs},
        {u"halvenor.selectionRange()"_qs, u"{\"location\":0,\"length\":0}"_qs},
        {u"halvenor.language()"_qs, u"\"normal\""_qs},
        {u"halvenor.repoIsAvailable()"_qs, u"false"_qs},
        {u"halvenor.repoLog(5)"_qs, u"[]"_qs},
        {u"halvenor.repoLogAsync(5)"_qs, u"resolved: []"_qs},
        {u"halvenor.repoShowAsync(\"a\")"_qs, u"resolved: null"_qs},
        {u"halvenor.repoStageAsync([\"a\"])"_qs, u"rejected: “Sample” does not declare \"git\": \"write\" in its manifest, so it cannot change this repository."_qs},
        {u"halvenor.folderRoot()"_qs, u"undefined"_qs},
        {u"halvenor.workspaceFolders()"_qs, u"[]"_qs},
        {u"halvenor.addCommand(\"x\", \"X\", 5)"_qs, u"threw: addCommand(\"x\") needs a function as its third argument."_qs},
        {u"halvenor.addContextMenuItem(\"x\")"_qs, u"threw: addContextMenuItem needs an object with id, title and handler."_qs},
        {u"halvenor.addContextMenuItem({ id: \"x\" })"_qs, u"threw: addContextMenuItem needs a non-empty id and title."_qs},
        {u"halvenor.addContextMenuItem({ id: \"x\", title: \"X\" })"_qs, u"threw: addContextMenuItem(\"x\") needs a handler function."_qs},
        {u"halvenor.addContextMenuItem({ id: \"x\", title: \"X\", handler: function () {}, locations: [] })"_qs,
         u"threw: addContextMenuItem(\"x\") locations may contain only \"tab\" and \"sidebar\"."_qs},
        {u"halvenor.addContextMenuItem({ id: \"x\", title: \"X\", handler: function () {}, locations: \"tab\" })"_qs,
         u"threw: addContextMenuItem(\"x\") locations may contain only \"tab\" and \"sidebar\"."_qs},
        {u"halvenor.addContextMenuItem({ id: \"x\", title: \"X\", handler: function () {}, kinds: [\"dir\"] })"_qs,
         u"threw: addContextMenuItem(\"x\") kinds may contain only \"file\" and \"folder\"."_qs},
        {u"halvenor.addPanel(null)"_qs, u"threw: addPanel needs an object with id, title, symbol and render."_qs},
        {u"halvenor.addPanel({ get id() { throw 1; }, title: \"t\", render: function () {} })"_qs, u"threw: addPanel needs a non-empty id and title."_qs},
        {u"halvenor.addPanel({ id: \"p\", title: \"t\" })"_qs, u"threw: addPanel(\"p\") needs a render function."_qs},
        {u"halvenor.addPreview({})"_qs, u"threw: addPreview needs a non-empty id and title."_qs},
        {u"halvenor.addPreview({ id: \"p\", title: \"t\" })"_qs, u"threw: addPreview(\"p\") needs a render function."_qs},
        {u"halvenor.addPreview({ id: \"p\", title: \"t\", render: function () {} })"_qs,
         u"threw: addPreview(\"p\") needs at least one file extension or language to say which documents it can show."_qs},
    };
    for (const auto &[expression, expected] : cases)
        EXPECT_EQ(outcome(*runtime, expression), expected) << expression.toStdString();
}

TEST_F(PluginHostBridgeTest, userActionGatesOpenInsideAHandler)
{
    // Each call has its own try, so one refusal does not keep the next from being tried. forEach
    // calls them before the handler returns, so all six still belong to the action.
    auto runtime = loaded("halvenor.addCommand(\"go\", \"Go\", function () {\n"
                          "  [function () { halvenor.openPluginSettings(); },\n"
                          "   function () { halvenor.openURL(\"ftp://example.com\"); },\n"
                          "   function () { halvenor.openURL(\"http://\"); },\n"
                          "   function () { halvenor.openURL(\"HTTPS://example.com\"); },\n"
                          "   function () { halvenor.chooseFolder(); },\n"
                          "   function () { halvenor.runInTerminal({ commands: \"ls\" }); }].forEach(function (f) {\n"
                          "    try { f(); } catch (e) { halvenor.log(e.message); } });\n"
                          "});");
    // run() gives the text of an exception that left the handler; nothing here means that none
    // did.
    EXPECT_EQ(runtime->run(u"go"_qs), std::nullopt);
    EXPECT_EQ(runtime->log(), QStringList({
                                  u"This build cannot open plugin settings."_qs,
                                  u"openURL() accepts only an absolute http or https URL."_qs,
                                  u"openURL() accepts only an absolute http or https URL."_qs,
                                  u"This build cannot open web links."_qs,
                                  u"This build cannot choose folders."_qs,
                                  u"“Sample” does not declare \"terminal\": \"run\" in its manifest, so it cannot run commands."_qs,
                              }));
}

// A plug-in that declares nothing could read any file of the user's by opening it and reading
// the buffer: outside the window's folders only a person's action opens a file.
TEST_F(PluginHostBridgeTest, openFileLeavesTheWindowsFoldersOnlyForAUserAction)
{
    // A sibling of the project folder, so "../outside/secret" leads to it from the window's root.
    const QString outside = pathFor(u"outside/secret"_qs);
    QDir().mkpath(pathFor(u"project/sub"_qs));
    QDir().mkpath(pathFor(u"outside"_qs));
    for (const QString &file : {outside, pathFor(u"project/sub/notes"_qs)}) {
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    }
    // A link whose own path lies inside the project while its target lies outside, which a
    // comparison of path text alone would let through.
    ASSERT_TRUE(QFile::link(pathFor(u"outside"_qs), pathFor(u"project/link"_qs)));
    QStringList opened;
    PluginHostHandlers handlers;
    handlers.folderRoot = [this] { return std::optional(pathFor(u"project"_qs)); };
    // Records the path as the bridge passes it on, after any resolving.
    handlers.openFile = [&](const QString &path) { opened.append(path); };
    auto runtime = loaded("halvenor.addCommand(\"go\", \"Go\", function () {\n"
                          "  halvenor.openFile(\"../outside/secret\");\n"
                          "});",
                          std::move(handlers));

    const QString refused = u"threw: openFile() must be called directly from a user action to open a file outside the "
                            "window's folders."_qs;
    // Relative paths start at the window's folder. The first two rows stay inside it, one by a
    // detour through "..", and the other three leave it by "..", by the link and by an absolute
    // path.
    const struct {
        QString expression;
        QString outcome;
    } cases[] = {
        {u"halvenor.openFile(\"sub/notes\")"_qs, u"undefined"_qs},
        {u"halvenor.openFile(\"sub/../sub/notes\")"_qs, u"undefined"_qs},
        {u"halvenor.openFile(\"../outside/secret\")"_qs, refused},
        {u"halvenor.openFile(\"link/secret\")"_qs, refused},
        {u"halvenor.openFile(\""_qs + outside + u"\")"_qs, refused},
    };
    for (const auto &[expression, expected] : cases)
        EXPECT_EQ(outcome(*runtime, expression), expected) << expression.toStdString();
    // Both accepted spellings arrive as the same absolute path, and the three refused ones never
    // reached the handler.
    EXPECT_EQ(opened, QStringList({pathFor(u"project/sub/notes"_qs), pathFor(u"project/sub/notes"_qs)}));

    // The command uses a path that was refused a moment ago, so the action is all that differs.
    EXPECT_EQ(runtime->run(u"go"_qs), std::nullopt);
    EXPECT_EQ(opened.last(), outside) << "a command the person chose opens it";
}

TEST_F(PluginHostBridgeTest, anUnloadedPluginGetsEmptyAnswers)
{
    auto runtime = loaded("");
    runtime->bridge().detach();
    // runInTerminal() still throws, so a script cannot take the silence for a typed command.
    // fetch() and runQuery() answer undefined, not a promise.
    EXPECT_EQ(outcome(*runtime, u"halvenor.runInTerminal({})"_qs), u"threw: This plugin is not loaded."_qs);
    EXPECT_EQ(outcome(*runtime, u"halvenor.fetch({ url: \"https://a.b\" })"_qs), u"undefined"_qs);
    EXPECT_EQ(outcome(*runtime, u"halvenor.runQuery({})"_qs), u"undefined"_qs);
    EXPECT_EQ(outcome(*runtime, u"halvenor.addCommand(\"a\", \"A\", function () {})"_qs), u"undefined"_qs);
    // Needs nothing from the window, so it still answers.
    EXPECT_EQ(outcome(*runtime, u"halvenor.apiVersion()"_qs), u"12"_qs);
    // The addCommand() above was accepted without an error but registered nothing.
    EXPECT_TRUE(runtime->commands().isEmpty());
}

TEST_F(PluginHostBridgeTest, contextMenuItemsReadTheirListsLeniently)
{
    // "a" is registered twice and "b" in between, to show what a repeated id does to the list.
    auto runtime = loaded("var f = function () {};\n"
                          "halvenor.addContextMenuItem({ id: \"a\", title: \"A\", handler: f, locations: [\"tab\", 3],\n"
                          "  extensions: [\".TXT\", \"\", \"txt\"] });\n"
                          "halvenor.addContextMenuItem({ id: \"b\", title: \"B\", handler: f });\n"
                          "halvenor.addContextMenuItem({ id: \"a\", title: \"A2\", handler: f, locations: [\"tab\", 3],\n"
                          "  extensions: [\".TXT\", \"\", \"txt\"] });\n");
    // The second "a" replaces the first in its old place, so the list keeps two entries and "A2"
    // comes before "B".
    ASSERT_EQ(runtime->contextMenuItems().size(), 2);
    const PluginRuntime::ContextMenuItem &first = runtime->contextMenuItems()[0];
    EXPECT_EQ(first.title, u"A2"_qs);
    // The 3 is skipped because a usable entry stands beside it.
    EXPECT_EQ(first.locations, QSet<PluginContextLocation>({PluginContextLocation::tab}));
    // ".TXT" loses its dot and its capitals, the empty entry is dropped, and what remains equals
    // "txt", so the set holds one extension.
    EXPECT_EQ(first.extensions, QSet<QString>({u"txt"_qs}));
    // Left out, `kinds` means files only, while `locations` means both the tab and the sidebar.
    EXPECT_EQ(runtime->contextMenuItems()[1].kinds, QSet<PluginContextTargetKind>({PluginContextTargetKind::file}));
    EXPECT_EQ(runtime->contextMenuItems()[1].locations.size(), 2);
}

TEST_F(PluginHostBridgeTest, measureTextClampsItsSizeAndCutsItsText)
{
    auto runtime = loaded("");
    // Compares whole measurements as text, so the tests need not know the width of any font.
    const auto size = [&](const QString &arguments) {
        return evaluate(*runtime, u"JSON.stringify(halvenor.measureText("_qs + arguments + u"))"_qs).toString();
    };
    // Empty text has no height either, whatever the size asked for.
    EXPECT_EQ(size(u"\"\", { size: 20 }"_qs), u"{\"width\":0,\"height\":0}"_qs);
    // Sizes are held between 1 and 400: 1000 measures like 400, and 0 and -3 like 1.
    EXPECT_EQ(size(u"\"Wide\", { size: 1000 }"_qs), size(u"\"Wide\", { size: 400 }"_qs));
    EXPECT_EQ(size(u"\"Wide\", { size: 0 }"_qs), size(u"\"Wide\", { size: 1 }"_qs));
    EXPECT_EQ(size(u"\"Wide\", { size: -3 }"_qs), size(u"\"Wide\", { size: 1 }"_qs));
    // NaN counts as no size given. A string is not converted: "20" measures like 13, not like 20.
    EXPECT_EQ(size(u"\"Wide\", { size: NaN }"_qs), size(u"\"Wide\""_qs));
    EXPECT_EQ(size(u"\"Wide\", { size: \"20\" }"_qs), size(u"\"Wide\", { size: 13 }"_qs));
    // Text is cut after 512 characters, so 600 measure the same as 512. The next check, with 500,
    // shows that the cut does not come earlier.
    EXPECT_EQ(size(u"\"m\".repeat(600)"_qs), size(u"\"m\".repeat(512)"_qs));
    EXPECT_NE(size(u"\"m\".repeat(500)"_qs), size(u"\"m\".repeat(512)"_qs));
}

TEST_F(PluginHostBridgeTest, windowMethodsReachTheirHandlers)
{
    QStringList opened;
    PluginHostHandlers handlers;
    handlers.folderRoot = [this] { return std::optional(root()); };
    handlers.workspaceFolders = [this] { return QList<std::pair<QString, QString>>{{u"Root"_qs, root()}}; };
    handlers.openFile = [&](const QString &path) { opened.append(path); };
    // A returned text is the reason the buffer could not be opened; an empty answer means it was.
    // The call is recorded first, so refused buffers appear in `opened` too.
    handlers.openVirtual = [&](const VirtualSource &source, const QString &name, const QString &text, const std::optional<LanguageDefinition> &) {
        opened.append(source.pluginID + u':' + source.key + u':' + name + u':' + text);
        return name == u"too big" ? std::optional(u"The buffer is too large."_qs) : std::nullopt;
    };
    QDir().mkpath(pathFor(u"sub"_qs));
    auto runtime = loaded("", std::move(handlers));
    const QString id = runtime->bundle().manifest.id;
    // A folder passes as well: the path only has to exist. The name is resolved against
    // folderRoot().
    EXPECT_EQ(outcome(*runtime, u"halvenor.openFile(\"sub\")"_qs), u"undefined"_qs);
    EXPECT_EQ(outcome(*runtime, u"halvenor.openFile(\"missing\")"_qs), u"threw: There is no file at "_qs + root() + u"/missing."_qs);
    EXPECT_EQ(outcome(*runtime, u"halvenor.openVirtual({ key: \"k\", name: \"n\", text: \"t\" })"_qs), u"undefined"_qs);
    EXPECT_EQ(outcome(*runtime, u"halvenor.openVirtual({ key: \"k\", name: \"too big\", text: \"t\" })"_qs), u"threw: The buffer is too large."_qs);
    // "missing" is absent because the bridge refused it before asking the handler. The buffer that
    // was too big is there because the handler itself refused it. The source carries the plug-in's
    // id, which the script never passed.
    EXPECT_EQ(opened, QStringList({root() + u"/sub"_qs, id + u":k:n:t"_qs, id + u":k:too big:t"_qs}));
    // The quotes belong to the JSON form of the string.
    EXPECT_EQ(outcome(*runtime, u"halvenor.folderRoot()"_qs), u'"' + root() + u'"');
    EXPECT_EQ(outcome(*runtime, u"halvenor.repoSelectFolder(halvenor.folderRoot())"_qs), u"true"_qs);
    // The only folder of the window is both selected and active; it is no repository, as the test
    // never made one.
    EXPECT_EQ(outcome(*runtime, u"halvenor.workspaceFolders().map(function (f) { return [f.name, f.isSelected, f.isActive, f.isRepository].join(); })"_qs),
              u"[\"Root,true,true,false\"]"_qs);

    // The spy must be connected before the call, since it counts only signals sent after that.
    QSignalSpy refreshed(&NotificationHub::shared(), &NotificationHub::pluginPanelsNeedRefresh);
    outcome(*runtime, u"halvenor.refreshPanels()"_qs);
    EXPECT_EQ(refreshed.count(), 1);
}

TEST_F(PluginHostBridgeTest, theNetworkAndCredentialMethodsAskTheirModels)
{
    const PluginSecret token{.name = u"token"_qs, .label = u"Token"_qs, .header = u"Authorization"_qs,
                             .prefix = u"Bearer "_qs, .host = u"127.0.0.1"_qs};
    PluginBundle bundle = bundleWith("");
    // The host has to be declared here for fetch() and again in the secret itself, which names the
    // one it belongs to.
    bundle.manifest.hosts = {u"127.0.0.1"_qs};
    bundle.manifest.secrets = {token};
    // Captured by reference in the consent lambda below, so changing it later switches the same
    // runtime on without a reload.
    bool allowed = false;
    // Shared between the handlers and the test, which looks inside it later to see what was really
    // stored.
    auto secrets = std::make_shared<MemorySecretStore>();
    const PluginCredentialsHandlers credentials =
        PluginCredentialsHandlers::over(secrets, bundle.manifest.id, [&allowed] { return allowed; });
    PluginHostHandlers handlers;
    handlers.networkAllowed = credentials.networkAllowed;
    handlers.secret = credentials.secretProvider;
    handlers.writeSecret = credentials.secretWriter;
    handlers.eraseSecret = credentials.secretEraser;
    // The bundle is not moved, because its manifest id is needed again below.
    PluginRuntime runtime(bundle, std::move(handlers));
    ASSERT_TRUE(runtime.load().has_value());

    const QString switchedOff = u"Network access for “Sample” is switched off. Turn it on in Manage Plugins."_qs;
    // The consent is still off, so a declared host and a declared credential are not enough for
    // fetch() or setSecret().
    EXPECT_EQ(outcome(runtime, u"halvenor.canReachNetwork()"_qs), u"false"_qs);
    EXPECT_EQ(outcome(runtime, u"halvenor.fetch({ url: \"https://127.0.0.1/\" })"_qs), u"rejected: "_qs + switchedOff);
    EXPECT_EQ(outcome(runtime, u"halvenor.setSecret(\"token\", \"v\")"_qs), u'"' + switchedOff + u'"');
    EXPECT_EQ(outcome(runtime, u"halvenor.clearSecret(\"token\")"_qs), u"undefined"_qs) << "clearing needs no consent";

    allowed = true;
    // The rows run in order and share the store: hasSecret() is false until "v1" is saved and true
    // after it. Names are matched by case, so "Token" is unknown. Values are trimmed, which turns
    // " \n" into an empty credential and refuses it. Plain http is refused even for the declared
    // host. An exception thrown while a value is turned into text goes back to the script
    // unchanged.
    const QList<std::pair<QString, QString>> cases = {
        {u"halvenor.canReachNetwork()"_qs, u"true"_qs},
        {u"halvenor.fetch(\"https://127.0.0.1/\")"_qs, u"rejected: fetch needs an object with a url."_qs},
        {u"halvenor.fetch({})"_qs, u"rejected: That is not a URL this plugin can request."_qs},
        {u"halvenor.fetch({ url: \"http://127.0.0.1/\" })"_qs, u"rejected: Only https requests are allowed."_qs},
        {u"halvenor.fetch({ url: \"https://Example.org/\" })"_qs,
         u"rejected: This plugin has not declared Example.org in its manifest, or network access for it is switched off."_qs},
        {u"halvenor.hasSecret(\"token\")"_qs, u"false"_qs},
        {u"halvenor.setSecret(\"Token\", \"v\")"_qs, u"\"“Token” is not a credential this plugin declares in its manifest.\""_qs},
        {u"halvenor.setSecret(\"token\", \" \\n\")"_qs, u"\"A credential cannot be empty. Use clearSecret() to remove one.\""_qs},
        {u"halvenor.setSecret(\"token\", \"  v1 \\n\")"_qs, u"undefined"_qs},
        {u"halvenor.hasSecret(\"token\")"_qs, u"true"_qs},
        {u"halvenor.setSecret(\"token\", { toString: function () { throw new Error(\"no\"); } })"_qs, u"threw: no"_qs},
    };
    for (const auto &[expression, expected] : cases)
        EXPECT_EQ(outcome(runtime, expression), expected) << expression.toStdString();
    // "  v1 \n" was stored without its surrounding blanks. The script has only hasSecret() to ask
    // with here, so the value is read from the store directly.
    EXPECT_EQ(secrets->value(bundle.manifest.id, token), u"v1"_qs);
    EXPECT_EQ(outcome(runtime, u"halvenor.clearSecret(\"token\")"_qs), u"undefined"_qs);
    EXPECT_EQ(outcome(runtime, u"halvenor.hasSecret(\"token\")"_qs), u"false"_qs);

    // Without a stand-in the request really goes out, over the program's session; nothing
    // listens on the discard port, so the transfer's own failure rejects the promise.
    const QString refused = outcome(runtime, u"halvenor.fetch({ url: \"https://127.0.0.1:9/\" })"_qs);
    // The reason comes from the transfer and its wording may vary, so only the prefix is compared,
    // and then that something follows it.
    EXPECT_TRUE(refused.startsWith(u"rejected: "_qs)) << refused.toStdString();
    EXPECT_GT(refused.size(), QString(u"rejected: "_qs).size());
    // The consent is still on, so the false answers below come from the detached bridge alone.
    runtime.bridge().detach();
    EXPECT_EQ(outcome(runtime, u"halvenor.fetch({ url: \"https://127.0.0.1/\" })"_qs), u"undefined"_qs);
    EXPECT_EQ(outcome(runtime, u"halvenor.canReachNetwork()"_qs), u"false"_qs);
    EXPECT_EQ(outcome(runtime, u"halvenor.hasSecret(\"token\")"_qs), u"false"_qs);
}

TEST_F(PluginHostBridgeTest, theStoreMethodsGoToTheLentStore)
{
    PluginHostHandlers handlers;
    // Kept in a folder of the test's own, under an id given here and not taken from the bundle.
    handlers.store = PluginStore::shared(u"com.example.store"_qs, pathFor(u"PluginData"_qs));
    auto runtime = loaded("", std::move(handlers));
    // The rows build on each other, so their order matters. Keys and values are turned into text,
    // so 12 is read back as "12", and an object whose toString gives "B" finds that entry.
    // storeKeys() sorts capitals first, which puts "B" before "a" although "a" was stored earlier.
    // A key of 257 bytes is one over the limit, and the refusal comes back as a returned string.
    const QList<std::pair<QString, QString>> cases = {
        {u"halvenor.storeSet(\"a\", \"1\")"_qs, u"undefined"_qs},
        {u"halvenor.storeSet(\"B\", 12)"_qs, u"undefined"_qs},
        {u"halvenor.storeGet(\"B\")"_qs, u"\"12\""_qs},
        {u"halvenor.storeGet(\"missing\")"_qs, u"undefined"_qs},
        {u"halvenor.storeKeys()"_qs, u"[\"B\",\"a\"]"_qs},
        {u"halvenor.storeSet(\"k\".repeat(257), \"v\")"_qs, u"\"A key must be between 1 and 256 bytes.\""_qs},
        {u"halvenor.storeRemove(\"a\")"_qs, u"undefined"_qs},
        {u"halvenor.storeKeys()"_qs, u"[\"B\"]"_qs},
        {u"halvenor.storeGet({ toString: function () { return \"B\"; } })"_qs, u"\"12\""_qs},
    };
    for (const auto &[expression, expected] : cases)
        EXPECT_EQ(outcome(*runtime, expression), expected) << expression.toStdString();
}

TEST_F(PluginHostBridgeTest, aWebImportFromACommandSettlesWithThePageOrNull)
{
    auto runtime = loaded("halvenor.addCommand(\"import\", \"Import\", function () {\n"
                          "  halvenor.importWebPage().then(function (page) { halvenor.log(\"page \" + JSON.stringify(page)); });\n"
                          "});");
    // No presenter is set yet, so the import settles with null and does not reject.
    EXPECT_EQ(runtime->run(u"import"_qs), std::nullopt);
    ASSERT_TRUE(waitForLog(*runtime, u"page null"_qs));

    // The presenter belongs to the whole program, not to one runtime, so it has to be taken away
    // again below. This one answers before it returns, and the promise must cope with that as
    // well.
    PluginWebImport::setPresenter([](const QString &pluginName, PluginWebImport::Completion completion) {
        completion(QVariantMap{{u"title"_qs, pluginName}});
    });
    EXPECT_EQ(runtime->run(u"import"_qs), std::nullopt);
    // The result is kept and checked only after the presenter is cleared, so a failure here cannot
    // leave it behind for later tests.
    const bool imported = waitForLog(*runtime, u"page {\"title\":\"Sample\"}"_qs);
    PluginWebImport::setPresenter({});
    EXPECT_TRUE(imported);
    runtime->bridge().detach();
    // An unloaded plug-in gets no promise, so calling then() on the answer throws.
    const std::optional<QString> failure = runtime->run(u"import"_qs);
    // The next line reads the text, so the test must stop here if there is none.
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(u"TypeError: undefined is not an object"_qs)) << failure->toStdString();
}

TEST_F(PluginHostBridgeTest, servicesUseTheHandlersLentAtTheTimeOfTheCall)
{
    // The first call passes a message, the second something that is not an object, which must
    // count as no message at all.
    auto runtime = loaded("halvenor.addCommand(\"choose\", \"Choose\", function () {\n"
                          "  halvenor.log(halvenor.chooseFolder({ message: \"Where?\" }));\n"
                          "  halvenor.log(halvenor.chooseFolder(7));\n"
                          "});");
    // Asked before anything is lent, to show that the same runtime changes its answer later.
    EXPECT_EQ(outcome(*runtime, u"halvenor.copyToClipboard(\"x\")"_qs), u"threw: This build cannot use the pasteboard."_qs);

    QStringList lent;
    // A reference to the handlers the bridge is using, so assigning to them takes effect at the
    // next call, long after the script was loaded.
    PluginHostHandlers &handlers = runtime->bridge().handlers();
    handlers.clipboard = [&](const QString &text) { lent.append(u"clipboard "_qs + text); };
    // The returned flag goes back to the script as its answer, so a declined export is false and
    // not an exception.
    handlers.exportFile = [&](const QString &name, const QString &text) {
        lent.append(u"export "_qs + name + u' ' + text);
        return name != u"refused.txt";
    };
    // An empty message stands for a person who cancels, so one handler covers both answers.
    handlers.chooseFolder = [&](const QString &message) -> std::optional<QString> {
        lent.append(u"choose "_qs + message);
        return message.isEmpty() ? std::nullopt : std::optional(u"/chosen"_qs);
    };
    // Values are turned into text, so the clipboard gets "12" and the file is named "5", while a
    // missing name becomes "Untitled.txt". "a/b.txt" is refused for its slash. Lending
    // chooseFolder() does not lift the need for a user action, as the last row shows.
    const QList<std::pair<QString, QString>> cases = {
        {u"halvenor.copyToClipboard(12)"_qs, u"true"_qs},
        {u"halvenor.exportFile({ name: 5, text: \"t\" })"_qs, u"true"_qs},
        {u"halvenor.exportFile({ text: \"t\" })"_qs, u"true"_qs},
        {u"halvenor.exportFile({ name: \"refused.txt\", text: \"t\" })"_qs, u"false"_qs},
        {u"halvenor.exportFile({ name: \"a/b.txt\" })"_qs, u"threw: exportFile() takes a file name, not a path."_qs},
        {u"halvenor.exportFile(\"a.txt\")"_qs, u"threw: exportFile() needs an object like {name, text}."_qs},
        {u"halvenor.chooseFolder({ message: \"Where?\" })"_qs, u"threw: chooseFolder() must be called directly from a user action."_qs},
    };
    for (const auto &[expression, expected] : cases)
        EXPECT_EQ(outcome(*runtime, expression), expected) << expression.toStdString();
    EXPECT_EQ(runtime->run(u"choose"_qs), std::nullopt);
    // The cancelled choice is logged as an empty line.
    EXPECT_EQ(runtime->log(), QStringList({u"/chosen"_qs, u""_qs}));
    // Calls the bridge refused left no trace here: neither "a/b.txt", nor the export without an
    // object, nor the choice made outside an action. chooseFolder(7) arrived with an empty
    // message.
    EXPECT_EQ(lent, QStringList({u"clipboard 12"_qs, u"export 5 t"_qs, u"export Untitled.txt t"_qs, u"export refused.txt t"_qs,
                                 u"choose Where?"_qs, u"choose "_qs}));
}

} // namespace
