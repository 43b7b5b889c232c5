/*
 * Drives the queue of approval questions in a conversation and checks who gets answered, with what
 * and in which order. A helper asks for a tool and logs the decision as one line of text, so a
 * whole test compares as a list. Questions end in three ways: a person's answer, an event applied
 * to the conversation, or the agent stopping.
 */
#include "Core/Agent/ClaudeConversation.h"

#include "ConversationFixture.h"

#include <gtest/gtest.h>

namespace AgentApprovalsTests {

using State = ClaudeConversation::State;

AgentApprovalRequest question(const QString &tool)
{
    AgentApprovalRequest request;
    request.toolName = tool;
    return request;
}

// The answers each question got, in the order they came.
class AgentApprovalsTest : public ConversationFixture {
protected:
    void requestApproval(const QString &tool)
    {
        // The callback runs when the question is settled, so the log shows the order of the
        // answers. A decision without a denial counts as allow.
        conversation->requestApproval(question(tool), [this, tool](const AgentApprovalDecision &decision) {
            answers << tool + u": " + decision.denial.value_or(QStringLiteral("allow"));
        });
    }
    QString shown() const
    {
        return conversation->pendingApproval() ? conversation->pendingApproval()->toolName : QStringLiteral("none");
    }
    QStringList answers;
};

TEST_F(AgentApprovalsTest, ShowsQuestionsOneAtATimeOldestFirst)
{
    requestApproval(QStringLiteral("Edit"));
    requestApproval(QStringLiteral("mcp__halvenor__replace_lines"));
    EXPECT_EQ(shown(), QStringLiteral("Edit"));
    conversation->answerPending(AgentApprovalDecision::deny(ClaudeConversation::declinedMessage));
    EXPECT_EQ(shown(), QStringLiteral("mcp__halvenor__replace_lines"));
    // One that comes while another shows waits behind it.
    requestApproval(QStringLiteral("Bash"));
    EXPECT_EQ(shown(), QStringLiteral("mcp__halvenor__replace_lines"));
    // The first answer goes to replace_lines and the second to Bash. The third finds nothing
    // pending and must leave no trace.
    conversation->answerPending(AgentApprovalDecision::deny(QStringLiteral("No.")));
    conversation->answerPending(AgentApprovalDecision::allow());
    conversation->answerPending(AgentApprovalDecision::allow());
    EXPECT_EQ(shown(), QStringLiteral("none"));
    EXPECT_EQ(answers, (QStringList{"Edit: The person at the editor declined this.", "mcp__halvenor__replace_lines: No.",
                                    "Bash: allow"}));
    // Allowing Bash leaves no notice, and the notice drops the server prefix from the tool's name.
    EXPECT_EQ(noticeTexts(), (QStringList{"Declined Edit.", "Declined replace_lines."}));
}

TEST_F(AgentApprovalsTest, ATurnsEndRefusesEveryQuestionWithoutNotices)
{
    for (const QString &tool : {u"A"_qs, u"B"_qs, u"C"_qs})
        requestApproval(tool);
    // The event is applied directly, so no agent process has to run for this.
    conversation->apply(AgentEvent{AgentEvent::TurnFinished{}});
    EXPECT_EQ(shown(), QStringLiteral("none"));
    EXPECT_EQ(answers, (QStringList{"A: " + ClaudeConversation::turnEndedRefusal, "B: " + ClaudeConversation::turnEndedRefusal,
                                    "C: " + ClaudeConversation::turnEndedRefusal}));
    EXPECT_TRUE(noticeTexts().isEmpty());

    // The earlier end of a turn doesn't close the queue: D is still taken, and gets the refusal
    // for an interruption.
    requestApproval(QStringLiteral("D"));
    conversation->apply(AgentEvent{AgentEvent::Interrupted{}});
    EXPECT_EQ(answers.last(), "D: " + ClaudeConversation::interruptedRefusal);
}

TEST_F(AgentApprovalsTest, StoppingOrTheProcessEndingRefusesTheCard)
{
    ASSERT_TRUE(startRunning());
    requestApproval(QStringLiteral("Edit"));
    conversation->stop();
    // Checked before waiting for the stopped state, because the refusal must already be there when
    // stop() returns.
    EXPECT_EQ(answers, QStringList{"Edit: " + ClaudeConversation::stoppedRefusal});
    ASSERT_TRUE(awaitState(State::stopped()));

    // An agent that ends by itself takes its questions with it.
    ASSERT_TRUE(startRunning());
    requestApproval(QStringLiteral("Write"));
    // Stopping the session below the conversation looks like an agent ending by itself, hence the
    // refusal of an ended turn and not that of a stop.
    conversation->session().stop();
    ASSERT_TRUE(awaitState(State::stopped()));
    EXPECT_EQ(answers.last(), "Write: " + ClaudeConversation::turnEndedRefusal);
    EXPECT_EQ(shown(), QStringLiteral("none"));
    // Write was already refused, so this late answer must not call back again: the log stays at
    // Edit and Write.
    conversation->answerPending(AgentApprovalDecision::allow());
    EXPECT_EQ(answers.size(), 2);
}

} // namespace AgentApprovalsTests
