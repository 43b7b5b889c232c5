#include "Core/Workspace/Workspace.h"

#include "Core/Session/WindowSession.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"

#include <QPointer>

// How tabs and documents leave a window: a tab closes in one pane, a document leaves with its
// last tab or when a command closes it everywhere, and only then is the user asked about its
// unsaved changes.

namespace {

// The documents as a command found them, each followed in case an answer closes it meanwhile.
QList<QPointer<EditorDocument>> followed(const QList<EditorDocument *> &documents)
{
    return {documents.cbegin(), documents.cend()};
}

} // namespace

bool Workspace::confirmClose(EditorDocument &document)
{
    // A plug-in's buffer is the plug-in's to make again.
    if (!document.isDirty() || document.origin().isVirtual())
        return true;
    const int answer = ask(Alert{Alert::Style::warning,
                                 QStringLiteral("Save changes to “%1” before closing?").arg(document.displayName()),
                                 QStringLiteral("Your changes will be lost if you don’t save them."),
                                 {QStringLiteral("Save"), QStringLiteral("Don’t Save"), QStringLiteral("Cancel")}});
    if (answer == 0)
        return save(&document);
    return answer == 1;
}

void Workspace::forget(EditorDocument &document)
{
    const QUuid id = document.id();
    const QList<qsizetype> panes = groupIndices(id);
    for (auto pane = panes.crbegin(); pane != panes.crend(); ++pane) {
        document.discardSession(m_groups.at(*pane).id);
        removeFromGroup(*pane, id);
    }
    release(document);

    // The places keep their file, so Back and Forward can open it again.
    QList<EditorGroup> groups = m_groups;
    for (EditorGroup &group : groups) {
        for (NavigationPlace &place : group.history.places)
            if (place.documentID == id)
                place.documentID.reset();
        group.history.normalise();
    }
    if (groups != m_groups)
        setGroups(groups);
}

void Workspace::release(EditorDocument &document)
{
    closeUnpinnedTerminals(document);
    m_session->snapshots().remove(document.id());
    QList<EditorDocument *> remaining = m_documents;
    remaining.removeAll(&document);
    setDocuments(remaining);
    // Later, not now: the caller and the views may still hold it during this turn.
    document.deleteLater();
}

void Workspace::closeUnpinnedTerminals(const EditorDocument &document)
{
    // A pinned terminal outlives its tab; a tab that reopens the file takes it over.
    const TerminalBinding binding = TerminalBinding::document(document.id());
    const QList<TerminalSession *> sessions = m_terminals->openSessions();
    for (TerminalSession *session : sessions)
        if (session->binding() == binding && !session->isPinnedByUser())
            m_terminals->close(*session, false);
}

bool Workspace::closeTab(EditorDocument &document, qsizetype paneIndex)
{
    if (paneIndex < 0 || paneIndex >= m_groups.size() || !m_groups.at(paneIndex).documentIDs.contains(document.id()))
        return true;
    const bool isLastTab = groupIndices(document.id()).size() == 1;
    if (isLastTab && !confirmClose(document))
        return false;
    const QUuid paneID = m_groups.at(paneIndex).id;
    removeFromGroup(paneIndex, document.id());
    document.discardSession(paneID);
    if (isLastTab)
        release(document);
    m_symbols->refresh();
    return true;
}

void Workspace::closeOthersInPane(EditorDocument &keeping, qsizetype paneIndex)
{
    if (paneIndex < 0 || paneIndex >= m_groups.size())
        return;
    for (const QPointer<EditorDocument> &document : followed(documents(m_groups.at(paneIndex))))
        if (document && document != &keeping && paneIndex < m_groups.size())
            closeTab(*document, paneIndex);
}

bool Workspace::closeAll()
{
    // Closing everything includes the files still on their way in.
    cancelExternalOpening();
    const QList<QPointer<EditorDocument>> open = followed(m_documents);
    for (auto document = open.crbegin(); document != open.crend(); ++document) {
        if (!*document || !m_documents.contains(*document))
            continue;
        if (!confirmClose(**document))
            return false;
        forget(**document);
        m_symbols->refresh();
    }
    return true;
}

void Workspace::closeOthers(EditorDocument &keeping)
{
    for (const QPointer<EditorDocument> &document : followed(m_documents)) {
        if (!document || document->id() == keeping.id() || !m_documents.contains(document))
            continue;
        if (confirmClose(*document)) {
            forget(*document);
            m_symbols->refresh();
        }
    }
}

void Workspace::closeSaved()
{
    for (const QPointer<EditorDocument> &document : followed(m_documents))
        if (document && m_documents.contains(document) && !document->isDirty()) {
            forget(*document);
            m_symbols->refresh();
        }
}

bool Workspace::rename(EditorDocument &document, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (!document.isUntitled() || trimmed.isEmpty())
        return false;
    document.setCustomName(trimmed);
    emit changed();
    return true;
}
