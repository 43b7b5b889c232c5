/*
 * Drives a ClaudeConversation with a fake agent process, for the tests derived from it. The script
 * and log folder reach the process through environment variables, so a script is set before the
 * agent starts. A test then starts the agent, asks, and reads back what the fake logged or what
 * the conversation shows. The waits run the event loop until a condition holds or the deadline
 * passes, and return false in the latter case.
 */
#pragma once

#include "Core/Agent/AgentTranscriptStore.h"
#include "Core/Agent/ClaudeConversation.h"
#include "Platform/Json.h"
#include "Platform/UserDefaults.h"

#include "support/EventWaits.h"
#include "support/FakeClaude.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

// A window's conversation with the fake agent as its program, in a folder of the test's, its
// transcript in a store of the test's.
class ConversationFixture : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        fake = std::make_unique<FakeClaude>(pathFor(QStringLiteral("agent")));
        // The conversation starts the program, not the fixture, so the log folder has to travel in
        // the environment of the test process.
        qputenv("FAKE_CLAUDE_LOG", QFile::encodeName(fake->logFolder()));
        QDir().mkpath(folder());
        store = std::make_unique<AgentTranscriptStore>(pathFor(QStringLiteral("Conversations")));
        remake();
    }
    void TearDown() override
    {
        // A running agent is stopped and waited for while its conversation still exists. The
        // result is dropped so that a timeout does not keep the rest of the cleanup from running.
        if (conversation->session().isRunning()) {
            conversation->stop();
            static_cast<void>(awaitState(ClaudeConversation::State::stopped()));
        }
        conversation.reset();
        // These variables belong to the whole test process and would otherwise carry over into the
        // next test.
        qunsetenv("FAKE_CLAUDE_LOG");
        qunsetenv("FAKE_CLAUDE_SCRIPT");
        qunsetenv("FAKE_CLAUDE_SETTLE");
        IsolatedTest::TearDown();
    }

    QString folder() const { return pathFor(QStringLiteral("work")); }
    // A new conversation of the same window, as a later run of the program makes it.
    void remake()
    {
        // The old conversation goes first and its writes are finished, so the new one finds the
        // store at rest.
        conversation.reset();
        store->waitForWrites();
        // The context is given as a function that reads the member when called, so the values set
        // just below, or changed later by a test, count from the next call on.
        conversation = std::make_unique<ClaudeConversation>(WindowScope::main(), *store, UserDefaults::standard(),
                                                            [this] { return context; });
        context.directory = folder();
        context.executable = fake->program();
    }
    void useScript(const QList<QPair<QString, QJsonArray>> &turns)
    {
        // One JSON object a line, a line for each turn.
        QByteArray lines;
        for (const auto &[user, steps] : turns)
            lines += Json::writeCompact(QJsonObject{{"user", user}, {"steps", steps}}) + '\n';
        writeTestFile(pathFor(QStringLiteral("script.jsonl")), lines);
        qputenv("FAKE_CLAUDE_SCRIPT", QFile::encodeName(pathFor(QStringLiteral("script.jsonl"))));
    }

    bool awaitState(const ClaudeConversation::State &state)
    {
        return QTest::qWaitFor([&] { return conversation->state() == state; }, EventWaits::deadlineMs);
    }
    bool startRunning()
    {
        conversation->start();
        return awaitState(ClaudeConversation::State::running());
    }
    // Types `text` and waits for the turn's end.
    bool ask(const QString &text)
    {
        conversation->setDraft(text);
        conversation->send();
        // Busy is checked straight after sending: a message that was not taken would otherwise
        // pass for a turn already ended.
        return conversation->isBusy() && awaitIdle();
    }
    bool awaitIdle()
    {
        return QTest::qWaitFor([&] { return !conversation->isBusy(); }, EventWaits::deadlineMs);
    }
    // Every line the fake read on its standard input, as its "user" message text.
    QStringList sentTexts() const
    {
        QStringList texts;
        // The piece after the last newline is empty, parses to an empty object and adds nothing.
        // Content may be a plain string or a list of blocks, of which the first one's text is
        // taken.
        for (const QByteArray &line : fake->logged(QStringLiteral("stdin.jsonl")).split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            const QJsonValue content = object.value(u"message").toObject().value(u"content");
            if (content.isString())
                texts << content.toString();
            else if (content.isArray())
                texts << content.toArray().first().toObject().value(u"text").toString();
        }
        return texts;
    }
    QStringList arguments() const
    {
        QStringList list;
        for (const QJsonValue &value : QJsonDocument::fromJson(fake->logged(QStringLiteral("argv.json"))).array())
            list << value.toString();
        return list;
    }
    QStringList noticeTexts() const
    {
        QStringList texts;
        for (const AgentMessage &message : conversation->messages())
            if (message.role == AgentMessage::Role::notice)
                texts << message.plainText();
        return texts;
    }

    std::unique_ptr<FakeClaude> fake;
    std::unique_ptr<AgentTranscriptStore> store;
    ClaudeConversation::Context context;
    // Declared after the store it was given, so it is also destroyed before it.
    std::unique_ptr<ClaudeConversation> conversation;
};
