#pragma once

#include "Core/Agent/AgentApprovalDecision.h"
#include "Core/Agent/AgentApprovalRequest.h"
#include "Core/Agent/AgentEvent.h"
#include "Core/Agent/AgentMessage.h"
#include "Core/Agent/AgentModelChoice.h"
#include "Core/Agent/AgentSession.h"
#include "Core/Agent/AgentTranscript.h"
#include "Core/Agent/AgentTriggerRequest.h"
#include "Core/Agent/AgentTrust.h"
#include "Core/Agent/AgentTurnSummary.h"
#include "Core/Window/WindowScope.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AgentTranscriptStore;
class AgentTriggers;
class UserDefaults;

// One window's conversation with the outside agent: the agent's process, the messages its
// stream folds into, the cycle of turns, the money spent, the tool-permission questions waiting
// for the person and the transcript kept on disk. Main thread only.
class ClaudeConversation : public QObject {
    Q_OBJECT

public:
    class State {
    public:
        enum class Kind { failed, stopped, starting, running, needsSignIn };

        static State failed(const QString &text) { return State(Kind::failed, text); }
        static State stopped() { return State(Kind::stopped); }
        static State starting() { return State(Kind::starting); }
        static State running() { return State(Kind::running); }
        static State needsSignIn() { return State(Kind::needsSignIn); }

        Kind kind() const { return m_kind; }
        // Why it failed; empty in every other state.
        const QString &text() const { return m_text; }
        // Starting or running: an agent process is wanted.
        bool isAlive() const { return m_kind == Kind::starting || m_kind == Kind::running; }

        friend bool operator==(const State &, const State &) = default;

    private:
        explicit State(Kind kind, QString text = {}) : m_kind(kind), m_text(std::move(text)) {}
        Kind m_kind;
        QString m_text;
    };

    // Asked afresh at every start.
    struct Context {
        QString directory;
        // The window's editor-tools socket; none while the tools are off.
        std::optional<QString> socketPath;
        AgentTrust defaultTrust = AgentTrust::readOnly;
        // A program to run instead of the `claude` of the login shell.
        std::optional<QString> executable;
    };

    using Decide = std::function<void(const AgentApprovalDecision &)>;

    // Reads the window's transcript from `store` at once; never starts the agent.
    ClaudeConversation(const WindowScope &scope, AgentTranscriptStore &store, UserDefaults &defaults,
                       std::function<Context()> context, QObject *parent = nullptr);
    ~ClaudeConversation() override;

    const QList<AgentMessage> &messages() const { return m_messages; }
    const State &state() const { return m_state; }
    bool isBusy() const { return m_isBusy; }
    const std::optional<AgentTurnSummary> &lastTurn() const { return m_lastTurn; }
    double spentUSD() const { return m_spentUSD; }
    const QString &draft() const { return m_draft; }
    void setDraft(const QString &draft);
    const std::optional<AgentApprovalRequest> &pendingApproval() const { return m_pendingApproval; }
    const AgentModelChoice &modelChoice() const { return m_modelChoice; }
    bool isChoosingModel() const { return m_isChoosingModel; }
    void setChoosingModel(bool choosing);
    // Starting or running with the trust that keeps the user's own rules: the agent may change
    // files itself.
    bool mayWriteToDisk() const { return m_mayWriteToDisk; }
    AgentTrust activeTrust() const { return m_activeTrust; }
    // Running and no turn under way.
    bool canSend() const { return m_state.kind() == State::Kind::running && !m_isBusy; }

    AgentTriggers &triggers() const { return *m_triggers; }
    AgentSession &session() const { return *m_session; }
    const WindowScope &scope() const { return m_scope; }
    AgentTranscriptStore &store() const { return m_store; }
    // What a save writes besides `messages()`; its own messages stay empty.
    const AgentTranscript &transcript() const { return m_transcript; }

    // From stopped, failed or waiting for sign-in; nothing while starting or running.
    void start();
    // Refuses the waiting questions, drops queued commands and ends the process; a running
    // agent is stopped once its process has ended.
    void stop();
    // The trimmed draft as the user's message; "/model" or "/effort" opens the model sheet.
    void send();
    // A turn the program starts by itself, dropped unless the agent can take it now.
    void send(const AgentTriggerRequest &request);
    // Asks the agent to end the turn under way.
    void interrupt();
    void apply(const AgentEvent &event);
    void apply(const QList<AgentEvent> &events);
    // A new model choice from the model sheet.
    void apply(const AgentModelChoice &choice);
    // Forgets the messages, the agent's session and the spend; the process goes on.
    void clear();

