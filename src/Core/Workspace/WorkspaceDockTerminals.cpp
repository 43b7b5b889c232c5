#include "Core/Workspace/Workspace.h"

#include "Core/Agent/CommandLineAgent.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Platform/UserDefaults.h"

// The right dock's command-line agents, each in a terminal of its own that belongs to no panel
// group: bound to a document or a folder like any terminal, started when the choice is obvious
// and asked about otherwise.

TerminalSession *Workspace::commandLineAgentTerminal(CommandLineAgent agent) const
{
    return dockTerminals.value(agent);
}

NewTerminalResolution Workspace::commandLineAgentResolution(CommandLineAgent agent) const
{
    if (dockTerminalQuestions.contains(agent))
        return {};
    QList<QUrl> folders;
    for (const WorkspaceFolder &folder : m_folders->workspaceFolders())
        folders << folder.url;
    const EditorDocument *active = activeDocument();
    return TerminalController::newTerminalResolution(active ? std::optional(active->id()) : std::nullopt, folders);
}

void Workspace::resolveCommandLineAgent(CommandLineAgent agent)
{
    if (commandLineAgentTerminal(agent))
        return;
    const NewTerminalResolution resolution = commandLineAgentResolution(agent);
    if (resolution.asks())
        return;
    if (const std::optional<QUuid> documentID = resolution.start->documentID()) {
        if (EditorDocument *open = document(*documentID))
            startCommandLineAgent(agent, *open);
        return;
    }
    for (const WorkspaceFolder &folder : m_folders->workspaceFolders())
        if (TerminalBinding::folder(folder.url) == *resolution.start)
            return startCommandLineAgent(agent, folder);
}

void Workspace::startCommandLineAgent(CommandLineAgent agent, EditorDocument &document)
{
    startCommandLineAgent(agent, TerminalBinding::document(document.id()), document.displayName(),
                          TerminalSession::workingDirectory(document, m_folders->folderRoot()), document.url());
}

void Workspace::startCommandLineAgent(CommandLineAgent agent, const WorkspaceFolder &folder)
{
    startCommandLineAgent(agent, TerminalBinding::folder(folder.url), folder.title(), folder.url, std::nullopt);
}

void Workspace::startCommandLineAgent(CommandLineAgent agent, const TerminalBinding &binding, const QString &name,
                                      const QUrl &directory, const std::optional<QUrl> &file)
{
    endDockTerminal(agent);
    dockTerminalQuestions.remove(agent);
    const std::optional<QString> socketPath = editorContextSocketPath();
    dockTerminals.insert(agent, new TerminalSession(binding, 1, name, directory, socketPath, std::nullopt, file,
                                                    CommandLineAgents::invocation(agent, socketPath), this));
    emit changed();
}

void Workspace::askWhatCommandLineAgentIsAbout(CommandLineAgent agent)
{
    endDockTerminal(agent);
    dockTerminalQuestions.insert(agent);
    emit changed();
}

void Workspace::endDockTerminal(CommandLineAgent agent)
{
    const QPointer<TerminalSession> session = dockTerminals.take(agent);
    if (!session)
        return;
    session->close();
    // Later: the dock's page may still show it during this turn.
    session->deleteLater();
}

void Workspace::declineClaudeCodeSetup()
{
    // The standard domain, also from a window whose own defaults are another suite.
    UserDefaults::standard().setBool(true, claudeCodeSetupDeclinedKey);
    setOffersClaudeCodeSetup(false);
}
