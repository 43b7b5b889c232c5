/*
 * Checks how a conversation folds agent events into a message list, and how it drives an agent
 * process through starting, turns, interruption, stopping and resuming. Some tests pass hand-built
 * events straight to apply() and need no process. Others start a scripted fake through the fixture
 * and wait, up to a deadline, for a state or a logged line before they look at the result. Message
 * lists are compared as plain strings, so one expected line pins the role, the kinds, the texts
 * and their order.
 */
#include "Core/Agent/ClaudeConversation.h"

#include "ConversationFixture.h"

#include <gtest/gtest.h>

namespace ClaudeConversationTests {

using State = ClaudeConversation::State;
using Kind = AgentBlock::Kind;

AgentEvent started(const QString &apiID) { return {AgentEvent::MessageStarted{apiID}}; }
AgentEvent block(qint64 index, Kind kind = Kind::text) { return {AgentEvent::BlockStarted{index, kind, std::nullopt}}; }
AgentEvent delta(qint64 index, const QString &text) { return {AgentEvent::BlockDelta{index, text}}; }
AgentEvent settled(const QString &apiID, const QList<AgentBlock> &blocks) { return {AgentEvent::AssistantSettled{apiID, blocks}}; }
AgentEvent result(const QString &text) { return {AgentEvent::ToolResult{std::nullopt, text, false}}; }
// The cost is the running total of the whole run, not the price of one turn; nullopt is a turn
// that reports no cost.
AgentEvent finished(std::optional<double> cost)
{
    AgentTurnSummary summary;
    summary.runCostUSD = cost;
    return {AgentEvent::TurnFinished{summary}};
}
AgentBlock textBlock(const QString &text, Kind kind = Kind::text)
{
    AgentBlock block;
    block.kind = kind;
    block.text = text;
    return block;
}

// Each message as "role: kind 'text', …", so that tables can say what the list holds.
QStringList shape(const QList<AgentMessage> &messages)
{
    // A block with empty text still shows, as text '', so a filled gap can be told from a missing
    // block.
    QStringList lines;
    for (const AgentMessage &message : messages) {
        QStringList blocks;
        for (const AgentBlock &block : message.blocks)
            blocks << AgentBlock::name(block.kind) + u" '" + block.text + u'\'';
        lines << AgentMessage::name(message.role) + u": " + blocks.join(QStringLiteral(", "));
    }
    return lines;
}

class ClaudeConversationTest : public ConversationFixture {};

TEST_F(ClaudeConversationTest, FoldsEventsInAnyOrderWithoutFailing)
{
    struct Case {
        const char *name;
        QList<AgentEvent> events;
        QStringList expected;
    };
    // In the first case block 3 arrives when only block 0 exists, so 1 and 2 become empty text
    // blocks and the delta for 3 finds its place. In the second, index 1 is past the only block
    // and -1 is below it, so both are dropped. In the third, matching the older message by id
    // would overwrite 'first' and leave the newer one at 'stream'.
    const QList<Case> cases = {
        {"a block far past the only one fills the gap",
         {started("a"), block(0), delta(0, "x"), block(3, Kind::thinking), delta(3, "t")},
         {"assistant: text 'x', text '', text '', thinking 't'"}},
        {"a delta past the last block and events with no streaming message are dropped",
         {block(0), delta(0, "lost"), started("a"), block(0), delta(1, "past"), delta(-1, "neg"), delta(0, "kept")},
         {"assistant: text 'kept'"}},
        {"two messages with one id: the newer settles",
         {started("same"), settled("same", {textBlock("first")}), started("same"), block(0), delta(0, "stream"),
          settled("same", {textBlock("second")})},
         {"assistant: text 'first'", "assistant: text 'second'"}},
        {"a settled message that never streamed makes its own",
         {settled("new", {textBlock("whole")})},
         {"assistant: text 'whole'"}},
        {"a tool result goes with the assistant's message before it",
         {started("a"), block(0), delta(0, "call"), result("out")},
         {"assistant: text 'call', toolResult 'out'"}},
    };
    for (const Case &test : cases) {
        // All cases share one conversation, so without this a case would also see the messages of
        // those before it.
        conversation->clear();
        for (const AgentEvent &event : test.events)
            conversation->apply(event);
        EXPECT_EQ(shape(conversation->messages()), test.expected) << test.name;
    }

    // Right after the user's message a tool result has no reply to join.
    conversation->clear();
    ASSERT_TRUE(startRunning());
    conversation->setDraft(QStringLiteral("hello"));
    conversation->send();
    // Applied with no wait after send(), so the user's message is still the last one and the
    // result has to open an assistant message of its own.
    conversation->apply(result("early"));
    ASSERT_TRUE(awaitIdle());
    // Only the first two messages are pinned, as the reply to "hello" may add more after them.
    EXPECT_EQ(shape(conversation->messages()).mid(0, 2),
              (QStringList{"user: text 'hello'", "assistant: toolResult 'early'"}));
}

TEST_F(ClaudeConversationTest, BothWaysOfSettlingKeepEveryBlockInOrder)
{
    QList<QStringList> replies;
    for (const char *settle : {"", "block"}) {
        // Set before the process starts, because a child gets its environment at launch.
        qputenv("FAKE_CLAUDE_SETTLE", settle);
        remake();
        // A remade conversation takes up what was stored, so without the clear the second list
        // would begin with the first round's messages and the two could not be equal.
        conversation->clear();
        ASSERT_TRUE(startRunning()) << settle;
        ASSERT_TRUE(ask(QStringLiteral("echo me"))) << settle;
        replies << shape(conversation->messages());
        conversation->stop();
        ASSERT_TRUE(awaitState(State::stopped()));
    }
    // Two lines mean one user message and one assistant message holding all the reply's blocks.
    // The assert also ends the test before first() and last() could be called on an empty list.
    ASSERT_EQ(replies.first().size(), 2);
    EXPECT_EQ(replies.first().first(), QStringLiteral("user: text 'echo me'"));
    EXPECT_TRUE(replies.first().last().startsWith(u"assistant: thinking '")) << replies.first().last().toStdString();
    EXPECT_TRUE(replies.first().last().contains(u"echo me")) << replies.first().last().toStdString();
    EXPECT_EQ(replies.first(), replies.last());
}

TEST_F(ClaudeConversationTest, SavesTheTurnAndResumesItsSessionInTheSameFolder)
{
    ASSERT_TRUE(startRunning());
    ASSERT_TRUE(ask(QStringLiteral("remember this")));
    EXPECT_EQ(conversation->spentUSD(), 0.25);
    conversation->stop();
    ASSERT_TRUE(awaitState(State::stopped()));

    // Loading before pending writes are done could read an older transcript.
    store->waitForWrites();
    const AgentTranscript saved = store->load(WindowScope::main());
    EXPECT_EQ(saved.claudeSessionID, QStringLiteral("fake-session-1"));
    EXPECT_EQ(saved.spentUSD, 0.25);
    EXPECT_EQ(saved.directory, QDir::cleanPath(folder()));
    EXPECT_EQ(shape(saved.messages), shape(conversation->messages()));

    remake();
    // Nothing has been started since the remake, so this sum can only come from the store.
    EXPECT_EQ(conversation->spentUSD(), 0.25);
    ASSERT_TRUE(startRunning());
    ASSERT_TRUE(ask(QStringLiteral("again")));
    EXPECT_TRUE(arguments().join(u' ').contains(u"--resume fake-session-1"));
    EXPECT_TRUE(noticeTexts().isEmpty());
    // The new process counts its own cost from zero, and that is added to the stored sum: 0.25 +
    // 0.25.
    EXPECT_EQ(conversation->spentUSD(), 0.5);
    conversation->stop();
    ASSERT_TRUE(awaitState(State::stopped()));

    // In another folder the session stays behind; with nothing to read above, nobody is told.
    for (const bool hasMessages : {true, false}) {
        if (!hasMessages)
            conversation->clear();
        // Each round needs a folder the session has not been in. If the second stayed in
        // "elsewhere", the missing notice would prove nothing about the empty list.
        context.directory = pathFor(hasMessages ? QStringLiteral("elsewhere") : QStringLiteral("third"));
        QDir().mkpath(context.directory);
        ASSERT_TRUE(startRunning());
        ASSERT_TRUE(ask(QStringLiteral("where am I")));
        EXPECT_FALSE(arguments().contains(u"--resume"_qs)) << hasMessages;
        EXPECT_EQ(noticeTexts().contains(ClaudeConversation::folderChangedNotice), hasMessages);
        conversation->stop();
        ASSERT_TRUE(awaitState(State::stopped()));
    }
}

TEST_F(ClaudeConversationTest, AnInterruptedTurnIsToldOnce)
{
    // The reply sleeps for a minute, so the turn is still open when the interrupt comes.
    useScript({{"slow", QJsonArray{QJsonObject{{"sleepMs", 60'000}}}}});
    ASSERT_TRUE(startRunning());
    conversation->setDraft(QStringLiteral("slow"));
    conversation->send();
    // Being in the running state is not enough: the text must have reached the process's input, or
    // the interrupt could come before the turn it is meant to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return conversation->state() == State::running() && fake->logged(u"stdin.jsonl"_qs).contains("slow"); },
                                EventWaits::deadlineMs));
    conversation->interrupt();
    ASSERT_TRUE(awaitIdle());
    // The next turn's end comes after everything the agent said about the first.
    ASSERT_TRUE(ask(QStringLiteral("next")));
    // The whole list is compared, so a second notice for the same interruption would fail here.
    EXPECT_EQ(noticeTexts(), QStringList{ClaudeConversation::interruptedNotice});
    // Interrupting ends the turn but not the process, which has just answered another one.
    EXPECT_EQ(conversation->state(), State::running());
}

TEST_F(ClaudeConversationTest, CountsOnlyWhatEachTurnAddsToTheRun)
{
    // The totals add 0.25, then 0.5, then nothing, since a total that falls from 0.75 to 0.5 must
    // not lower the sum.
    for (const double total : {0.25, 0.75, 0.5})
        conversation->apply(finished(total));
    EXPECT_EQ(conversation->spentUSD(), 0.75);
    conversation->apply(finished(std::nullopt));
    EXPECT_EQ(conversation->spentUSD(), 0.75);
    EXPECT_TRUE(conversation->lastTurn().has_value());

    // Cleared halfway through the run: the next turn adds only what it cost.
    conversation->clear();
    EXPECT_EQ(conversation->spentUSD(), 0);
    // Clearing resets the sum but not the last total seen, which is 0.5, so this adds 0.8 - 0.5 =
    // 0.3. Measuring from the highest total would give 0.05, and from zero, had the clear or the
    // turn without a cost reset it, 0.8.
    conversation->apply(finished(0.8));
    // 0.8 - 0.5 is not exactly 0.3 in binary floating point, unlike the quarters above, which
    // compare exactly.
    EXPECT_DOUBLE_EQ(conversation->spentUSD(), 0.3);
    store->waitForWrites();
    EXPECT_DOUBLE_EQ(store->load(WindowScope::main()).spentUSD.value_or(-1), 0.3);
}

// endState() works from its three arguments alone, so this needs neither the fixture nor a
// process.
TEST(ClaudeConversationEndTest, TellsHowTheProcessEnded)
{
    const QString long401 = QString(401, u'e');
    struct Case {
        int status;
        QString errors;
        State before;
        State expected;
    };
    // Statuses 0 and 15 both count as a plain stop, even over an older failure or with error text,
    // but a needed sign-in outlives them. For other statuses the trimmed error text becomes the
    // message, and blank text falls back to the exit code. 400 characters are kept whole; 401 are
    // cut to 400 plus the ellipsis.
    const QList<Case> cases = {
        {0, "", State::running(), State::stopped()},
        {15, "noise", State::failed("old"), State::stopped()},
        {0, "", State::needsSignIn(), State::needsSignIn()},
        {15, "", State::needsSignIn(), State::needsSignIn()},
        {1, "Invalid API key · Please run /login", State::running(), State::needsSignIn()},
        {1, "  \n\t\n ", State::running(), State::failed("Claude Code stopped (exit 1).")},
        {2, "  broke\n", State::running(), State::failed("broke")},
        {1, QString(400, u'e'), State::running(), State::failed(QString(400, u'e'))},
        {1, long401, State::running(), State::failed(QString(400, u'e') + u'…')},
    };
    for (const Case &test : cases)
        EXPECT_EQ(ClaudeConversation::endState(test.status, test.errors, test.before), test.expected)
            << test.status << ' ' << test.errors.toStdString();
}

TEST_F(ClaudeConversationTest, AnAgentThatCannotStartFails)
{
    context.executable = pathFor(QStringLiteral("missing/claude"));
    conversation->start();
    // The failure's wording is not fixed, so only its kind is awaited, and the text is then
    // checked for not being empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return conversation->state().kind() == State::Kind::failed; }, EventWaits::deadlineMs));
    EXPECT_FALSE(conversation->state().text().isEmpty());
    EXPECT_FALSE(conversation->mayWriteToDisk());
}

TEST_F(ClaudeConversationTest, ChangesTheModelAtOnceOrAtTheNextStart)
{
    const AgentModelChoice opus{QStringLiteral("opus"), std::nullopt};
    conversation->apply(opus);
    // Choosing the same model again adds no second notice, as the single entry expected below
    // shows.
    conversation->apply(opus);
    EXPECT_EQ(noticeTexts(), QStringList{"Switched to model opus. It takes effect when Claude starts."});
    EXPECT_EQ(ClaudeConversation::noticeText({}), QStringLiteral("Left the model as it was."));

    ASSERT_TRUE(startRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake->logged(u"argv.json"_qs).isEmpty(); }, EventWaits::deadlineMs));
    conversation->setDraft(QStringLiteral("work"));
    conversation->send();
    // While the turn runs the notice comes at once and the commands wait, one turn each.
    const AgentModelChoice sonnetHigh{QStringLiteral("sonnet"), QStringLiteral("high")};
    // Model and effort both differ from the current choice, so two commands follow "work", making
    // the three sent texts awaited below.
    conversation->apply(sonnetHigh);
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Switched to model sonnet, effort high."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentTexts().size() == 3 && !conversation->isBusy(); }, EventWaits::deadlineMs));
    EXPECT_EQ(sentTexts(), (QStringList{"work", "/model sonnet", "/effort high"}));
    EXPECT_EQ(conversation->modelChoice(), sonnetHigh);
    // The process still has the model chosen before its start: the later choice reached it through
    // commands, not through a restart.
    EXPECT_EQ(arguments().mid(arguments().indexOf(u"--model"_qs), 2), (QStringList{"--model", "opus"}));

    // A "/model" typed with capitals and blanks opens the sheet and sends nothing.
    conversation->setDraft(QStringLiteral("  /Model  "));
    conversation->send();
    EXPECT_TRUE(conversation->isChoosingModel());
    EXPECT_TRUE(conversation->draft().isEmpty());
    EXPECT_FALSE(conversation->isBusy());
    EXPECT_EQ(shape(conversation->messages()).size(), 4);
    conversation->stop();
    ASSERT_TRUE(awaitState(State::stopped()));
    conversation->setDraft(QStringLiteral("  /Model  "));
    conversation->send();
    // With no process running, send() leaves the draft as typed, blanks included, so the user
    // loses nothing.
    EXPECT_EQ(conversation->draft(), QStringLiteral("  /Model  "));
}

} // namespace ClaudeConversationTests
