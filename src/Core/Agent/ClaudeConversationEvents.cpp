/*
 * Folds the agent's stream events into the message list, the busy state and the transcript, and
 * keeps the queue of tool-permission questions. A reply opens as an empty assistant message, grows
 * through block starts and deltas at the streaming index, and is then matched by message id with
 * its settled lines. The handlers that end a turn share the flag for an owed interrupted result,
 * so an interrupt changes how the next ending is read. Questions are answered first in, first out,
 * with the head of the queue mirrored in the pending approval.
 */
#include "Core/Agent/ClaudeConversation.h"

#include <algorithm>
#include <utility>

namespace {

const QString editorToolPrefix = QStringLiteral("mcp__halvenor__");

// Ignores the block's id, which settle() carries over separately.
bool sameContent(const AgentBlock &a, const AgentBlock &b)
{
    return a.kind == b.kind && a.title == b.title && a.text == b.text && a.isError == b.isError;
}

// The size test must come first, because std::equal reads as many blocks as `head` holds. An empty
// `head` matches everything.
bool startsWith(const QList<AgentBlock> &blocks, const QList<AgentBlock> &head)
{
    return blocks.size() >= head.size() && std::equal(head.begin(), head.end(), blocks.begin(), sameContent);
}

AgentMessage assistantMessage(const QList<AgentBlock> &blocks, const std::optional<QString> &apiID)
{
    AgentMessage message;
    message.role = AgentMessage::Role::assistant;
    message.blocks = blocks;
    message.apiID = apiID;
    return message;
}

} // namespace

void ClaudeConversation::apply(const QList<AgentEvent> &events)
{
    for (const AgentEvent &event : events)
        apply(event);
}

void ClaudeConversation::apply(const AgentEvent &event)
{
    if (const auto *ready = event.as<AgentEvent::Ready>()) {
        // Stored before persist(), so the session id is part of what is saved.
        m_transcript.claudeSessionID = ready->sessionID;
        setState(State::running());
        persist();
    } else if (const auto *started = event.as<AgentEvent::MessageStarted>()) {
        appendMessage(assistantMessage({}, started->apiID));
        // Taken after the append, so it names the new message. Until settle() clears it, block
        // events go to that message.
        m_streamingIndex = m_messages.size() - 1;
    } else if (const auto *block = event.as<AgentEvent::BlockStarted>()) {
        blockStarted(*block);
    } else if (const auto *delta = event.as<AgentEvent::BlockDelta>()) {
        blockDelta(*delta);
    } else if (const auto *settled = event.as<AgentEvent::AssistantSettled>()) {
        settle(*settled);
    } else if (const auto *result = event.as<AgentEvent::ToolResult>()) {
        toolResult(*result);
    } else if (const auto *finished = event.as<AgentEvent::TurnFinished>()) {
        turnFinished(finished->summary);
    } else if (const auto *failed = event.as<AgentEvent::Failed>()) {
        turnFailed(failed->message);
    } else if (event.is<AgentEvent::Interrupted>()) {
        interrupted();
    }
}

void ClaudeConversation::blockStarted(const AgentEvent::BlockStarted &event)
{
    if (!m_streamingIndex || event.index < 0)
        return;
    QList<AgentBlock> &blocks = m_messages[*m_streamingIndex].blocks;
    // Pads with empty blocks when indexes arrive with gaps: index 2 on an empty reply makes three
    // blocks and fills the last.
    while (blocks.size() <= event.index)
        blocks.append(AgentBlock{});
    AgentBlock block;
    block.kind = event.kind;
    block.title = event.title;
    blocks[event.index] = block;
    emit messagesChanged();
}

void ClaudeConversation::blockDelta(const AgentEvent::BlockDelta &event)
{
    if (!m_streamingIndex || event.index < 0)
        return;
    QList<AgentBlock> &blocks = m_messages[*m_streamingIndex].blocks;
    // Text for a block that was never started is dropped, not padded for.
    if (event.index >= blocks.size())
        return;
    blocks[event.index].text += event.text;
    emit messagesChanged();
}

