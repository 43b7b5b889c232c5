/*
 * Installs the editor's hook script, bridge script and settings into a throwaway home folder,
 * checks what was written, then runs the scripts themselves with bash. An install goes through the
 * scripts first, then the settings file, then the configuration file, and stops at the first one
 * it must not touch. Most tests prepare these files, call install() or failureOfInstall(), and
 * compare the files byte for byte or as JSON. The rule behind many of them is that the user's own
 * content survives, and that a file which cannot be rewritten without loss is left as it is.
 */
#include "Core/Agent/ClaudeCodeIntegration.h"
#include "Core/EditorTools/EditorContextTools.h"

#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Gives 0 for a path that cannot be examined, which equals none of the modes compared here. The
// mask removes the file type, so the rest can be written as the usual octal number.
mode_t permissionsOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// Text that does not parse gives an empty object and no failure of its own; the caller's
// comparison of keys or values then fails instead.
QJsonObject objectIn(const QString &path)
{
    return QJsonDocument::fromJson(readTestFile(path)).object();
}

// What a bash script prints given `input` and the environment `variables`.
QByteArray runScript(const QString &script, const QByteArray &input, const QHash<QString, QString> &variables = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tests may themselves be started from a terminal of the editor, where both variables are
    // set. Left in, they would change what the scripts print.
    environment.remove(QStringLiteral("HALVENOR_FILE"));
    environment.remove(QStringLiteral("HALVENOR_MCP_SOCKET"));
    // Added after the removal, so a test can still set the same two variables itself.
    for (auto variable = variables.cbegin(); variable != variables.cend(); ++variable)
        environment.insert(variable.key(), variable.value());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/bin/bash"), {script});
    process.write(input);
    // Closes the script's input once the bytes are written. A script that reads to the end of its
    // input would otherwise wait until the time limit.
    process.closeWriteChannel();
    // The limit of 30 s turns a script that hangs into a failure instead of a stuck test run.
    EXPECT_TRUE(process.waitForFinished(30'000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // What the script wrote to its error output is shown when it ends with another code than 0.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

class ClaudeCodeIntegrationTest : public IsolatedTest {
protected:
    QString folder() const { return home() + QStringLiteral("/.claude"); }
    QString settings() const { return folder() + QStringLiteral("/settings.json"); }
    // This file lies beside the agent's folder, not in it, so removing the folder leaves it in
    // place.
    QString configuration() const { return home() + QStringLiteral("/.claude.json"); }
    QString script() const { return folder() + QStringLiteral("/hooks/Halvenor-context.sh"); }
    QString bridge() const { return folder() + QStringLiteral("/hooks/Halvenor-mcp.sh"); }

    // For installs that must succeed. The failure is recorded here with its message, and the
    // caller goes on with a default Outcome, since a function that returns a value cannot use
    // ASSERT.
    ClaudeCodeIntegration::Outcome install() const
    {
        const auto outcome = ClaudeCodeIntegration::install(folder());
        EXPECT_TRUE(outcome) << (outcome ? std::string() : outcome.error().message().toStdString());
        return outcome.value_or(ClaudeCodeIntegration::Outcome{});
    }

    // The counterpart for installs that must fail: returns the message meant for the user, or an
    // empty text if the install went through after all.
    QString failureOfInstall() const
    {
        const auto outcome = ClaudeCodeIntegration::install(folder());
        EXPECT_FALSE(outcome);
        return outcome ? QString() : outcome.error().message();
    }

    // A member that is no string becomes an empty text instead of being dropped, so the length of
    // the list still tells.
    static QStringList texts(const QJsonValue &list)
    {
        QStringList all;
        for (const QJsonValue &value : list.toArray())
            all << value.toString();
        return all;
    }
};

TEST_F(ClaudeCodeIntegrationTest, InstallsIntoAnEmptyHomeThenFindsItInstalled)
{
    EXPECT_FALSE(ClaudeCodeIntegration::isInstalled(folder()));
    const ClaudeCodeIntegration::Outcome first = install();
    // The outcome names the hook script, not the folder or the bridge.
    EXPECT_EQ(first, (ClaudeCodeIntegration::Outcome{ClaudeCodeIntegration::Outcome::Kind::installed, script()}));
    EXPECT_EQ(ClaudeCodeIntegration::configurationPath(folder()), configuration());

    EXPECT_EQ(permissionsOf(script()), 0755u);
    EXPECT_EQ(permissionsOf(bridge()), 0755u);
    EXPECT_EQ(QString::fromUtf8(readTestFile(script())), ClaudeCodeIntegration::scriptContents());
    EXPECT_EQ(QString::fromUtf8(readTestFile(bridge())), ClaudeCodeIntegration::bridgeScriptContents());

    const QJsonObject written = objectIn(settings());
    // keys() comes back sorted, so this fixes which members exist, not their order in the file.
    EXPECT_EQ(written.keys(), QStringList({QStringLiteral("hooks"), QStringLiteral("permissions")}));
    const QJsonArray sessionStart = written[QStringLiteral("hooks")][QStringLiteral("SessionStart")].toArray();
    ASSERT_EQ(sessionStart.size(), 1);
    const QJsonObject hook{{QStringLiteral("type"), QStringLiteral("command")}, {QStringLiteral("command"), script()}};
    // The entry has no matcher, just the list of commands. The comparison is of whole objects, so
    // an added member would fail it.
    EXPECT_EQ(sessionStart.first().toObject(), (QJsonObject{{QStringLiteral("hooks"), QJsonArray{hook}}}));
    EXPECT_EQ(texts(written[QStringLiteral("permissions")][QStringLiteral("allow")]),
              EditorContextTools::permissionRules());
    // Guards the comparison above, which two empty lists would pass as well.
    EXPECT_FALSE(EditorContextTools::permissionRules().isEmpty());

    const QJsonObject servers = objectIn(configuration())[QStringLiteral("mcpServers")].toObject();
    // A configuration file that did not exist before gets the server list and nothing else.
    EXPECT_EQ(objectIn(configuration()).keys(), QStringList({QStringLiteral("mcpServers")}));
    EXPECT_EQ(servers[QStringLiteral("halvenor")].toObject(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("stdio")},
                           {QStringLiteral("command"), bridge()},
                           {QStringLiteral("args"), QJsonArray()}}));

    EXPECT_TRUE(ClaudeCodeIntegration::isInstalled(folder()));
    EXPECT_TRUE(ClaudeCodeIntegration::installedScriptIsCurrent(folder()));
    EXPECT_TRUE(ClaudeCodeIntegration::installedBridgeScriptIsCurrent(folder()));

    // Again: nothing to add, both files byte for byte as they were; the scripts are rewritten.
    const QByteArray settingsBefore = readTestFile(settings());
    const QByteArray configurationBefore = readTestFile(configuration());
    // Spoils the bridge alone. The install repairs it but still reports alreadyInstalled, so that
    // outcome speaks of the entries in the two JSON files, not of the scripts.
    writeTestFile(bridge(), "#!/bin/bash\n# edited\n");
    EXPECT_FALSE(ClaudeCodeIntegration::installedBridgeScriptIsCurrent(folder()));
    EXPECT_EQ(install().kind, ClaudeCodeIntegration::Outcome::Kind::alreadyInstalled);
    EXPECT_EQ(readTestFile(settings()), settingsBefore);
    EXPECT_EQ(readTestFile(configuration()), configurationBefore);
    EXPECT_TRUE(ClaudeCodeIntegration::installedBridgeScriptIsCurrent(folder()));
}

// The user's files keep everything of theirs: other keys in their order, numbers digit for digit,
// their own hooks and rules, and the file's permissions.
TEST_F(ClaudeCodeIntegrationTest, AddsOnlyWhatIsMissingAndKeepsTheRestOfTheUsersFiles)
{
    const QStringList rules = EditorContextTools::permissionRules();
    // One rule is planted in the user's list, and at least two are left over to show the order in
    // which missing ones are added.
    ASSERT_GE(rules.size(), 3);
    // The rule at index 1 is already allowed, and the session hooks hold an entry with a matcher
    // and a bare 7. Neither is of the form the install writes, and both have to stay.
    writeTestFile(settings(), QByteArray(R"({"zeta": 1, "permissions": {"deny": ["Bash"], "allow": ["Read", ")") +
                                  rules.at(1).toUtf8() +
                                  R"("]}, "hooks": {"SessionStart": [{"matcher": "startup", "hooks": []}, 7]},
                                     "model": "x"})");
    // Both numbers hold more digits than a double can: read and written as doubles they would come
    // out changed. The server entry has the right name but another command.
    writeTestFile(configuration(), R"({"numStartups": 12345678901234567890, "ratio": 0.1000000000000000055511,
        "mcpServers": {"other": {"command": "/bin/other"}, "halvenor": {"command": "/elsewhere/bridge"}},
        "projects": {"/home/u/p": {"allowedTools": []}}})");
    // Set by hand to 0600, so that a rewrite which creates a new file with default permissions is
    // caught at the end.
    ASSERT_TRUE(QFile::setPermissions(configuration(), QFile::ReadOwner | QFile::WriteOwner));

    EXPECT_EQ(install().kind, ClaudeCodeIntegration::Outcome::Kind::installed);

    // Order and digits are checked in the raw text, because QJsonObject sorts its keys and would
    // hide a change of order.
    const QByteArray settingsText = readTestFile(settings());
    // Members stay where they were; what is new comes after them.
    EXPECT_LT(settingsText.indexOf("\"zeta\""), settingsText.indexOf("\"permissions\""));
    EXPECT_LT(settingsText.indexOf("\"permissions\""), settingsText.indexOf("\"hooks\""));
    EXPECT_LT(settingsText.indexOf("\"hooks\""), settingsText.indexOf("\"model\""));
    const QJsonObject written = QJsonDocument::fromJson(settingsText).object();
    // The user's list comes first, unchanged, then the missing rules in their own order. With
    // three rules r0, r1, r2 that makes Read, r1, r0, r2, and r1 is not listed twice.
    QStringList expectedRules{QStringLiteral("Read"), rules.at(1)};
    for (const QString &rule : rules)
        if (rule != rules.at(1))
            expectedRules << rule;
    EXPECT_EQ(texts(written[QStringLiteral("permissions")][QStringLiteral("allow")]), expectedRules);
    EXPECT_EQ(texts(written[QStringLiteral("permissions")][QStringLiteral("deny")]), QStringList{QStringLiteral("Bash")});
    const QJsonArray sessionStart = written[QStringLiteral("hooks")][QStringLiteral("SessionStart")].toArray();
    // The user's two entries keep their places and the new one is added as the third.
    ASSERT_EQ(sessionStart.size(), 3);
    EXPECT_EQ(sessionStart.at(0)[QStringLiteral("matcher")].toString(), QStringLiteral("startup"));
    EXPECT_EQ(sessionStart.at(1).toInt(), 7);
    EXPECT_EQ(written[QStringLiteral("model")].toString(), QStringLiteral("x"));

    // Looks for the digits in the bytes, as parsing them here would lose what is being checked.
    const QByteArray configurationText = readTestFile(configuration());
    EXPECT_TRUE(configurationText.contains("12345678901234567890")) << configurationText.toStdString();
    EXPECT_TRUE(configurationText.contains("0.1000000000000000055511"));
    const QJsonObject servers = QJsonDocument::fromJson(configurationText).object()[QStringLiteral("mcpServers")].toObject();
    EXPECT_EQ(servers[QStringLiteral("other")][QStringLiteral("command")].toString(), QStringLiteral("/bin/other"));
    // The entry under the editor's own name is pointed at the bridge, while the server next to it
    // keeps its command.
    EXPECT_EQ(servers[QStringLiteral("halvenor")][QStringLiteral("command")].toString(), bridge());
    EXPECT_EQ(permissionsOf(configuration()), 0600u);
    EXPECT_TRUE(ClaudeCodeIntegration::isInstalled(folder()));
}

