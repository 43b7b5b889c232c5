/*
 * Keeps one terminal session per command-line agent, keyed by agent, and the set of agents whose
 * page is asking. Starting and asking both end the earlier session first, so the two states
 * exclude each other, and each reports one change.
 */
#include "Core/Terminals/DockTerminals.h"

#include "Core/Terminals/TerminalSession.h"

TerminalSession *DockTerminals::session(CommandLineAgent agent) const
{
    return m_sessions.value(agent);
}

QList<TerminalSession *> DockTerminals::sessions() const
{
    QList<TerminalSession *> running;
    for (CommandLineAgent agent : {CommandLineAgent::claude, CommandLineAgent::codex})
        if (TerminalSession *found = session(agent))
            running.append(found);
    return running;
}

void DockTerminals::start(CommandLineAgent agent, const TerminalBinding &binding, const QString &name,
                          const QUrl &directory, const std::optional<QUrl> &file,
                          const std::optional<QString> &socketPath)
{
    end(agent);
    // Clears a question left by ask(), so a running agent isn't also counted as asking.
    m_asking.remove(agent);
    m_sessions.insert(agent, new TerminalSession(binding, 1, name, directory, socketPath, std::nullopt, file,
                                                 CommandLineAgents::invocation(agent, socketPath), this));
    emit changed();
}

void DockTerminals::ask(CommandLineAgent agent)
{
    end(agent);
    m_asking.insert(agent);
    emit changed();
}

void DockTerminals::endAll()
{
    // keys() is a copy, so end() can take entries out during the loop.
    for (CommandLineAgent agent : m_sessions.keys())
        end(agent);
}

void DockTerminals::end(CommandLineAgent agent)
{
    // Taken out before closing, so session() already answers null while it closes.
    const QPointer<TerminalSession> ended = m_sessions.take(agent);
    if (!ended)
        return;
    ended->close();
    // Later: the dock's page may still show it during this turn.
    ended->deleteLater();
}
