#pragma once

#include "Core/Agent/AgentModelChoice.h"
#include "Core/Agent/AgentTrust.h"
#include "Core/Agent/ClaudeConversation.h"
#include "Platform/NextTurn.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class AgentComposer;
class AgentSymbolButton;
class AgentTranscriptView;
class ApprovalCard;
class QFrame;
class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;
class TriggerMenu;

// The right dock's page of the window's agent: a header (name, busy indicator and stop-turn
// button, model, cost, ask-about-this-file, the trigger menu, clear, start/stop), the
// transcript, the approval card while the agent waits for a permission, and the composer. It
// keeps nothing of its own: it shows the conversation, refreshed at most once per turn of the
// event loop and once a frame, so that a reply streaming in many small reads is drawn once a
// frame however many arrived, and every control calls the conversation or one of the window's
// actions. Return
// answers "Allow" only while the keyboard is inside the panel, so a Return typed in the editor
// never allows an edit.
class AgentPanelView : public QWidget {
    Q_OBJECT

public:
    // What the panel asks of the window.
    struct Actions {
        // Starts the agent with the panel shown, or stops it.
        std::function<void()> toggleAgent;
        std::function<void()> signIn;
        // A file link in a reply; the window opens only files inside its folders.
        std::function<void(const QUrl &)> openFile;
        // The application's trust, for a window without its own.
        std::function<AgentTrust()> preferredTrust;
    };

    AgentPanelView(ClaudeConversation &conversation, Actions actions, QWidget *parent = nullptr);

    static inline const QString bottomAnchor = QStringLiteral("agent-transcript-bottom");
    // The shortest time between two refreshes: a frame. While changes come faster than that
    // (the last refresh had to wait for its frame), as a reply streaming in does, every other
    // frame, which leaves more of the time to the rest of the window and still reads smoothly.
    static constexpr int refreshIntervalMs = 16;
    static constexpr int floodRefreshIntervalMs = 33;

    // "<$0.01" under a cent, else "$%.2f"; none at 0.
    static std::optional<QString> costText(double spentUSD);
    // The model, else the effort; none when the choice names neither.
    static std::optional<QString> modelLabel(const AgentModelChoice &choice);
    static QString startStopSymbol(const ClaudeConversation::State &state);
    static QString startStopHelp(const ClaudeConversation::State &state);
    // The placeholder's second text: "and it asks first" only where the agent asks before every
    // change, which its own rules need not do.
    static QString placeholderCaption(AgentTrust trust);
    // The trust the agent has, or will have at its next start.
    AgentTrust shownTrust() const;

    // The parts, for the tests.
    AgentComposer *composer() const { return m_composer; }
    AgentTranscriptView *transcript() const { return m_transcript; }
    ApprovalCard *approvalCard() const { return m_card; }
    QProgressBar *busyIndicator() const { return m_busy; }
    AgentSymbolButton *stopTurnButton() const { return m_stopTurn; }
    QToolButton *modelButton() const { return m_model; }
    QLabel *costLabel() const { return m_cost; }
    AgentSymbolButton *askButton() const { return m_ask; }
    TriggerMenu *triggerMenu() const { return m_triggerMenu; }
    AgentSymbolButton *clearButton() const { return m_clear; }
    AgentSymbolButton *startStopButton() const { return m_startStop; }
    QLabel *placeholderCaptionLabel() const { return m_caption; }
    // Whether a change of the conversation waits for the next refresh.
    bool isRefreshPending() const { return m_refresh.isPending() || m_frame.isActive(); }
    // Whether the panel shows every change of the conversation so far.
    bool isCaughtUp() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makePlaceholder();
    // Refreshes on the next turn, or a frame after the last refresh when that is later.
    void requestRefresh();
    // Refreshes on the next turn whatever the frame: for a change of what the person can do
    // (the turn over, a question to answer), where a key typed meanwhile would miss the box.
    void requestPromptRefresh();
    void refresh();
    void showApproval();
    void askAboutActiveFile();
    void choosingModelChanged();

    QPointer<ClaudeConversation> m_conversation;
    Actions m_actions;
    QVBoxLayout *m_column = nullptr;
    QProgressBar *m_busy = nullptr;
    AgentSymbolButton *m_stopTurn = nullptr;
    QToolButton *m_model = nullptr;
    QLabel *m_cost = nullptr;
    AgentSymbolButton *m_ask = nullptr;
    TriggerMenu *m_triggerMenu = nullptr;
    AgentSymbolButton *m_clear = nullptr;
    AgentSymbolButton *m_startStop = nullptr;
    QLabel *m_caption = nullptr;
    AgentTranscriptView *m_transcript = nullptr;
    ApprovalCard *m_card = nullptr;
    QFrame *m_cardDivider = nullptr;
    AgentComposer *m_composer = nullptr;
    NextTurn m_refresh;
    QTimer m_frame;
    QElapsedTimer m_sinceRefresh;
    bool m_flooding = false;
};
