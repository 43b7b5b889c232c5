/*
 * Keeps a window's list of open terminal sessions and the groups that arrange them, and decides
 * which session the panel shows. Sessions and groups are linked by id only, so lookups go from a
 * group's focused or listed ids to the open sessions. Operations that rearrange copy the groups,
 * alter the copy and hand it to setGroups(), which compares it with the current one. Reported
 * changes pass through noteChanged(), which merges them into one queued signal. The workspace is
 * held weakly, so each use first checks that it still exists.
 */
#include "Core/Terminals/TerminalController.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Folders/WindowFolders.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Workspace/Workspace.h"

#include <QMetaObject>

#include <algorithm>

TerminalController::TerminalController(Workspace &workspace, QObject *parent)
    : QObject(parent), m_workspace(&workspace)
{
}

// The sessions are children: they go with the controller, and each ends its shell as it goes.
TerminalController::~TerminalController() = default;

void TerminalController::setGroups(const TerminalGroups &groups)
{
    // Views may hand back the arrangement they were just given; an equal one ends here, without
    // another signal.
    if (groups == m_groups)
        return;
    m_groups = groups;
    noteChanged();
}

void TerminalController::setAskingForNewTerminal(bool asking)
{
    if (asking == m_isAskingForNewTerminal)
        return;
    m_isAskingForNewTerminal = asking;
    noteChanged();
}

void TerminalController::setAskingForSplit(bool asking)
{
    if (asking == m_isAskingForSplit)
        return;
    m_isAskingForSplit = asking;
    noteChanged();
}

TerminalPanes TerminalController::panes() const
{
    // With no groups, index 0 is already out of range, so callers get empty panes instead of an
    // invalid access.
    if (m_groups.activeIndex < 0 || m_groups.activeIndex >= m_groups.groups.size())
        return {};
    return m_groups.groups.at(m_groups.activeIndex);
}

TerminalSession *TerminalController::selectedSession() const
{
    const std::optional<QUuid> focused = panes().focused;
    // Null both when no pane is focused and when the focused id belongs to no open session.
    return focused ? session(*focused) : nullptr;
}

QList<TerminalSession *> TerminalController::visibleSessions() const
{
    QList<TerminalSession *> visible;
    for (const QUuid &id : panes().ids())
        if (TerminalSession *found = session(id))
            visible.append(found);
    return visible;
}

QList<TerminalSession *> TerminalController::orderedSessions() const
{
    QList<TerminalSession *> ordered;
    const QList<QUuid> grouped = m_groups.allIDs();
    for (const QUuid &id : grouped)
        if (TerminalSession *found = session(id))
            ordered.append(found);
    // Appends sessions that no group holds, so every open session can still be reached from a
    // list.
    for (TerminalSession *open : m_openSessions)
        if (!grouped.contains(open->id()))
            ordered.append(open);
    return ordered;
}

bool TerminalController::isAskingWhatToBindTo() const
{
    return panes().ids().isEmpty() || m_isAskingForNewTerminal;
}

TerminalSession *TerminalController::session(const QUuid &id) const
{
    const auto found = std::find_if(m_openSessions.cbegin(), m_openSessions.cend(),
                                    [&id](const TerminalSession *open) { return open->id() == id; });
    return found == m_openSessions.cend() ? nullptr : *found;
}

bool TerminalController::isInSplit(const TerminalSession &session) const
{
    const std::optional<qsizetype> index = m_groups.groupIndex(session.id());
    return index && m_groups.groups.at(*index).ids().size() > 1;
}

QList<WorkspaceFolder> TerminalController::availableFolders() const
{
    QList<WorkspaceFolder> available;
    for (const WorkspaceFolder &folder : workspaceFolders()) {
        // Compared as bindings, so a folder counts as taken even if its terminal was started with
        // another spelling of the path.
        const TerminalBinding binding = TerminalBinding::folder(folder.url);
        const bool taken = std::any_of(m_openSessions.cbegin(), m_openSessions.cend(), [&binding](const TerminalSession *open) {
            return open->binding() == binding && !open->pluginID();
        });
        if (!taken)
            available.append(folder);
    }
    return available;
}