// Merges one settled line into its reply. With A, B and C streamed, the line [A] settles one block
// and keeps B and C as the tail. The line [B] does not begin with A, so it gives [A, B] and a
// count of two. A line [A, B, C] begins with both and replaces them.
void ClaudeConversation::settle(const AgentEvent::AssistantSettled &event)
{
    m_streamingIndex.reset();
    const auto found = std::find_if(m_messages.rbegin(), m_messages.rend(),
                                    [&](const AgentMessage &message) { return message.apiID == event.apiID; });
    if (found == m_messages.rend()) {
        appendMessage(assistantMessage(event.blocks, event.apiID));
        m_settledBlocks.insert(m_messages.last().id, event.blocks.size());
        return;
    }
    // A line that repeats what was settled before is the whole message so far; any other adds
    // its blocks after them. Streamed blocks past the settled ones stay until their own line.
    QList<AgentBlock> &blocks = found->blocks;
    // The stored count is capped at the blocks present, as first() needs a length within the list.
    const qsizetype before = std::min(m_settledBlocks.value(found->id), blocks.size());
    const QList<AgentBlock> earlier = blocks.first(before);
    QList<AgentBlock> settled = startsWith(event.blocks, earlier) ? event.blocks : earlier + event.blocks;
    // A block at the same place and of the same kind keeps its id, so it stays the same block
    // through the replacement.
    for (qsizetype index = 0; index < std::min(settled.size(), blocks.size()); ++index)
        if (blocks.at(index).kind == settled.at(index).kind)
            settled[index].id = blocks.at(index).id;
    // Counted before the streamed tail is joined on; otherwise unsettled blocks would pass for
    // settled ones and their own line would be added a second time.
    m_settledBlocks.insert(found->id, settled.size());
    if (blocks.size() > settled.size())
        settled += blocks.sliced(settled.size());
    blocks = settled;
    emit messagesChanged();
}

// A result joins the last message when that is the assistant's; otherwise it gets an assistant
// message of its own, without an API id.
void ClaudeConversation::toolResult(const AgentEvent::ToolResult &event)
{
    AgentBlock block;
    block.kind = AgentBlock::Kind::toolResult;
    block.title = event.title;
    block.text = event.text;
    block.isError = event.isError;
    if (!m_messages.isEmpty() && m_messages.last().role == AgentMessage::Role::assistant) {
        m_messages.last().blocks.append(block);
        emit messagesChanged();
        return;
    }
    appendMessage(assistantMessage({block}, std::nullopt));
}

void ClaudeConversation::turnFinished(const AgentTurnSummary &summary)
{
    // Reads and clears the flag in one step, so one interrupt absorbs one result. Its cost still
    // counts, but the turn now under way is left alone.
    if (std::exchange(m_interruptedResultOwed, false)) {
        noteSpend(summary.runCostUSD);
        persist();
        return;
    }
    endTurn();
    refuseEveryApproval(turnEndedRefusal);
    setLastTurn(summary);
    noteSpend(summary.runCostUSD);
    persist();
    // Comes last, after the finished turn has been closed and saved.
    sendQueuedCommand();
}

void ClaudeConversation::turnFailed(const QString &message)
{
    // After an interrupt the agent ends the turn with an error of its own: the person was told
    // already, and a turn begun since goes on.
    if (std::exchange(m_interruptedResultOwed, false))
        return;
    endTurn();
    appendNotice(message);
    persist();
}

// The busy flag is read before endTurn(), while it still tells whether a turn was under way.
void ClaudeConversation::interrupted()
{
    // An answer that comes once the turn has ended anyway owes no result.
    m_interruptedResultOwed = m_isBusy;
    endTurn();
    refuseEveryApproval(interruptedRefusal);
    appendNotice(interruptedNotice);
    persist();
}

void ClaudeConversation::requestApproval(const AgentApprovalRequest &request, Decide decide)
{
    m_approvals.append({request, std::move(decide)});
    if (!m_pendingApproval)
        showFirstApproval();
}

// The question leaves the queue and the next one is shown before `decide` runs, so a callback that
// looks at this object finds the answered question gone.
void ClaudeConversation::answerPending(const AgentApprovalDecision &decision)
{
    if (m_approvals.isEmpty())
        return;
    const auto [request, decide] = m_approvals.takeFirst();
    showFirstApproval();
    if (!decision.allows()) {
        QString tool = request.toolName;
        if (tool.startsWith(editorToolPrefix))
            tool.remove(0, editorToolPrefix.size());
        appendNotice(QStringLiteral("Declined ") + tool + u'.');
    }
    decide(decision);
}

void ClaudeConversation::refuseEveryApproval(const QString &message)
{
    // The queue is emptied before any callback runs, so a question queued by one of them is not
    // caught in this loop.
    const auto taken = std::exchange(m_approvals, {});
    showFirstApproval();
    for (const auto &[request, decide] : taken)
        decide(AgentApprovalDecision::deny(message));
}

void ClaudeConversation::showFirstApproval()
{
    const std::optional<AgentApprovalRequest> first =
        m_approvals.isEmpty() ? std::nullopt : std::optional(m_approvals.first().first);
    // Stays silent when the head is unchanged, for example when an already empty queue is refused.
    if (first == m_pendingApproval)
        return;
    m_pendingApproval = first;
    emit pendingApprovalChanged();
}
