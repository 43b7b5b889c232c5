/*
 * Keeps one conversation with the agent: its messages, state, cost and model choice, loaded from
 * the store and saved back by persist. A turn starts from the draft, a trigger or a queued command
 * and goes through beginTurn to the session, whose signals bring back events, the launch and the
 * end. State changes pass through setState, which also tells the triggers when the agent starts or
 * stops being alive. start has to settle the trust before it sets a state, because setState
 * derives the right to write from it.
 */
#include "Core/Agent/ClaudeConversation.h"

#include "Core/Agent/AgentTranscriptStore.h"
#include "Core/Agent/AgentTriggers.h"

#include <QDir>
#include <QPointer>

#include <utility>

namespace {

// Counted in QChar units, and applied to the agent's error text before it becomes a failed state.
constexpr qsizetype longestFailure = 400;

AgentBlock textBlock(const QString &text)
{
    AgentBlock block;
    block.text = text;
    return block;
}

} // namespace

ClaudeConversation::ClaudeConversation(const WindowScope &scope, AgentTranscriptStore &store, UserDefaults &defaults,
                                       std::function<Context()> context, QObject *parent)
    : QObject(parent),
      m_scope(scope),
      m_store(store),
      m_triggers(new AgentTriggers(scope, defaults, this)),
      m_session(new AgentSession(this)),
      m_context(std::move(context)),
      m_transcript(store.load(scope))
{
    // The messages move out of the transcript, which from here on carries only the other fields;
    // persist puts the two together again in a copy.
    m_messages = std::exchange(m_transcript.messages, {});
    m_spentUSD = m_transcript.spentUSD.value_or(0);
    m_modelChoice = m_transcript.modelChoice.value_or(AgentModelChoice{});
    // qOverload is needed because apply also takes a model choice.
    connect(m_session, &AgentSession::eventsArrived, this, qOverload<const QList<AgentEvent> &>(&ClaudeConversation::apply));
    connect(m_session, &AgentSession::ended, this, &ClaudeConversation::processEnded);
    // Guarded by the state, so a launch reported after a stop does not bring the conversation back
    // to running.
    connect(m_session, &AgentSession::launched, this, [this] {
        if (m_state.kind() == State::Kind::starting)
            setState(State::running());
    });
    connect(m_session, &AgentSession::startFailed, this,
            [this](const AgentSession::Failure &failure) { launchFailed(failure.message); });
    // The callbacks are kept by the triggers, so they hold a pointer that turns null with the
    // conversation instead of a bare `this`.
    const QPointer<ClaudeConversation> self(this);
    m_triggers->isIdle = [self] { return self && self->canSend(); };
    m_triggers->fire = [self](const AgentTriggerRequest &request) {
        if (self)
            self->send(request);
    };
}

ClaudeConversation::~ClaudeConversation() = default;