// A hook written by hand that names the script, and a server entry that runs the bridge with
// arguments of the user's, count as there.
TEST_F(ClaudeCodeIntegrationTest, TakesTheUsersOwnEntriesForTheHookAndTheServer)
{
    // All rules are allowed beforehand, so the hook and the server are the two things this test
    // leaves open.
    QJsonArray allow;
    for (const QString &rule : EditorContextTools::permissionRules())
        allow.append(rule);
    // Another folder and an extra argument: the script's file name inside the command is enough to
    // count as the hook.
    const QJsonObject ownHook{{QStringLiteral("type"), QStringLiteral("command")},
                              {QStringLiteral("command"), QStringLiteral("/opt/x/Halvenor-context.sh --quiet")}};
    const QJsonObject settingsObject{
        {QStringLiteral("hooks"),
         QJsonObject{{QStringLiteral("SessionStart"), QJsonArray{QJsonObject{{QStringLiteral("hooks"), QJsonArray{ownHook}}}}}}},
        {QStringLiteral("permissions"), QJsonObject{{QStringLiteral("allow"), allow}}}};
    writeTestFile(settings(), QJsonDocument(settingsObject).toJson());
    // Here the command is exactly the bridge, unlike the entry in the test above that was
    // replaced. The added argument must not lead to a rewrite.
    writeTestFile(configuration(), QJsonDocument(QJsonObject{{QStringLiteral("mcpServers"),
                                                              QJsonObject{{QStringLiteral("halvenor"),
                                                                           QJsonObject{{QStringLiteral("command"), bridge()},
                                                                                       {QStringLiteral("args"),
                                                                                        QJsonArray{QStringLiteral("-v")}}}}}}})
                                       .toJson());
    const QByteArray settingsBefore = readTestFile(settings());
    const QByteArray configurationBefore = readTestFile(configuration());

    // Nothing was missing, so neither file is written again; a rewrite could change the layout of
    // the user's text even with the same content.
    EXPECT_EQ(install().kind, ClaudeCodeIntegration::Outcome::Kind::alreadyInstalled);
    EXPECT_EQ(readTestFile(settings()), settingsBefore);
    EXPECT_EQ(readTestFile(configuration()), configurationBefore);
    EXPECT_TRUE(ClaudeCodeIntegration::isInstalled(folder()));
}

