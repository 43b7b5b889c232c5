/*
 * A start runs in two steps: commandLineAgentResolution weighs the active document and the
 * window's folders, then resolveCommandLineAgent turns the resulting binding back into a document
 * or folder and starts the agent there. Both overloads of startCommandLineAgent end in
 * m_dockTerminals, which keeps the sessions and the questions being asked.
 */
#include "Core/Workspace/Workspace.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Terminals/DockTerminals.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Platform/UserDefaults.h"

// What the right dock's command-line agents are about: a document or a folder of the window,
// started when the choice is obvious and asked about otherwise.

TerminalSession *Workspace::commandLineAgentTerminal(CommandLineAgent agent) const
{
    return m_dockTerminals->session(agent);
}

NewTerminalResolution Workspace::commandLineAgentResolution(CommandLineAgent agent) const
{
    // While the agent's question is open, the active document and folders are not consulted, so
    // they cannot answer it for the user.
    if (m_dockTerminals->isAsking(agent))
        return {};
    QList<QUrl> folders;
    for (const WorkspaceFolder &folder : m_folders->workspaceFolders())
        folders << folder.url;
    const EditorDocument *active = activeDocument();
    return TerminalController::newTerminalResolution(active ? std::optional(active->id()) : std::nullopt, folders);
}

void Workspace::resolveCommandLineAgent(CommandLineAgent agent)
{
    // An agent that already has a terminal keeps it, so repeated calls do not start a second.
    if (commandLineAgentTerminal(agent))
        return;
    const NewTerminalResolution resolution = commandLineAgentResolution(agent);
    if (resolution.asks())
        return;
    // The binding holds only an id, so the document is looked up again. If it is not found nothing
    // starts, and the folders are not tried instead.
    if (const std::optional<QUuid> documentID = resolution.start->documentID()) {
        if (EditorDocument *open = document(*documentID))
            startCommandLineAgent(agent, *open);
        return;
    }
    // The start needs the whole folder, for its title, so each one's binding is compared with the
    // resolved one until the first match.
    for (const WorkspaceFolder &folder : m_folders->workspaceFolders())
        if (TerminalBinding::folder(folder.url) == *resolution.start)
            return startCommandLineAgent(agent, folder);
}

void Workspace::startCommandLineAgent(CommandLineAgent agent, EditorDocument &document)
{
    m_dockTerminals->start(agent, TerminalBinding::document(document.id()), document.displayName(),
                           TerminalSession::workingDirectory(document, m_folders->folderRoot()), document.url(),
                           editorContextSocketPath());
}

void Workspace::startCommandLineAgent(CommandLineAgent agent, const WorkspaceFolder &folder)
{
    // The folder serves as binding and working directory alike, and there is no file url to pass
    // on.
    m_dockTerminals->start(agent, TerminalBinding::folder(folder.url), folder.title(), folder.url, std::nullopt,
                           editorContextSocketPath());
}

void Workspace::askWhatCommandLineAgentIsAbout(CommandLineAgent agent)
{
    m_dockTerminals->ask(agent);
}

