/*
 * Runs the built program on a test display with a fake `claude` and judges it by what the
 * processes leave behind: the fake's logs of its environment, arguments and input, the saved
 * conversation and the window titles. The one test goes through a first start, a second launch
 * that passes on a file, a quit, and a restart that resumes the session. The processes work at
 * their own pace, so the test polls for each result before checking it.
 */
#include "EndToEndFixture.h"

#include "Core/Agent/AgentStream.h"
#include "Platform/Json.h"
#include "support/FakeClaude.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace AgentEndToEndTests {

// The window's own agent, started with the window as its stored switch says, found as
// `claude` on the search path of the user's login shell, and told of a file opened from a
// second launch.
class AgentEndToEndTest : public EndToEndFixture {
protected:
    void SetUp() override
    {
        EndToEndFixture::SetUp();
        // A skip in the base SetUp() returns only from that function, so it has to be checked
        // before anything is built on the fixture.
        if (IsSkipped())
            return;
        fake = std::make_unique<FakeClaude>(pathFor(QStringLiteral("agent")));
        // Bash reads this file as a login shell. The fake's folder goes in front of the old PATH,
        // so it is found before a `claude` installed on the machine.
        writeTestFile(home() + QStringLiteral("/.bash_profile"),
                      "export PATH='" + QFile::encodeName(fake->bin()) + "':\"$PATH\"\n");
        // The program's settings of its own: the test's defaults never read them.
        writeTestFile(programConfig() + QStringLiteral("/halvenor/com.halvenor.editor.json"),
                      R"({"agentAutostart":true,"agentTriggerOnOpen":true})");
    }
    void start(QProcess &process, const QStringList &arguments)
    {
        QProcessEnvironment environment = display.environment();
        // Fixed to bash, whatever shell the tester uses, because the search path is set in
        // `.bash_profile`.
        environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), programConfig());
        // A marker the program must not pass on: the test checks that the agent's environment
        // lacks it.
        environment.insert(QStringLiteral("HALVENOR_FILE"), QStringLiteral("/x"));
        environment.insert(QStringLiteral("FAKE_CLAUDE_LOG"), fake->logFolder());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work());
        process.start(QString::fromLocal8Bit(HALVENOR_BINARY), arguments);
        // On failure this ends only the helper; the calling test goes on.
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    QString programConfig() const { return pathFor(QStringLiteral("program-config")); }
    // A log that is not yet valid JSON gives an empty list, not an error.
    QStringList loggedArguments() const
    {
        QStringList list;
        for (const QJsonValue &value : QJsonDocument::fromJson(fake->logged(u"argv.json"_qs)).array())
            list << value.toString();
        return list;
    }
    // Serves the failure message: when the conversation is not saved as expected, it lists which
    // JSON files did appear. The pattern also matches `.jsonl`.
    QString everyJsonFile() const
    {
        QStringList paths;
        QDirIterator found(root(), {QStringLiteral("*.json*")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (found.hasNext())
            paths << found.next();
        return paths.join(u'\n');
    }
    // Acts on `first` whatever window is named, and expects an orderly end with exit code 0.
    void quit(const QString &window)
    {
        typeInto(window, {QStringLiteral("ctrl+q")});
        ASSERT_TRUE(first.waitForFinished(30000));
        EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    }

    std::unique_ptr<FakeClaude> fake;
};

TEST_F(AgentEndToEndTest, StartsWithTheWindowTalksAboutAnOpenedFileAndResumes)
{
    start(first, {});
    std::optional<QString> window = display.waitForWindow(QStringLiteral("Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    // The environment log appears once the agent has been started, which here happens without any
    // user action.
    ASSERT_TRUE(waitUntil([&] { return !fake->logged(u"env.json"_qs).isEmpty(); })) << first.readAllStandardError().toStdString();

    const QJsonObject environment = QJsonDocument::fromJson(fake->logged(u"env.json"_qs)).object();
    const QString socket = environment.value(u"HALVENOR_MCP_SOCKET").toString();
    ASSERT_FALSE(socket.isEmpty());
    EXPECT_EQ(environment.value(u"TERM_PROGRAM").toString(), QStringLiteral("Halvenor"));
    EXPECT_FALSE(environment.contains(u"HALVENOR_FILE"));
    EXPECT_EQ(loggedArguments(), AgentStream::arguments(socket, std::nullopt, {}, AgentTrust::readOnly));

    const QString file = writeFile(QStringLiteral("abcd.txt"), "a\nb\nc\nd\n");
    start(second, {file});
    // The second launch must end by itself, while the prompt about its file turns up in the input
    // of the agent already running.
    ASSERT_TRUE(second.waitForFinished(10000));
    const QString prompt = QStringLiteral("I have just opened abcd.txt. In a short paragraph, tell me what it is and anything I "
                                          "should know before editing it.");
    ASSERT_TRUE(waitUntil([&] { return fake->logged(u"stdin.jsonl"_qs).contains(prompt.toUtf8()); }))
        << fake->logged(u"stdin.jsonl"_qs).toStdString();
    QJsonObject saved;
    // Parsed afresh on each try. A missing or half-written file gives an empty object, whose
    // amount reads as 0, so the wait goes on. 0.25 is exact in binary, so comparing with == works.
    ASSERT_TRUE(waitUntil([&] {
        saved = QJsonDocument::fromJson(contents(savedConversation())).object();
        return saved.value(u"spentUSD").toDouble() == 0.25;
    })) << savedConversation().toStdString() << everyJsonFile().toStdString() << first.readAllStandardError().toStdString();
    EXPECT_EQ(saved.value(u"version").toInt(), 1);
    EXPECT_EQ(saved.value(u"claudeSessionID").toString(), QStringLiteral("fake-session-1"));
    const QJsonArray messages = saved.value(u"messages").toArray();
    // Stops the test here if the count is off, as the checks below index into the messages.
    ASSERT_EQ(messages.size(), 2) << Json::writeCompact(saved).toStdString();
    EXPECT_EQ(messages.at(0).toObject().value(u"triggerNote").toString(), QStringLiteral("After opening abcd.txt"));
    EXPECT_EQ(messages.at(0).toObject().value(u"blocks").toArray().at(0).toObject().value(u"text").toString(), prompt);
    EXPECT_EQ(messages.at(1).toObject().value(u"role").toString(), QStringLiteral("assistant"));
    // The title now starts with the opened file's name, so the window is looked up again before
    // quitting.
    window = display.waitForWindow(QStringLiteral("^abcd\\.txt .*Halvenor$"));
    ASSERT_TRUE(window);
    quit(*window);

    // The next run carries on with the agent's session.
    QFile::remove(fake->logFolder() + QStringLiteral("/argv.json"));
    start(first, {});
    window = display.waitForWindow(QStringLiteral("Halvenor$"));
    ASSERT_TRUE(window);
    // The old argv.json was removed before this start, so what appears now comes from the new run.
    ASSERT_TRUE(waitUntil([&] { return !fake->logged(u"argv.json"_qs).isEmpty(); }));
    const QStringList again = loggedArguments();
    const qsizetype resume = again.indexOf(u"--resume"_qs);
    ASSERT_GE(resume, 0) << again.join(u' ').toStdString();
    // value() gives an empty string past the end, so a `--resume` with nothing after it fails the
    // check without reading out of range.
    EXPECT_EQ(again.value(resume + 1), QStringLiteral("fake-session-1"));
    quit(*window);
}

} // namespace AgentEndToEndTests
