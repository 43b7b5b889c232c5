#pragma once

#include "Core/Agent/AgentTrigger.h"
#include "Core/Agent/ClaudeConversation.h"

#include <QObject>
#include <QString>

#include <memory>

class AgentTranscriptStore;
class EditorDocument;
class Workspace;

// A window's side of its agent: the conversation, made on first use with a transcript store in
// the default folder and a context read from the window at every start (its folder or the home
// folder, its editor-tools socket, the application's trust); the triggers' view of the window;
// the agent as an outside writer while it may change files; the automatic start, the saved and
// opened files it is told of, and the shut-down with the window. Main thread only.
class WindowAgent : public QObject {
    Q_OBJECT

public:
    explicit WindowAgent(Workspace &workspace);
    ~WindowAgent() override;

    ClaudeConversation &conversation();
    // A program to start instead of the login shell's `claude`; none in the editor itself.
    std::optional<QString> program;
    bool didLoad() const { return m_conversation != nullptr; }

    // The active document's id in upper case or "-", "|", then "id:length:dirty" for every
    // document in the window's order, joined by ",".
    static QString fingerprint(const Workspace &workspace);

    // The window's "When This Window Opens": finds the login environment on a worker, then
    // starts the agent, with the agent panel shown, when it is stopped.
    void startIfSetTo();
    // Starts the agent from any state but starting or running; stops it otherwise.
    void toggle();
    // A file the person saved or opened, for the triggers while the agent is alive; the
    // agent's own saves through an editor tool are not news to it.
    void noteFileEvent(AgentTrigger trigger, const EditorDocument &document);
    // Stops the agent and waits until its transcript is on disk.
    void shutDown();
    // Forgets the window's trigger keys and its transcript file.
    void discardPersisted();

signals:
    // The conversation was just made.
    void conversationMade();

private:
    ClaudeConversation::Context context() const;
    void startFromStopped();
    void showAndStart();

    Workspace &m_workspace;
    std::unique_ptr<AgentTranscriptStore> m_store;
    ClaudeConversation *m_conversation = nullptr;
};