NewTerminalResolution TerminalController::newTerminalResolution(const std::optional<QUuid> &activeDocument,
                                                                const QList<QUrl> &folders)
{
    // A document starts directly only when the window has no folders; without a document, exactly
    // one folder does. A document with one folder is already two choices, so it asks, as do two
    // folders or nothing at all.
    if (activeDocument)
        return folders.isEmpty() ? NewTerminalResolution{TerminalBinding::document(*activeDocument)} : NewTerminalResolution{};
    return folders.size() == 1 ? NewTerminalResolution{TerminalBinding::folder(folders.first())} : NewTerminalResolution{};
}

TerminalSession *TerminalController::resolveSelection()
{
    // While a chooser is up the user is about to decide, so nothing is started or switched behind
    // it.
    if (m_isAskingForNewTerminal || m_isAskingForSplit)
        return nullptr;
    TerminalSession *selected = selectedSession();
    const std::optional<TerminalBinding> current = selected ? std::optional(selected->binding()) : std::nullopt;
    EditorDocument *active = m_workspace ? m_workspace->activeDocument() : nullptr;
    const bool folderless = workspaceFolders().isEmpty();

    // Comes before the active document, so switching tabs doesn't take a focused folder terminal
    // off the screen.
    if (current && current->isFolder())
        return show(*current);
    if (active) {
        const TerminalBinding document = TerminalBinding::document(active->id());
        if (firstSession(document))
            return show(document);
        // Neither remembers a preference, since the user chose nothing here, nor insists on a new
        // terminal, so a pinned one left by the same file can be adopted.
        if (folderless || m_prefersDocumentTerminals)
            return startDocumentTerminal(*active, false, false);
    }
    // Here the selection is a document terminal, and the active tab, if there is one, has no
    // terminal and may not start one by itself. The selection stays.
    if (current)
        return show(*current);
    // Groups without a single open session would leave dead panes on screen; clearing them makes
    // the panel ask.
    if (m_openSessions.isEmpty() && !m_groups.groups.isEmpty())
        setGroups({});
    return nullptr;
}

TerminalSession *TerminalController::requestNewTerminal()
{
    EditorDocument *active = m_workspace ? m_workspace->activeDocument() : nullptr;
    QList<QUrl> folderURLs;
    for (const WorkspaceFolder &folder : workspaceFolders())
        folderURLs.append(folder.url);
    const NewTerminalResolution resolution =
        newTerminalResolution(active ? std::optional(active->id()) : std::nullopt, folderURLs);
    // Passes alwaysNew, because the user asked for one more terminal even if the document already
    // has one.
    if (resolution.start && !resolution.start->isFolder() && active)
        return startDocumentTerminal(*active, false, true);
    // The resolution carries only a binding; the window's own folder entry is looked up again, as
    // starting needs it.
    if (resolution.start && resolution.start->isFolder())
        if (const std::optional<WorkspaceFolder> folder = windowFolder(*resolution.start->folderURL()))
            return startFolderTerminal(*folder, true);
    setAskingForNewTerminal(true);
    focusChooser();
    return nullptr;
}

TerminalSession *TerminalController::show(const TerminalBinding &binding)
{
    TerminalSession *selected = selectedSession();
    if (selected && selected->binding() == binding)
        return selected;
    // Several sessions can share a binding. One in the group on screen wins over an older one
    // elsewhere, so the panel doesn't jump to another group needlessly; only then does the first
    // opened count.
    const QList<QUuid> onScreen = panes().ids();
    TerminalSession *chosen = nullptr;
    for (TerminalSession *open : m_openSessions) {
        if (open->binding() == binding && onScreen.contains(open->id())) {
            chosen = open;
            break;
        }
    }
    if (!chosen)
        chosen = firstSession(binding);
    return chosen ? showSession(chosen) : nullptr;
}

TerminalSession *TerminalController::showSession(TerminalSession *session)
{
    TerminalGroups groups = m_groups;
    groups.show(session->id());
    setGroups(groups);
    return session;
}

TerminalSession *TerminalController::firstSession(const TerminalBinding &binding) const
{
    const auto found = std::find_if(m_openSessions.cbegin(), m_openSessions.cend(),
                                    [&binding](const TerminalSession *open) { return open->binding() == binding; });
    return found == m_openSessions.cend() ? nullptr : *found;
}

void TerminalController::select(TerminalSession &session)
{
    // A session this controller doesn't hold, such as one already closed, must not enter the
    // groups.
    if (!m_openSessions.contains(&session))
        return;
    // A chooser left up would make resolveSelection() answer none despite the selection.
    setAskingForNewTerminal(false);
    setAskingForSplit(false);
    showSession(&session);
}

