/*
 * Checks how a plug-in's runInTerminal() and runQuery() are gated, validated and carried out.
 * commandsPlugin() builds a runtime whose manifest and handlers give or withhold permission, and
 * act() swaps the script's action, runs the command and returns what it logged. Terminal requests
 * end in a handler that records them, while queries start real processes such as sh and sleep in
 * the project folder. Calls made through outcome() run outside a person's action, which is how the
 * tests reach the gate for that.
 */
#include "Core/Plugins/PluginHostBridge.h"
#include "Core/Plugins/PluginEventLoop.h"
#include "Core/Plugins/PluginTerminalRequest.h"

#include "PluginScriptFixture.h"
#include "support/TestFiles.h"
#include "support/ValuePrinting.h"

#include <gtest/gtest.h>

namespace {

// A plug-in that may run commands, run as a person's command would: "go" calls the script's
// `action`, which the test sets before each run.
class PluginHostBridgeCommandsTest : public PluginScriptFixture {
protected:
    // `declared` is what the manifest asks for and `allowed` what the handlers answer, so a test
    // can fail either gate by itself.
    struct Consents {
        bool declared = true;
        bool allowed = true;
    };

    std::unique_ptr<PluginRuntime> commandsPlugin(Consents consents = Consents{true, true})
    {
        // The command looks up the global `action` each time it runs, so assigning a new function
        // changes what "go" does without registering it again.
        PluginBundle bundle = bundleWith("var action = function () {};\n"
                                         "halvenor.addCommand(\"go\", \"Go\", function () { return action(); });");
        if (consents.declared) {
            bundle.manifest.terminal = PluginTerminalAccess::run;
            bundle.manifest.commands = PluginCommandAccess::query;
        }
        PluginHostHandlers handlers;
        // `allowed` is copied into both lambdas, so the consent stays fixed for the life of this
        // runtime.
        handlers.terminalRunAllowed = [allowed = consents.allowed] { return allowed; };
        handlers.commandQueryAllowed = [allowed = consents.allowed] { return allowed; };
        handlers.folderRoot = [this] { return std::optional(pathFor(u"project"_qs)); };
        // An empty answer means the line was typed; a text is the reason it was not.
        // `terminalFailure` is read at each call, so a test can set it after the runtime was
        // built.
        handlers.runInTerminal = [this](const PluginTerminalRequest &request) -> std::optional<QString> {
            requests.append(request);
            return terminalFailure;
        };
        // Creates both the project folder, which is the window's root here, and the `sub` folder
        // that some rows name.
        QDir().mkpath(pathFor(u"project/sub"_qs));
        auto runtime = std::make_unique<PluginRuntime>(std::move(bundle), std::move(handlers));
        EXPECT_TRUE(runtime->load().has_value());
        return runtime;
    }