TEST_F(ClaudeCodeIntegrationTest, AnEmptyOrMissingSettingsFileIsAnEmptyObject)
{
    // Neither text parses as JSON, yet there is nothing in them to lose, so they are treated as a
    // file that does not exist.
    for (const QByteArray &empty : {QByteArray(), QByteArray(" \n")}) {
        SCOPED_TRACE(empty.toStdString());
        writeTestFile(settings(), empty);
        // Lets the second pass start without a configuration file too, as the first pass has
        // created one. Removing a file that is not there does no harm.
        QFile::remove(configuration());
        EXPECT_EQ(install().kind, ClaudeCodeIntegration::Outcome::Kind::installed);
        EXPECT_TRUE(ClaudeCodeIntegration::isInstalled(folder()));
    }
}

// A file that holds no JSON object, or one whose rewrite would drop the user's comments, is never
// rewritten: the install stops there, naming it. The scripts are written by then; a settings file
// edited before a failing configuration file stays edited.
TEST_F(ClaudeCodeIntegrationTest, LeavesAFileItCannotRewriteSafelyUntouched)
{
    struct Case {
        const char *name;
        QByteArray settings;
        QString message;
    };
    // The message names the full path, so the expected text is made per test from the throwaway
    // home.
    const QString notJson = QStringLiteral("“%1” is not valid JSON, so it was left untouched.").arg(settings());
    // "[1, 2]" and "12" parse as JSON but hold no object to add members to, and get the same
    // message as broken text. The last case has a comment and a trailing comma: it can be
    // understood, but writing it anew would drop the comment, so it has a message of its own.
    const QList<Case> cases{
        {"a list", "[1, 2]\n", notJson},
        {"cut short", "{\"hooks\": {", notJson},
        {"a number", "12", notJson},
        {"not UTF-8 JSON", "\xff\xfe{}", notJson},
        {"comments", "{\n  // mine\n  \"model\": \"x\",\n}\n",
         QStringLiteral("“%1” holds comments or other additions to plain JSON that rewriting it would lose, so it was "
                        "left untouched.")
             .arg(settings())},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        writeTestFile(settings(), each.settings);
        // The steps before this failure have been done and the later ones have not: both scripts
        // are in place, and no configuration file has been created.
        EXPECT_EQ(failureOfInstall(), each.message);
        EXPECT_EQ(readTestFile(settings()), each.settings);
        EXPECT_TRUE(QFileInfo(script()).isExecutable());
        EXPECT_TRUE(QFileInfo(bridge()).isExecutable());
        EXPECT_FALSE(QFileInfo::exists(configuration()));
    }

    // A folder in the file's place cannot be read.
    QFile::remove(settings());
    // mkpath makes a folder where the settings file belongs, so reading it as a file fails.
    ASSERT_TRUE(QDir().mkpath(settings()));
    EXPECT_EQ(failureOfInstall(), notJson);
    // The part below needs the settings to be written, so the folder has to go first; a missing
    // file then counts as an empty object.
    ASSERT_TRUE(QDir(settings()).removeRecursively());

    // The settings are edited first, and stay so when the configuration file fails.
    writeTestFile(configuration(), "{\"a\": 1,}");
    // The trailing comma alone is enough to refuse, since plain JSON does not allow it.
    EXPECT_EQ(failureOfInstall(),
              QStringLiteral("“%1” holds comments or other additions to plain JSON that rewriting it would lose, so it "
                             "was left untouched.")
                  .arg(configuration()));
    // Half of the work is done and stays. The checks for the hook and the rules succeed one by
    // one, while isInstalled() also asks for the server and is false.
    EXPECT_TRUE(ClaudeCodeIntegration::isHookInstalled(folder()));
    EXPECT_TRUE(ClaudeCodeIntegration::areToolsPreApproved(folder()));
    EXPECT_EQ(readTestFile(configuration()), QByteArray("{\"a\": 1,}"));
    EXPECT_FALSE(ClaudeCodeIntegration::isInstalled(folder()));
}