void ClaudeConversation::setDraft(const QString &draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

void ClaudeConversation::setChoosingModel(bool choosing)
{
    if (choosing == m_isChoosingModel)
        return;
    m_isChoosingModel = choosing;
    emit isChoosingModelChanged();
}

void ClaudeConversation::setState(const State &state)
{
    // Taken before the assignment below, as both comparisons need the old state.
    const bool wasAlive = m_state.isAlive();
    const bool changed = state != m_state;
    m_state = state;
    if (changed)
        emit stateChanged();
    if (state.isAlive() != wasAlive) {
        if (state.isAlive())
            m_triggers->agentStarted();
        else
            m_triggers->agentStopped();
    }
    // Worked out on each call, even for an equal state, because the trust may have changed since
    // the last one.
    const bool mayWrite = state.isAlive() && m_activeTrust == AgentTrust::inherited;
    if (mayWrite != m_mayWriteToDisk) {
        m_mayWriteToDisk = mayWrite;
        emit mayWriteToDiskChanged();
    }
}

void ClaudeConversation::setBusy(bool busy)
{
    if (busy == m_isBusy)
        return;
    m_isBusy = busy;
    emit isBusyChanged();
}

void ClaudeConversation::setSpent(double spent)
{
    // Stored ahead of the comparison, so a transcript without an amount gets one even when the
    // shown figure stays the same.
    m_transcript.spentUSD = spent;
    if (spent == m_spentUSD)
        return;
    m_spentUSD = spent;
    emit spentUSDChanged();
}

void ClaudeConversation::setLastTurn(const std::optional<AgentTurnSummary> &turn)
{
    if (turn == m_lastTurn)
        return;
    m_lastTurn = turn;
    emit lastTurnChanged();
}

void ClaudeConversation::start()
{
    if (m_state.isAlive())
        return;
    const Context context = m_context();
    // An override set on the triggers wins over the context's default. It is fixed here for the
    // whole run, ahead of the setState call that reads it.
    m_activeTrust = m_triggers->trustOverride().value_or(context.defaultTrust);
    setState(State::starting());
    setLastTurn(std::nullopt);
    // A session belongs to the folder it ran in: elsewhere the agent would resume files it
    // cannot see.
    std::optional<QString> resume = m_transcript.claudeSessionID;
    // Cleaned so that two spellings of one folder compare equal: /a/b/ and /a/b do not count as a
    // move.
    const QString directory = QDir::cleanPath(context.directory);
    if (m_transcript.directory && *m_transcript.directory != directory) {
        resume.reset();
        if (!m_messages.isEmpty())
            appendNotice(folderChangedNotice);
    }
    m_transcript.directory = directory;
    // The new run's total is counted from zero, while the amount spent so far stays in the
    // transcript.
    m_currentRunCostUSD = 0;
    m_interruptedResultOwed = false;
    AgentSession::Configuration configuration;
    configuration.directory = directory;
    configuration.socketPath = context.socketPath;
    configuration.resumeSessionID = resume;
    configuration.choice = m_modelChoice;
    configuration.trust = m_activeTrust;
    configuration.executable = context.executable;
    // A launch can fail at once, through this return value, or later, through startFailed; both
    // end in launchFailed. If the session is already running, the state moves on here without
    // waiting for the launched signal.
    if (const std::optional<AgentSession::Failure> failure = m_session->start(configuration))
        launchFailed(failure->message);
    else if (!m_session->isStarting() || m_session->isRunning())
        setState(State::running());
    persist();
}

void ClaudeConversation::launchFailed(const QString &message)
{
    // A failure that arrives after stop has set the stopped state is ignored.
    if (m_state.kind() == State::Kind::starting)
        setState(State::failed(message));
}

void ClaudeConversation::stop()
{
    // Approvals are refused before the session is told to stop, and the queue is emptied so that
    // no command is left for a later turn.
    refuseEveryApproval(stoppedRefusal);
    m_queuedCommands.clear();
    m_triggers->agentStopped();
    m_session->stop();
    // A running agent keeps its state until processEnded reports the end; one still starting is
    // marked stopped straight away.
    if (m_state.kind() == State::Kind::starting)
        setState(State::stopped());
}

void ClaudeConversation::send()
{
    // When nothing can be sent the draft is left as typed; it is cleared only once the text is
    // accepted.
    const QString text = m_draft.trimmed();
    if (text.isEmpty() || !canSend())
        return;
    setDraft(QString());
    // Text that opens the model picker is handled here and reaches neither the messages nor the
    // agent.
    if (AgentModelChoice::opensPicker(text)) {
        setChoosingModel(true);
        return;
    }
    appendUserMessage(text, std::nullopt);
    beginTurn(text);
}

void ClaudeConversation::send(const AgentTriggerRequest &request)
{
    if (!canSend())
        return;
    // The agent gets the full prompt; the note is kept beside it on the message.
    const QString prompt = request.trigger.prompt(request.files);
    appendUserMessage(prompt, request.trigger.note(request.files));
    beginTurn(prompt);
}

void ClaudeConversation::interrupt()
{
    if (m_isBusy && m_state.kind() == State::Kind::running)
        m_session->interrupt();
}

void ClaudeConversation::appendUserMessage(const QString &text, const std::optional<QString> &note)
{
    AgentMessage message;
    message.role = AgentMessage::Role::user;
    message.blocks = {textBlock(text)};
    message.triggerNote = note;
    appendMessage(std::move(message));
}

void ClaudeConversation::beginTurn(const QString &text)
{
    // Busy is set before the text goes out, so listeners see the turn as begun by the time the
    // session acts.
    setBusy(true);
    m_triggers->turnBegan();
    m_session->send(text);
}

void ClaudeConversation::endTurn()
{
    setBusy(false);
    m_streamingIndex.reset();
    // Every settled line of a turn's replies comes before the turn's end.
    m_settledBlocks.clear();
}

void ClaudeConversation::sendQueuedCommand()
{
    // Takes one command at a time, since beginTurn makes the conversation busy; the rest wait for
    // another call. Queued commands add no user message.
    if (canSend() && !m_queuedCommands.isEmpty())
        beginTurn(m_queuedCommands.takeFirst());
}

void ClaudeConversation::processEnded(int status, const QString &errors)
{
    endTurn();
    m_currentRunCostUSD = 0;
    // endState sees the state from before the end, because its arguments are evaluated before
    // setState assigns the new one.
    setState(endState(status, errors, m_state));
    // The agent that asked is gone, and with it whoever would act on an answer.
    refuseEveryApproval(turnEndedRefusal);
    persist();
}

ClaudeConversation::State ClaudeConversation::endState(int status, const QString &errors, const State &before)
{
    // Exit statuses 0 and 15 both count as an ordinary stop. A pending request to sign in outlives
    // it, so the user still learns what is needed.
    if (status == 0 || status == 15)
        return before.kind() == State::Kind::needsSignIn ? before : State::stopped();
    if (AgentSession::looksLikeSignIn(errors))
        return State::needsSignIn();
    const QString text = errors.trimmed();
    if (text.isEmpty())
        return State::failed(QStringLiteral("Claude Code stopped (exit %1).").arg(status));
    if (text.size() <= longestFailure)
        return State::failed(text);
    // An error text of 500 units is cut to its first 400 plus the ellipsis.
    return State::failed(text.first(longestFailure) + u'…');
}

void ClaudeConversation::noteSpend(const std::optional<double> &total)
{
    if (!total)
        return;
    // The agent reports a running total, so only the growth is added. With a base of 0.10, a total
    // of 0.25 adds 0.15. A total below the base adds nothing but becomes the new base.
    const double delta = *total - m_currentRunCostUSD;
    m_currentRunCostUSD = *total;
    const double added = delta >= 0 ? delta : 0;
    setSpent(m_transcript.spentUSD.value_or(0) + added);
}

void ClaudeConversation::apply(const AgentModelChoice &choice)
{
    setChoosingModel(false);
    // Has to be worked out against the old choice, before the assignment below replaces it.
    const QStringList commands = choice.commands(m_modelChoice);
    if (choice != m_modelChoice) {
        m_modelChoice = choice;
        emit modelChoiceChanged();
    }
    m_transcript.modelChoice = choice;
    persist();
    if (commands.isEmpty())
        return;
    // Without a running agent the commands are dropped: start hands the stored choice to the
    // session instead.
    if (m_state.kind() != State::Kind::running) {
        appendNotice(noticeText(choice) + QStringLiteral(" It takes effect when Claude starts."));
        return;
    }
    appendNotice(noticeText(choice));
    // Replaces commands still waiting from an earlier choice. The first goes out now if the agent
    // is free; otherwise the queue is kept.
    m_queuedCommands = commands;
    sendQueuedCommand();
}

QString ClaudeConversation::noticeText(const AgentModelChoice &choice)
{
    QStringList parts;
    if (choice.model)
        parts << QStringLiteral("model ") + *choice.model;
    if (choice.effort)
        parts << QStringLiteral("effort ") + *choice.effort;
    // A choice with neither part is worded as no change; one with model m and effort high reads
    // “Switched to model m, effort high.”
    if (parts.isEmpty())
        return QStringLiteral("Left the model as it was.");
    return QStringLiteral("Switched to ") + parts.join(QStringLiteral(", ")) + u'.';
}

void ClaudeConversation::clear()
{
    m_messages.clear();
    m_settledBlocks.clear();
    emit messagesChanged();
    // Without the session's ID the next start has nothing to resume and begins afresh. The agent
    // itself is not stopped here.
    m_transcript.claudeSessionID.reset();
    m_streamingIndex.reset();
    setLastTurn(std::nullopt);
    // The run's base stays: the agent's next total still counts what it spent before.
    setSpent(0);
    persist();
}

void ClaudeConversation::persist()
{
    // The store's copy is the only other holder of the messages, and lets them go once written:
    // the next streamed change then edits them in place instead of copying all of them first.
    AgentTranscript saved = m_transcript;
    // m_transcript's own list has been empty since the constructor, so saving it without this line
    // would lose the messages.
    saved.messages = m_messages;
    m_store.save(saved, m_scope);
}

void ClaudeConversation::appendNotice(const QString &text)
{
    AgentMessage message;
    message.role = AgentMessage::Role::notice;
    message.blocks = {textBlock(text)};
    appendMessage(std::move(message));
}

void ClaudeConversation::appendMessage(AgentMessage message)
{
    m_messages.append(std::move(message));
    emit messagesChanged();
}