void TerminalController::focusPane(const TerminalSession &session)
{
    const std::optional<qsizetype> index = m_groups.groupIndex(session.id());
    if (!index)
        return;
    // Index and focus change in one copy, so a single setGroups() call applies both.
    TerminalGroups groups = m_groups;
    groups.activeIndex = *index;
    groups.groups[*index].focus(session.id());
    setGroups(groups);
}

bool TerminalController::requestSplitTerminal()
{
    if (!panes().canSplit())
        return false;
    setAskingForSplit(true);
    focusChooser();
    return true;
}

void TerminalController::focusChooser()
{
    emit chooserFocusRequested();
}

void TerminalController::join(const TerminalSession &session, const TerminalSession &beside)
{
    // Arranging by hand counts as leaving the choosers, as in separate() and place().
    setAskingForNewTerminal(false);
    setAskingForSplit(false);
    TerminalGroups groups = m_groups;
    groups.join(session.id(), beside.id());
    setGroups(groups);
}

void TerminalController::separate(const TerminalSession &session)
{
    setAskingForNewTerminal(false);
    setAskingForSplit(false);
    TerminalGroups groups = m_groups;
    groups.separate(session.id());
    setGroups(groups);
}

void TerminalController::place(const TerminalSession &session, const TerminalSession *before)
{
    setAskingForNewTerminal(false);
    setAskingForSplit(false);
    TerminalGroups groups = m_groups;
    groups.place(session.id(), before ? std::optional(before->id()) : std::nullopt);
    setGroups(groups);
}

void TerminalController::close(TerminalSession &session, bool askingWhatIsNext)
{
    // Makes a second close of the same session harmless: detach() runs once for each.
    if (!m_openSessions.contains(&session))
        return;
    setAskingForSplit(false);
    // Leaves the list before its shell ends, so anything that looks up sessions during detach() no
    // longer finds it.
    m_openSessions.removeAll(&session);
    detach(session);
    TerminalGroups groups = m_groups;
    groups.remove(session.id());
    setGroups(groups);
    // Evaluated after the removal, so closing the last session never sets this flag; the empty
    // panel asks anyway.
    setAskingForNewTerminal(askingWhatIsNext && !m_openSessions.isEmpty());
    stopWatchingIfIdle();
    // Needed even if the groups stayed equal, as when the session was in no group: the list itself
    // has changed.
    noteChanged();
}

void TerminalController::closeAllSessions()
{
    // The member is emptied first, so code that runs while the sessions close sees no open ones;
    // the loop works on the local list.
    const QList<TerminalSession *> sessions = std::exchange(m_openSessions, {});
    for (TerminalSession *session : sessions)
        detach(*session);
    setGroups({});
    setAskingForNewTerminal(false);
    setAskingForSplit(false);
    stopWatchingIfIdle();
    noteChanged();
}

void TerminalController::detach(TerminalSession &session)
{
    session.close();
    // Later: a view may still be showing it during this turn.
    session.deleteLater();
}

void TerminalController::stopWatchingIfIdle()
{
    // The workspace counts terminals as one writer, switched on by install(); it goes off only
    // with the last session, not with each.
    if (m_openSessions.isEmpty())
        noteTerminalWriter(false);
}

void TerminalController::noteTerminalWriter(bool isActive)
{
    if (m_workspace)
        m_workspace->noteExternalWriter(Workspace::ExternalWriter::terminal, isActive);
}

QList<WorkspaceFolder> TerminalController::workspaceFolders() const
{
    return m_workspace ? m_workspace->folders().workspaceFolders() : QList<WorkspaceFolder>{};
}

std::optional<QUrl> TerminalController::folderRoot() const
{
    return m_workspace ? m_workspace->folders().folderRoot() : std::nullopt;
}

std::optional<WorkspaceFolder> TerminalController::windowFolder(const QUrl &url) const
{
    // Matches by binding, so "/w/./a" finds the window's folder "/w/a". The answer is the window's
    // entry, not the URL passed in.
    const TerminalBinding wanted = TerminalBinding::folder(url);
    for (const WorkspaceFolder &folder : workspaceFolders())
        if (TerminalBinding::folder(folder.url) == wanted)
            return folder;
    return std::nullopt;
}

void TerminalController::noteChanged()
{
    // Many steps of one operation, one repaint.
    if (std::exchange(m_changePending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset before emitting, so a change that a receiver makes in response queues a signal
            // of its own instead of being lost.
            m_changePending = false;
            emit changed();
        },
        Qt::QueuedConnection);
}