// The checks read leniently: a settings file with comments that already holds everything counts.
TEST_F(ClaudeCodeIntegrationTest, ChecksReadFilesWithCommentsAndNeverFail)
{
    install();
    // The comment goes in front of a complete installation, so there is nothing left to add to
    // this file.
    QByteArray commented = "// kept by hand\n" + readTestFile(settings());
    writeTestFile(settings(), commented);
    EXPECT_TRUE(ClaudeCodeIntegration::isInstalled(folder()));
    // Refusing depends on the need to write: a file with comments fails an install only when
    // something is missing from it.
    EXPECT_EQ(install().kind, ClaudeCodeIntegration::Outcome::Kind::alreadyInstalled);
    EXPECT_EQ(readTestFile(settings()), commented);

    writeTestFile(settings(), "not json");
    EXPECT_FALSE(ClaudeCodeIntegration::isHookInstalled(folder()));
    EXPECT_FALSE(ClaudeCodeIntegration::areToolsPreApproved(folder()));
    // Each check reads the file it is about, so broken settings do not affect the server's entry
    // in the other file.
    EXPECT_TRUE(ClaudeCodeIntegration::isMCPServerRegistered(folder()));
    EXPECT_FALSE(ClaudeCodeIntegration::isInstalled(folder()));

    // The broken file would make the next install fail; without it the settings are created
    // afresh.
    QFile::remove(settings());
    install();
    // A bridge that cannot be run, or a hook script gone, is no integration.
    ASSERT_TRUE(QFile::setPermissions(bridge(), QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_FALSE(ClaudeCodeIntegration::isInstalled(folder()));
    // Makes the bridge executable again, so the check below fails for the missing hook script and
    // nothing else.
    install();
    QFile::remove(script());
    // The entry is still in the settings, but a hook that names a script which is gone would not
    // run, and so does not count.
    EXPECT_FALSE(ClaudeCodeIntegration::isHookInstalled(folder()));
    EXPECT_FALSE(ClaudeCodeIntegration::installedScriptIsCurrent(folder()));
}

// Nothing is written through a symbolic link that leads out of the home folder; one that stays
// inside it (a dotfiles folder) is written through, and stays a link.
TEST_F(ClaudeCodeIntegrationTest, WritesThroughLinksOnlyWithinTheHomeFolder)
{
    // Lies in the test's own root but outside its home, so it counts as outside without touching
    // real files.
    const QString outside = root() + QStringLiteral("/outside/claude.json");
    writeTestFile(outside, "{}");
    ASSERT_TRUE(QFile::link(outside, configuration()));
    // The message gives both the link and the resolved target, so the user can see where it leads.
    EXPECT_EQ(failureOfInstall(),
              QStringLiteral("“%1” leads to “%2”, outside your home folder, so it was left untouched.")
                  .arg(configuration(), QFileInfo(outside).canonicalFilePath()));
    EXPECT_EQ(readTestFile(outside), QByteArray("{}"));

    QFile::remove(configuration());
    // A link whose target does not exist must not be taken for a missing file: writing through it
    // would create the target outside the home. It is refused as unreadable instead.
    ASSERT_TRUE(QFile::link(root() + QStringLiteral("/outside/missing.json"), configuration()));
    EXPECT_EQ(failureOfInstall(),
              QStringLiteral("“%1” is not valid JSON, so it was left untouched.").arg(configuration()));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/outside/missing.json")));

    QFile::remove(configuration());
    const QString dotfiles = home() + QStringLiteral("/dotfiles/claude.json");
    // The member of the user's shows further down that the target was edited, not replaced.
    writeTestFile(dotfiles, "{\"mine\": true}");
    ASSERT_TRUE(QFile::link(dotfiles, configuration()));
    EXPECT_EQ(install().kind, ClaudeCodeIntegration::Outcome::Kind::installed);
    // Replacing the file by renaming a new one over it would turn the link into a plain file and
    // cut it off from the dotfiles folder.
    EXPECT_TRUE(QFileInfo(configuration()).isSymLink());
    EXPECT_TRUE(objectIn(dotfiles)[QStringLiteral("mine")].toBool());
    EXPECT_TRUE(ClaudeCodeIntegration::isMCPServerRegistered(folder()));

    // The agent's whole folder elsewhere: not even the scripts are written.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    // This time the agent's folder itself is the link, so the scripts, the first things written,
    // would already land outside.
    const QString elsewhere = root() + QStringLiteral("/outside/claude-folder");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, folder()));
    // The path in the message is the hooks folder, which does not exist in the target yet; it is
    // worked out from the link above it.
    EXPECT_EQ(failureOfInstall(),
              QStringLiteral("“%1” leads to “%2”, outside your home folder, so it was left untouched.")
                  .arg(folder() + QStringLiteral("/hooks"), QFileInfo(elsewhere).canonicalFilePath() +
                                                                QStringLiteral("/hooks")));
    // Hidden entries are counted as well, so a leftover temporary file or an empty hooks folder
    // would fail this.
    EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(ClaudeCodeIntegrationTest, TheHookHandsOverTheFileAsValidJson)
{
    install();
    // Run outside the editor, with the variable unset, the hook prints nothing and still ends with
    // 0, so it adds nothing to sessions started elsewhere. A variable that is set but empty is
    // treated the same.
    EXPECT_EQ(runScript(script(), {}), QByteArray());
    EXPECT_EQ(runScript(script(), {}, {{QStringLiteral("HALVENOR_FILE"), QString()}}), QByteArray());
    // The paths hold what JSON must escape: quotes, backslashes, a line break and a tab. The "%s"
    // shows that the path is not used as a format by the script, and the "ü" that bytes outside
    // ASCII come through.
    for (const QString &path : {QStringLiteral("/home/u/notes.md"), QStringLiteral("/tmp/a \"quoted\" name.txt"),
                                QStringLiteral("C:\\odd\\path"), QStringLiteral("/tmp/line\nbreak\tand %s ü.txt")}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray output = runScript(script(), {}, {{QStringLiteral("HALVENOR_FILE"), path}});
        EXPECT_FALSE(output.endsWith('\n'));
        QJsonParseError error;
        const QJsonObject answer = QJsonDocument::fromJson(output, &error).object();
        // The text has to be strictly valid JSON, as a path put in without escaping would break
        // it. The output is shown on failure because the object would just be empty.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << output.toStdString();
        EXPECT_EQ(answer.keys(), QStringList{QStringLiteral("hookSpecificOutput")});
        const QJsonObject inner = answer[QStringLiteral("hookSpecificOutput")].toObject();
        EXPECT_EQ(inner[QStringLiteral("hookEventName")].toString(), QStringLiteral("SessionStart"));
        // Comparing with the path as given shows that escaping and parsing bring back the same
        // characters.
        EXPECT_EQ(inner[QStringLiteral("additionalContext")].toString(),
                  QStringLiteral("Halvenor: the file open in the editor above this terminal is %1. When the user says "
                                 "this file, or the current file, that is the one they mean.")
                      .arg(path));
    }
}

TEST_F(ClaudeCodeIntegrationTest, TheBridgeAnswersForItselfOutsideAHalvenorTerminal)
{
    install();
    // Six requests and five answers: the notification has no id and must get none. The ids are a
    // number, a text and a number after a space, and each must return in its own type. The last
    // line has no newline at its end, which a plain read loop in bash would skip, yet it is
    // answered.
    const QByteArray requests = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
                                "\n"
                                R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                                "\n"
                                R"({"jsonrpc":"2.0","id":"two","method":"tools/list"})"
                                "\n"
                                R"({"jsonrpc":"2.0","id": 3,"method":"ping"})"
                                "\n"
                                R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"get_open_tabs"}})"
                                "\n"
                                R"({"jsonrpc":"2.0","id":5,"method":"ping"})";
    // With no editor to ask, the bridge offers an empty list of tools, answers pings, and refuses
    // a call with an error that explains why. That way the session starts normally instead of
    // reporting a broken server.
    const QByteArray expected =
        R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{"listChanged":false}},"serverInfo":{"name":"halvenor","version":"0"}}})"
        "\n"
        R"({"jsonrpc":"2.0","id":"two","result":{"tools":[]}})"
        "\n"
        R"({"jsonrpc":"2.0","id":3,"result":{}})"
        "\n"
        R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"This Claude Code session is not running in a Halvenor terminal."}})"
        "\n"
        R"({"jsonrpc":"2.0","id":5,"result":{}})"
        "\n";
    // runScript has removed the socket variable, so this is the case of a plain terminal.
    EXPECT_EQ(runScript(bridge(), requests), expected);
    // A socket path that names no socket is no terminal of the program's either.
    EXPECT_EQ(runScript(bridge(), requests, {{QStringLiteral("HALVENOR_MCP_SOCKET"), root() + QStringLiteral("/none")}}),
              expected);
}