    // Runs `body` as the command's action; the text it logs last.
    static QString act(PluginRuntime &runtime, const QString &body)
    {
        evaluate(runtime, u"action = function () { "_qs + body + u" };"_qs);
        // Taken before the run, because an action may log before run() returns. Growth is the only
        // sign of an answer, so this works only while the log is below its limit; a full log drops
        // old entries and stops growing.
        const qsizetype logged = runtime.log().size();
        EXPECT_EQ(runtime.run(u"go"_qs), std::nullopt);
        if (!QTest::qWaitFor([&] { return runtime.log().size() > logged; }, 30'000))
            return u"nothing logged"_qs;
        return runtime.log().last();
    }

    // runInTerminal() reports a refusal by throwing at once, so one try block tells "typed" from
    // the reason.
    static QString typed(PluginRuntime &runtime, const QString &spec)
    {
        return act(runtime, u"try { halvenor.runInTerminal("_qs + spec + u"); halvenor.log(\"typed\"); }"
                            u" catch (e) { halvenor.log(e.message); }"_qs);
    }

    // runQuery() answers with a promise, so both outcomes are logged later, from its handlers. The
    // key list also acts as a filter: JSON.stringify leaves out any property not named in it.
    static QString queried(PluginRuntime &runtime, const QString &spec)
    {
        // The keys in the order the test writes them.
        return act(runtime, u"var keys = [\"status\", \"stdout\", \"stderr\", \"timedOut\", \"truncated\"]; halvenor.runQuery("_qs + spec + u").then(function (r) { halvenor.log(JSON.stringify(r, keys)); },"
                            u" function (e) { halvenor.log(\"rejected: \" + e); });"_qs);
    }

    // What reached the terminal handler, in order. A refused call must leave it as it was.
    QList<PluginTerminalRequest> requests;
    std::optional<QString> terminalFailure;
};

} // namespace

TEST_F(PluginHostBridgeCommandsTest, theGatesAnswerInTheirOrder)
{
    const QString declareQuery = u"rejected: “Sample” does not declare \"commands\": \"query\" in its manifest, so it cannot run commands."_qs;
    const QString switchedOff = u"Running commands is switched off for “Sample”. Turn it on in Manage Plugins."_qs;
    const QString notFromAction = u"rejected: runQuery() must be called directly from a user action. An await ends that action, so ask"
                                  u" several questions together with Promise.all rather than one after another."_qs;
    // Fails every gate at once, so the text that comes back shows which is asked first: the
    // manifest, then the consent, then the person's action.
    auto undeclared = commandsPlugin({.declared = false, .allowed = false});
    EXPECT_EQ(outcome(*undeclared, u"halvenor.runQuery({ command: \"true\" })"_qs), declareQuery);
    // Goes through typed(), inside an action, because runInTerminal() asks for the action before
    // it looks at the manifest.
    EXPECT_EQ(typed(*undeclared, u"{ commands: \"ls\" }"_qs),
              u"“Sample” does not declare \"terminal\": \"run\" in its manifest, so it cannot run commands."_qs);
    EXPECT_EQ(outcome(*undeclared, u"[halvenor.canRunInTerminal(), halvenor.canRunQuery()]"_qs), u"[false,false]"_qs);

    auto off = commandsPlugin({.declared = true, .allowed = false});
    EXPECT_EQ(outcome(*off, u"halvenor.runQuery({ command: \"true\" })"_qs), u"rejected: "_qs + switchedOff);
    EXPECT_EQ(typed(*off, u"{ commands: \"ls\" }"_qs), switchedOff);
    EXPECT_EQ(outcome(*off, u"[halvenor.canRunInTerminal(), halvenor.canRunQuery()]"_qs), u"[false,false]"_qs);

    auto on = commandsPlugin({.declared = true, .allowed = true});
    // These two report the manifest and the consent only: they answer true here although no action
    // is running, where the calls themselves are refused.
    EXPECT_EQ(outcome(*on, u"[halvenor.canRunInTerminal(), halvenor.canRunQuery()]"_qs), u"[true,true]"_qs);
    EXPECT_EQ(outcome(*on, u"halvenor.runQuery({ command: \"true\" })"_qs), notFromAction);
    EXPECT_EQ(outcome(*on, u"halvenor.runInTerminal({ commands: \"ls\" })"_qs),
              u"threw: runInTerminal() must be called directly from a user action."_qs);
    // An await ends the person's action.
    EXPECT_EQ(act(*on, u"return (async function () { await halvenor.runQuery({ command: \"true\" });"
                       u" try { await halvenor.runQuery({ command: \"true\" }); } catch (e) { halvenor.log(\"rejected: \" + e); } })();"_qs),
              notFromAction);
}

TEST_F(PluginHostBridgeCommandsTest, aQueryAnswersWithWhatTheToolDid)
{
    // In the first row "sh" becomes $0 and the text with $(b) becomes $1. It comes back on stderr
    // unexpanded, which shows that arguments reach the process as they are, with no shell in
    // between. The exit status 4 is passed on as a normal answer, not as a rejection.
    auto runtime = commandsPlugin({.declared = true, .allowed = true});
    // An ordinary file, so that naming it as the folder must be refused.
    writeTestFile(pathFor(u"project/sub/file"_qs), "x");
    // Each row pairs the options with the exact line they must log. A query stopped by its timeout
    // still resolves, with status -1 and timedOut set. The command is trimmed before it is
    // checked, so " -rf" is reported as "-rf". Argument positions count from zero: in ["a", 2] the
    // number is argument 1. The limit is tried on both sides, with 256 arguments accepted and 257
    // refused.
    const struct {
        QString spec;
        QString logged;
    } cases[] = {
        {u"{ command: \"sh\", arguments: [\"-c\", \"pwd; echo $1 >&2; exit 4\", \"sh\", \"a $(b) 'c'\"], folder: \"sub\" }"_qs,
         u"{\"status\":4,\"stdout\":\""_qs + pathFor(u"project/sub"_qs) + u"\\n\",\"stderr\":\"a $(b) 'c'\\n\",\"timedOut\":false,\"truncated\":false}"_qs},
        {u"{ command: \"sh\", arguments: [\"-c\", \"exec sleep 100\"], timeout: 0.5 }"_qs,
         u"{\"status\":-1,\"stdout\":\"\",\"stderr\":\"\",\"timedOut\":true,\"truncated\":false}"_qs},
        {u"5"_qs, u"rejected: runQuery() needs an object with a command."_qs},
        {u"{ command: \" -rf\" }"_qs, u"rejected: runQuery(\"-rf\") begins with a dash, which is not a command."_qs},
        {u"{ command: \"./x\" }"_qs,
         u"rejected: runQuery(\"./x\") is a relative path. Give a bare command name to look up on the PATH, or an absolute path."_qs},
        {u"{ command: \"true\", arguments: \"-l\" }"_qs, u"rejected: runQuery() takes its arguments as an array of strings."_qs},
        {u"{ command: \"true\", arguments: new Array(256).fill(\"a\") }"_qs,
         u"{\"status\":0,\"stdout\":\"\",\"stderr\":\"\",\"timedOut\":false,\"truncated\":false}"_qs},
        {u"{ command: \"true\", arguments: new Array(257).fill(\"a\") }"_qs, u"rejected: runQuery() takes at most 256 arguments."_qs},
        {u"{ command: \"true\", arguments: [\"a\", 2] }"_qs, u"rejected: runQuery() was given something that is not a string at argument 1."_qs},
        {u"{ command: \"true\", arguments: [\"a\\u0000\"] }"_qs, u"rejected: runQuery() was given an argument with a null in it."_qs},
        {u"{ command: \"true\", folder: \"sub/file\" }"_qs,
         u"rejected: There is no folder at "_qs + pathFor(u"project/sub/file"_qs) + u"."_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(queried(*runtime, c.spec), c.logged) << c.spec.toStdString();
}

TEST_F(PluginHostBridgeCommandsTest, onlyAPositiveFiniteTimeoutShortensTheDefault)
{
    auto runtime = commandsPlugin({.declared = true, .allowed = true});
    // The command needs one second, so 0 and -1 must not stop it at once. The 500 shows that the
    // unit is seconds: as milliseconds it would end the command halfway, before "done" was
    // printed.
    const QString ended = u"{\"status\":0,\"stdout\":\"done\\n\",\"stderr\":\"\",\"timedOut\":false,\"truncated\":false}"_qs;
    const QString stopped = u"{\"status\":-1,\"stdout\":\"\",\"stderr\":\"\",\"timedOut\":true,\"truncated\":false}"_qs;
    // Each ends long before the ten seconds a query gets when the script gives no usable time.
    for (const char *timeout : {"0", "-1", "Infinity", "\"x\"", "500", "NaN"})
        EXPECT_EQ(queried(*runtime, u"{ command: \"sh\", arguments: [\"-c\", \"sleep 1; echo done\"], timeout: %1 }"_qs.arg(QLatin1String(timeout))),
                  ended)
            << timeout;
    EXPECT_EQ(queried(*runtime, u"{ command: \"sleep\", arguments: [\"100\"], timeout: 0.5 }"_qs), stopped);
}

TEST_F(PluginHostBridgeCommandsTest, fourQueriesRunTogetherAndAFifthWaits)
{
    auto runtime = commandsPlugin({.declared = true, .allowed = true});
    // While this file does not exist the four shells keep looping, so the test decides when they
    // may end.
    const QString go = pathFor(u"go"_qs);
    // arg(go) fills %1 and leaves %2 for the index added in the loop below. The shell's own $1 is
    // that index, so query 3 creates "started3" in the project folder and later prints 3.
    const QString waiting = u"halvenor.runQuery({ command: \"sh\", arguments: [\"-c\", \"touch started$1; while [ ! -e '%1' ]; do sleep 0.05; done;"
                            u" echo $1\", \"sh\", \"%2\"] })"_qs.arg(go);
    // The comma after the fourth query adds no element, since script arrays ignore one trailing
    // comma.
    QString body = u"var all = Promise.all(["_qs;
    for (int index = 1; index <= 4; ++index)
        body += waiting.arg(index) + u','; 
    body += u"]); halvenor.runQuery({ command: \"true\" }).catch(function (e) { halvenor.log(\"fifth: \" + e); });"
            u" all.then(function (r) { halvenor.log(r.map(function (x) { return x.stdout.trim(); }).join(\" \")); });"_qs;
    // The other four are still held, so the refusal of the fifth is the first thing logged. It is
    // rejected at once, not queued.
    EXPECT_EQ(act(*runtime, body), u"fifth: “Sample” already has 4 commands running."_qs);
    // No shell can end yet, so all four files appear only if the queries really run side by side.
    // Run one after another, "started2" would never be created.
    for (int index = 1; index <= 4; ++index)
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(pathFor(u"project/started%1"_qs.arg(index))); }, 30'000)) << index;
    // Releases all four shells.
    writeTestFile(go, "");
    // Promise.all keeps the order of its array, so the numbers come out sorted whichever shell
    // ends first.
    EXPECT_TRUE(waitForLog(*runtime, u"1 2 3 4"_qs));
    // Once they settled a query may start again.
    EXPECT_EQ(queried(*runtime, u"{ command: \"true\" }"_qs),
              u"{\"status\":0,\"stdout\":\"\",\"stderr\":\"\",\"timedOut\":false,\"truncated\":false}"_qs);
}

TEST_F(PluginHostBridgeCommandsTest, everyQueryOfALongRunSettlesOnce)
{
    auto runtime = commandsPlugin({.declared = true, .allowed = true});
    // Counted in the script, not by the log's length: the log keeps only its newest entries.
    evaluate(*runtime, u"var settled = 0, failed = \"\"; action = function () {"
                       u" halvenor.runQuery({ command: \"true\" }).then(function (r) { ++settled; if (r.status !== 0) failed = JSON.stringify(r); },"
                       u" function (e) { ++settled; failed = String(e); }); };"_qs);
    const auto settled = [&] { return evaluate(*runtime, u"settled"_qs).toInt(); };
    // Each started as the person's action and awaited before the next, as a plug-in's command
    // run again and again would be; well past the log's size.
    const int runs = PluginRuntime::mostLogEntries * 3 / 2;
    for (int run = 1; run <= runs; ++run) {
        ASSERT_EQ(runtime->run(u"go"_qs), std::nullopt);
        // Waits with >= so that a query settling twice ends the wait too; the exact comparison
        // after it then catches the surplus.
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled() >= run; }, 30'000)) << "query " << run << " never settled";
        ASSERT_EQ(settled(), run);
    }
    EXPECT_EQ(evaluate(*runtime, u"failed"_qs).toString(), QString());
    // The loop must also have let go of each settlement; one left behind per query would add up
    // over a long run.
    EXPECT_EQ(runtime->loop().liveSettlements(), 0);
}

TEST_F(PluginHostBridgeCommandsTest, terminalCommandsAreCheckedAndTypedAsOneLine)
{
    auto runtime = commandsPlugin({.declared = true, .allowed = true});
    // A file where a folder is expected, for the row that names it.
    writeTestFile(pathFor(u"project/file"_qs), "x");
    const QString project = pathFor(u"project"_qs);
    // Rows that are refused leave `line`, `folder` and `name` empty. Commands are joined with ";
    // ", but one ending in "&" gets only a space, giving "a & b", because "&;" is a syntax error
    // in a shell. Blanks and tabs at the ends are trimmed, while a tab inside is a control
    // character and refused. Only a bare "~" means the home folder here: "~nosuchuser" is looked
    // up as a name inside the project. A missing name falls back to the plug-in's.
    const struct {
        QString spec;
        QString logged;
        QString line;
        QString folder;
        QString name;
    } cases[] = {
        {u"{ commands: \" ls -l \\t\" }"_qs, u"typed"_qs, u"ls -l"_qs, project, u"Sample"_qs},
        {u"{ commands: [\"make\", \"make test\"], folder: \"sub/..\", name: \"Build\" }"_qs, u"typed"_qs, u"make; make test"_qs, project,
         u"Build"_qs},
        {u"{ commands: [\"a &\", \"b\"], folder: \"~\" }"_qs, u"typed"_qs, u"a & b"_qs, home(), u"Sample"_qs},
        {u"{ commands: \"x\".repeat(4096) }"_qs, u"typed"_qs, QString(4096, u'x'), project, u"Sample"_qs},
        {u"[]"_qs, u"runInTerminal() needs its commands, as a string or an array of them."_qs},
        {u"\"ls\""_qs, u"runInTerminal() needs an object with commands."_qs},
        {u"{ commands: 5 }"_qs, u"runInTerminal() needs its commands, as a string or an array of them."_qs},
        {u"{ commands: [\"a\", \"b\", 3] }"_qs, u"runInTerminal() was given something that is not a command at index 2."_qs},
        {u"{ commands: [\"a\", \"  \"] }"_qs, u"runInTerminal() was given an empty command."_qs},
        {u"{ commands: new Array(21).fill(\"a\") }"_qs, u"runInTerminal() takes at most 20 commands at a time."_qs},
        {u"{ commands: \"x\".repeat(4097) }"_qs, u"A command is longer than 4096 characters."_qs},
        {u"{ commands: \"a\\nb\" }"_qs, u"A command contains a control character. Each command is one line; pass an array for several."_qs},
        {u"{ commands: \"a\\tb\" }"_qs, u"A command contains a control character. Each command is one line; pass an array for several."_qs},
        {u"{ commands: \"a\\u007fb\" }"_qs, u"A command contains a control character. Each command is one line; pass an array for several."_qs},
        {u"{ commands: \"ls\", folder: \"file\" }"_qs, u"There is no folder at "_qs + project + u"/file."_qs},
        {u"{ commands: \"ls\", folder: \"~nosuchuser\" }"_qs, u"There is no folder at "_qs + project + u"/~nosuchuser."_qs},
    };
    for (const auto &c : cases) {
        requests.clear();
        EXPECT_EQ(typed(*runtime, c.spec), c.logged) << c.spec.toStdString();
        // An empty line marks a row that must be refused, and then nothing may have reached the
        // handler.
        if (c.line.isEmpty()) {
            EXPECT_TRUE(requests.isEmpty()) << c.spec.toStdString();
            continue;
        }
        // Stops the test here on a mismatch, because the lines below read requests[0].
        ASSERT_EQ(requests.size(), 1) << c.spec.toStdString();
        EXPECT_EQ(requests[0].typedLine(), c.line);
        EXPECT_EQ(requests[0].directory, QUrl::fromLocalFile(c.folder)) << c.spec.toStdString();
        EXPECT_EQ(requests[0].name, c.name);
        EXPECT_EQ(requests[0].pluginName, u"Sample"_qs);
    }
    // The handler's own reason must reach the script unchanged, as the message of the exception it
    // throws.
    terminalFailure = u"This window has gone."_qs;
    EXPECT_EQ(typed(*runtime, u"{ commands: \"ls\" }"_qs), u"This window has gone."_qs);
}
