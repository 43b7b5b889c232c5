#pragma once

#include "Core/Agent/ClaudeConversation.h"

#include <QWidget>

#include <functional>

class AgentSymbolButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The foot of the agent panel: a status line that says why the agent cannot take a message
// (with "Start" or "Sign In…" where a click helps), then the box the question is typed in with
// its send button. Return sends; Shift+Return starts a new line (there is no Option key here).
// The box grows with its text from one line to six. It shows the conversation's draft and
// writes every keystroke back to it.
class AgentComposer : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> start;
        std::function<void()> signIn;
        std::function<void(const QString &)> editDraft;
        std::function<void()> send;
    };

    explicit AgentComposer(Actions actions, QWidget *parent = nullptr);

    void show(const ClaudeConversation::State &state, bool canSend, const QString &draft);

    // What the status line says; empty while the agent runs.
    QString statusText() const;
    // "Start", "Sign In…", or null when the status line offers nothing to click.
    QPushButton *statusLink() const;
    QLabel *statusLabel() const { return m_status; }
    QPlainTextEdit *input() const { return m_input; }
    AgentSymbolButton *sendButton() const { return m_send; }

    static constexpr int maximumLines = 6;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitInputHeight();
    void colourStatus(bool failed);

    Actions m_actions;
    QWidget *m_statusRow;
    QLabel *m_status;
    QPushButton *m_start;
    QPushButton *m_signIn;
    QPlainTextEdit *m_input;
    AgentSymbolButton *m_send;
    bool m_failed = false;
    bool m_showing = false;
    // The box had the keyboard when it was taken away.
    bool m_refocus = false;
};