// A home folder whose path holds a space still runs the hook: the agent hands the command to a
// shell, so it is quoted there; the server's command is started without one and is not.
TEST_F(ClaudeCodeIntegrationTest, QuotesTheHookCommandForTheShell)
{
    // The path holds an apostrophe besides the space, so putting quotes around it is not enough.
    const QString spaced = home() + QStringLiteral("/John's files/.claude");
    const auto outcome = ClaudeCodeIntegration::install(spaced);
    ASSERT_TRUE(outcome) << outcome.error().message().toStdString();
    const QJsonObject written = objectIn(ClaudeCodeIntegration::settingsPath(spaced));
    // Follows the first session hook to its command; a missing step gives an undefined value and
    // in the end an empty text.
    const QString command = written[QStringLiteral("hooks")][QStringLiteral("SessionStart")][0][QStringLiteral("hooks")][0]
                                [QStringLiteral("command")]
                                    .toString();
    // Inside single quotes the shell knows no escape, so the apostrophe closes the quotes, is
    // written with a backslash and opens them again: John's becomes John'\''s.
    EXPECT_EQ(command, QStringLiteral("'") + home() + QStringLiteral("/John'\\''s files/.claude/hooks/Halvenor-context.sh'"));
    // The check has to recognise the script in its quoted form as well, or each install here would
    // add another hook.
    EXPECT_TRUE(ClaudeCodeIntegration::isHookInstalled(spaced));
    EXPECT_EQ(objectIn(ClaudeCodeIntegration::configurationPath(spaced))[QStringLiteral("mcpServers")]
                  [QStringLiteral("halvenor")][QStringLiteral("command")]
                      .toString(),
              ClaudeCodeIntegration::bridgeScriptPath(spaced));

    // The command itself goes through a shell here, the way the agent runs it, and not through
    // runScript, which hands bash the script's path directly and would not notice wrong quoting.
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HALVENOR_FILE"), QStringLiteral("/f"));
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(shell.waitForFinished(30'000));
    EXPECT_EQ(shell.exitCode(), 0);
    // The sentence ends in the path from the variable, which shows that the shell found and ran
    // the script.
    EXPECT_TRUE(shell.readAllStandardOutput().contains("editor above this terminal is /f."));
}

// At start-up only the earlier spelling of the file variable is mended without asking.
TEST_F(ClaudeCodeIntegrationTest, MigratesOnlyTheEarlierVariableName)
{
    // There is no script yet, and migrating must not create one; it reports nothing. The same goes
    // for a script that is already current.
    EXPECT_EQ(ClaudeCodeIntegration::migrateScript(folder()), std::nullopt);
    install();
    EXPECT_EQ(ClaudeCodeIntegration::migrateScript(folder()), std::nullopt);

    QString older = ClaudeCodeIntegration::scriptContents();
    // Makes the earlier form from the present one, so the two differ in the variable's spelling
    // and nowhere else.
    older.replace(QStringLiteral("HALVENOR_FILE"), QStringLiteral("Halvenor_FILE"));
    writeTestFile(script(), older.toUtf8());
    EXPECT_FALSE(ClaudeCodeIntegration::installedScriptIsCurrent(folder()));
    // The path comes back only when the script was rewritten, which tells the caller that
    // something changed.
    EXPECT_EQ(ClaudeCodeIntegration::migrateScript(folder()), std::optional<QString>(script()));
    EXPECT_TRUE(ClaudeCodeIntegration::installedScriptIsCurrent(folder()));
    EXPECT_EQ(permissionsOf(script()), 0755u);

    // The old spelling is still in there, but one added line makes the text differ from the
    // earlier script. It then counts as the user's own and is kept, old variable and all.
    const QByteArray edited = (older + QStringLiteral("# mine\n")).toUtf8();
    writeTestFile(script(), edited);
    EXPECT_EQ(ClaudeCodeIntegration::migrateScript(folder()), std::nullopt);
    EXPECT_EQ(readTestFile(script()), edited);
}

} // namespace
