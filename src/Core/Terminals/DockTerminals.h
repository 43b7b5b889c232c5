#pragma once

#include "Core/Agent/CommandLineAgent.h"
#include "Core/Terminals/TerminalBinding.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class TerminalSession;

// The right dock's command-line agents, each in a terminal of its own that belongs to no panel
// group: at most one per agent, and the agents whose page is asking what they should be about.
// It owns the sessions. Main thread only.
class DockTerminals : public QObject {
    Q_OBJECT

public:
    explicit DockTerminals(QObject *parent = nullptr) : QObject(parent) {}

    TerminalSession *session(CommandLineAgent agent) const;
    // Claude Code's, then Codex's, where they run.
    QList<TerminalSession *> sessions() const;
    // The agent's page asks what it should be about until the user chooses.
    bool isAsking(CommandLineAgent agent) const { return m_asking.contains(agent); }

    // Ends any earlier terminal of the agent and starts it anew, running its command line.
    void start(CommandLineAgent agent, const TerminalBinding &binding, const QString &name, const QUrl &directory,
               const std::optional<QUrl> &file, const std::optional<QString> &socketPath);
    // Ends the agent's terminal and lets its page ask.
    void ask(CommandLineAgent agent);
    // Ends every agent's terminal, as the window closes.
    void endAll();

signals:
    void changed();

private:
    void end(CommandLineAgent agent);

    QHash<CommandLineAgent, QPointer<TerminalSession>> m_sessions;
    QSet<CommandLineAgent> m_asking;
};
