// How the controller starts, numbers, adopts and restarts terminals.
#include "Core/Terminals/TerminalController.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Folders/WindowFolders.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Workspace/Workspace.h"

#include <QDir>

#include <algorithm>

// Tries three sources in turn: an open terminal of the document, a pinned one left by a closed tab
// of the same file, then a new one. With alwaysNew only the last applies.
TerminalSession *TerminalController::startDocumentTerminal(EditorDocument &document, bool remember, bool alwaysNew)
{
    // Set even if a terminal is reused: it records the user's choice, which resolveSelection()
    // reads later, and nothing here takes it back.
    if (remember)
        m_prefersDocumentTerminals = true;
    setAskingForNewTerminal(false);
    setAskingForSplit(false);
    const TerminalBinding binding = TerminalBinding::document(document.id());
    if (!alwaysNew) {
        if (TerminalSession *open = firstSession(binding))
            return showSession(open);
        // Adoption comes second, so a document that already has a terminal doesn't take over
        // another one.
        if (TerminalSession *adopted = adoptPinnedSession(document, binding))
            return showSession(adopted);
    }
    return install(makeDocumentSession(document), false);
}

TerminalSession *TerminalController::startFolderTerminal(const WorkspaceFolder &folder, bool alwaysNew)
{
    // Checked before the choosers are put away, because in this case one has to stay up.
    if (!windowFolder(folder.url)) {
        // The folder left the window since it was offered: ask again rather than start there.
        setAskingForSplit(false);
        setAskingForNewTerminal(true);
        return nullptr;
    }
    setAskingForNewTerminal(false);
    setAskingForSplit(false);
    if (!alwaysNew)
        if (TerminalSession *open = firstSession(TerminalBinding::folder(folder.url)))
            return showSession(open);
    return install(makeFolderSession(folder), false);
}

TerminalSession *TerminalController::splitTerminal(EditorDocument &document)
{
    // Only the split chooser is put away; the session then goes beside the focused pane rather
    // than into a group shown by itself.
    setAskingForSplit(false);
    return install(makeDocumentSession(document), true);
}

TerminalSession *TerminalController::splitTerminal(const WorkspaceFolder &folder)
{
    // A folder gone from the window keeps the split chooser up.
    if (!windowFolder(folder.url))
        return nullptr;
    setAskingForSplit(false);
    return install(makeFolderSession(folder), true);
}

TerminalController::PluginTerminal TerminalController::startPluginTerminal(const QString &pluginID, const QString &name,
                                                                          const QUrl &folder)
{
    setAskingForNewTerminal(false);
    setAskingForSplit(false);
    const TerminalBinding binding = TerminalBinding::folder(folder);
    // All three must match: the same plug-in may run differently named terminals in one folder,
    // and another plug-in may use the same name there.
    for (TerminalSession *open : m_openSessions)
        if (open->pluginID() == pluginID && open->name() == name && open->binding() == binding)
            return {showSession(open), false};
    return {install(makeSession(binding, nextInstance(binding, name), name, folder, pluginID, std::nullopt), false),
            true};
}

TerminalSession *TerminalController::startAnother(const TerminalSession &session)
{
    setAskingForNewTerminal(false);
    setAskingForSplit(false);
    // Numbered as the controller numbers terminals of that kind.
    const int instance = session.pluginID() ? nextInstance(session.binding(), session.name())
                                            : nextInstance(session.binding());
    // Takes the directory and file from the session itself, not from the document or window, so
    // this works after the tab or folder is gone.
    return install(makeSession(session.binding(), instance, session.name(), session.workingDirectory(),
                               session.pluginID(), session.file()),
                   false);
}

void TerminalController::restart(TerminalSession &session)
{
    const TerminalBinding binding = session.binding();
    if (const std::optional<QUrl> folder = binding.folderURL()) {
        // in_place fills the outer optional with an empty inner one: a file is given, and it is
        // none. A bare nullopt would leave the outer one empty, like the call without arguments
        // further down.
        session.restart(*folder, std::optional<std::optional<QUrl>>(std::in_place, std::nullopt));
        return;
    }
    // A binding that isn't a folder holds a document id, so the dereference is valid; the document
    // itself may be closed.
    EditorDocument *document = m_workspace ? m_workspace->document(*binding.documentID()) : nullptr;
    if (!document) {
        // A pinned terminal can outlive its tab. With no document to take a folder or file from,
        // it restarts without new values.
        session.restart();
        return;
    }
    // Read from the document now, since it may have been saved elsewhere since the terminal
    // started.
    session.restart(TerminalSession::workingDirectory(*document, folderRoot()),
                    std::optional<std::optional<QUrl>>(std::in_place, document->url()));
    if (session.name() != document->displayName())
        session.setName(document->displayName());
}

