#pragma once

#include <QObject>

// The agent conversation of one window. Built by its first use; the window mirrors its state.
class ClaudeConversation : public QObject {
    Q_OBJECT

public:
    enum class State {
        stopped,
        starting,
        running,
        failed,
    };

    explicit ClaudeConversation(QObject *parent = nullptr) : QObject(parent) {}

    State state() const { return m_state; }
    // Stops the agent as its window closes. No agent process runs yet.
    void shutDown() {}

signals:
    void stateChanged();

private:
    State m_state = State::stopped;
};