    // Queues a question for the person, oldest shown first; `decide` is called exactly once.
    void requestApproval(const AgentApprovalRequest &request, Decide decide);
    // Answers the question on show.
    void answerPending(const AgentApprovalDecision &decision);

    static inline const QString folderChangedNotice = QStringLiteral(
        "The folder changed since this conversation, so Claude is starting fresh. What is above is still here to "
        "read.");
    static inline const QString interruptedNotice =
        QStringLiteral("Stopped. The conversation is still here — ask something else.");
    static inline const QString turnEndedRefusal = QStringLiteral("The turn ended before this was answered.");
    static inline const QString interruptedRefusal = QStringLiteral("Halvenor interrupted the turn this was part of.");
    static inline const QString stoppedRefusal =
        QStringLiteral("Halvenor stopped the agent before this was answered.");
    static inline const QString declinedMessage = QStringLiteral("The person at the editor declined this.");
    // What the state says when the process ended with `status` and wrote `errors`.
    static State endState(int status, const QString &errors, const State &before);
    // "Switched to model opus, effort high.", or "Left the model as it was."
    static QString noticeText(const AgentModelChoice &choice);

signals:
    void messagesChanged();
    void stateChanged();
    void isBusyChanged();
    void lastTurnChanged();
    void spentUSDChanged();
    void draftChanged();
    void pendingApprovalChanged();
    void modelChoiceChanged();
    void isChoosingModelChanged();
    void mayWriteToDiskChanged();

private:
    void setState(const State &state);
    void setBusy(bool busy);
    void setSpent(double spent);
    void setLastTurn(const std::optional<AgentTurnSummary> &turn);
    void launchFailed(const QString &message);
    void appendUserMessage(const QString &text, const std::optional<QString> &note);
    void beginTurn(const QString &text);
    void endTurn();
    void sendQueuedCommand();
    void processEnded(int status, const QString &errors);
    void noteSpend(const std::optional<double> &total);
    void persist();
    void appendNotice(const QString &text);
    void appendMessage(AgentMessage message);
    void refuseEveryApproval(const QString &message);
    void showFirstApproval();
    // The folding of stream events (ClaudeConversationEvents.cpp).
    void blockStarted(const AgentEvent::BlockStarted &event);
    void blockDelta(const AgentEvent::BlockDelta &event);
    void settle(const AgentEvent::AssistantSettled &event);
    void toolResult(const AgentEvent::ToolResult &event);
    void turnFinished(const AgentTurnSummary &summary);
    void turnFailed(const QString &message);
    void interrupted();

    QList<AgentMessage> m_messages;
    State m_state = State::stopped();
    AgentTrust m_activeTrust = AgentTrust::readOnly;
    bool m_mayWriteToDisk = false;
    bool m_isBusy = false;
    std::optional<AgentTurnSummary> m_lastTurn;
    double m_spentUSD = 0;
    QString m_draft;
    std::optional<AgentApprovalRequest> m_pendingApproval;
    AgentModelChoice m_modelChoice;
    bool m_isChoosingModel = false;
    const WindowScope m_scope;
    AgentTranscriptStore &m_store;
    AgentTriggers *m_triggers;
    AgentSession *m_session;
    std::function<Context()> m_context;
    AgentTranscript m_transcript;
    std::optional<qsizetype> m_streamingIndex;
    // How many leading blocks of each streamed reply its settled lines have given so far: an
    // agent that settles block by block sends one line per block under one message id.
    QHash<QUuid, qsizetype> m_settledBlocks;
    double m_currentRunCostUSD = 0;
    QList<QPair<AgentApprovalRequest, Decide>> m_approvals;
    QStringList m_queuedCommands;
    // The agent follows its answer to an interrupt with the interrupted turn's result, which the
    // person was told of. It may come after the next turn has begun, and is not that turn's end.
    bool m_interruptedResultOwed = false;
};