std::optional<TerminalBinding> TerminalController::sessionToAdopt(const std::optional<QUrl> &file,
                                                                  const QList<AdoptionCandidate> &candidates,
                                                                  const QSet<QUuid> &openDocumentIDs)
{
    // A document without a file has nothing to be recognized by, so it adopts nothing.
    if (!file)
        return std::nullopt;
    const QString target = QDir::cleanPath(file->path());
    for (const AdoptionCandidate &candidate : candidates) {
        const std::optional<QUuid> documentID = candidate.binding.documentID();
        // Folder bindings have no document id and drop out here, although they count as pinned. A
        // document that is still open keeps its terminals, even when it has the same file.
        if (!documentID || openDocumentIDs.contains(*documentID) || !candidate.isPinned || !candidate.file)
            continue;
        // "/w/./a.txt" and "/w/a.txt" match. The first match in the order given wins.
        if (QDir::cleanPath(candidate.file->path()) == target)
            return candidate.binding;
    }
    return std::nullopt;
}

TerminalSession *TerminalController::adoptPinnedSession(EditorDocument &document, const TerminalBinding &binding)
{
    // The rule itself is a static function over plain values; this collects them from the sessions
    // and the workspace's documents.
    QList<AdoptionCandidate> candidates;
    for (const TerminalSession *open : m_openSessions)
        candidates.append({open->binding(), open->file(), open->isPinnedByUser() || open->binding().isFolder()});
    QSet<QUuid> openDocumentIDs;
    if (m_workspace)
        for (const EditorDocument *open : m_workspace->documents())
            openDocumentIDs.insert(open->id());
    const std::optional<TerminalBinding> old = sessionToAdopt(document.url(), candidates, openDocumentIDs);
    if (!old)
        return nullptr;
    TerminalSession *first = nullptr;
    // Moves every session of the old binding, not just the pinned one, so none stays behind under
    // an id whose tab is gone. They keep their instance numbers, and the first opened is the one
    // to show.
    for (TerminalSession *open : m_openSessions) {
        if (open->binding() != *old)
            continue;
        // The old binding was returned as a copy, so changing a session here doesn't alter what
        // the loop compares with.
        open->setBinding(binding);
        open->setName(document.displayName());
        if (!first)
            first = open;
    }
    // A new binding or name doesn't touch the groups, so setGroups() wouldn't report it.
    if (first)
        noteChanged();
    return first;
}

// With instances 1 and 3 open the next is 4; with none open it is 1. A name narrows the count to
// sessions of that name, so differently named plug-in terminals in one folder each begin at 1.
int TerminalController::nextInstance(const TerminalBinding &binding, const std::optional<QString> &name) const
{
    // Numbers are not reused to fill gaps: one above the highest open.
    int highest = 0;
    for (const TerminalSession *open : m_openSessions)
        if (open->binding() == binding && (!name || open->name() == *name))
            highest = std::max(highest, open->instance());
    return highest + 1;
}

TerminalSession *TerminalController::makeDocumentSession(EditorDocument &document)
{
    const TerminalBinding binding = TerminalBinding::document(document.id());
    // The number is taken before the session joins the open list, so it doesn't count itself.
    return makeSession(binding, nextInstance(binding), document.displayName(),
                       TerminalSession::workingDirectory(document, folderRoot()), std::nullopt, document.url());
}

TerminalSession *TerminalController::makeFolderSession(const WorkspaceFolder &folder)
{
    const TerminalBinding binding = TerminalBinding::folder(folder.url);
    return makeSession(binding, nextInstance(binding), folder.title(), folder.url, std::nullopt,
                       std::nullopt);
}

TerminalSession *TerminalController::makeSession(const TerminalBinding &binding, int instance, const QString &name,
                                                 const QUrl &workingDirectory, const std::optional<QString> &pluginID,
                                                 const std::optional<QUrl> &file)
{
    const std::optional<QString> socketPath = m_workspace ? m_workspace->editorContextSocketPath() : std::nullopt;
    // Parented to the controller, which therefore owns it from here on, but it is in neither the
    // list nor a group until install().
    return new TerminalSession(binding, instance, name, workingDirectory, socketPath, pluginID, file, std::nullopt,
                               this);
}

TerminalSession *TerminalController::install(TerminalSession *session, bool splitting)
{
    // Listed before the groups name its id, so that session() can resolve the pane as soon as it
    // exists.
    m_openSessions.append(session);
    TerminalGroups groups = m_groups;
    if (splitting)
        groups.split(session->id());
    else
        groups.show(session->id());
    setGroups(groups);
    // Tells the workspace that a terminal may now change files; repeated for each new session, and
    // withdrawn by stopWatchingIfIdle().
    noteTerminalWriter(true);
    noteChanged();
    return session;
}
