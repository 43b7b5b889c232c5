#pragma once

#include "Core/Agent/CommandLineAgent.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedLayout;
class TerminalBindingOptions;
class TerminalElidedLabel;
class TerminalPaneContainer;
class TerminalSession;
class Workspace;

// The right dock's page for a command-line agent: the agent running in its dock terminal, under
// a header that says what it is about and starts it afresh or on something else; or, while it
// has no terminal, the question what it should be about. It starts the agent by itself when
// the answer is obvious, as it first shows and whenever the active document changes. The
// question takes the keyboard when it comes up in the window the user works in, and Escape
// gives the keyboard back to where it was.
class CommandLineAgentPanelView : public QWidget {
    Q_OBJECT

public:
    CommandLineAgentPanelView(Workspace &workspace, CommandLineAgent agent, QWidget *parent = nullptr);

    // "Claude Code" or "Codex", and their symbols.
    static QString name(CommandLineAgent agent);
    static QString symbol(CommandLineAgent agent);

    // What shows now, for the tests.
    bool showsTerminal() const;
    TerminalBindingOptions &options() const { return *m_options; }
    QString terminalName() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeTerminalPage();
    QWidget *makeChooserPage();
    QWidget *makeTitleRow(QWidget *parent, QLabel *&nameLabel);
    void refresh();
    void takeKeyboard();
    void giveKeyboardBack();

    Workspace &m_workspace;
    const CommandLineAgent m_agent;
    QStackedLayout *m_pages;
    QWidget *m_terminalPage = nullptr;
    QWidget *m_chooserPage = nullptr;
    QLabel *m_bindingIcon = nullptr;
    TerminalElidedLabel *m_sessionName = nullptr;
    TerminalPaneContainer *m_host = nullptr;
    TerminalBindingOptions *m_options = nullptr;
    QPointer<TerminalSession> m_shown;
    bool m_wasShown = false;
    // Where the keyboard was before the question took it.
    QPointer<QWidget> m_keyboardCameFrom;
};
