/*
 * Keeps the window's panes: each is a group with an ordered list of document ids and at most one
 * selected id, and a document may have tabs in several. Changes are made on a copy of m_groups and
 * handed to updateGroups, which publishes them if they differ, while makeActive does the same for
 * the active pane. A document has a separate session per pane, so a tab that changes pane must
 * take its session along. The stepping and activating methods build on insert, reorder and
 * removeFromGroup, then ask for the symbols to be refreshed.
 */
#include "Core/Workspace/Workspace.h"

#include "Core/Documents/DocumentSession.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// The index `offset` places from `index` among `count`, wrapping around either way. A true
// modulo: offsets of any size, negative ones included, give an index in range.
qsizetype wrapped(qsizetype index, qsizetype offset, qsizetype count)
{
    // The remainder takes the sign of the sum in C++: index 0, offset -4 and count 3 give -1,
    // which becomes 2. The count must not be zero.
    const qsizetype sum = (index + offset) % count;
    return sum < 0 ? sum + count : sum;
}

bool isIndex(qsizetype index, qsizetype count)
{
    return index >= 0 && index < count;
}

} // namespace

// --- Layout and splitting ------------------------------------------------------------------

void Workspace::setLayout(SplitLayout layout)
{
    const qsizetype count = SplitLayouts::paneCount(layout);
    QList<EditorGroup> groups = m_groups;
    while (groups.size() < count)
        groups.append(EditorGroup{});
    // Each surplus pane ends up in the last kept one, in pane order.
    while (groups.size() > count) {
        // Taking at count removes the first surplus pane each time. Going from A, B, C to one pane
        // folds B into A, then C.
        const EditorGroup removed = groups.takeAt(count);
        EditorGroup &kept = groups[count - 1];
        fold(removed, kept);
        // The kept pane's own selection wins. A removed pane's selection fills in just where there
        // was none, and only if its tab really arrived.
        if (!kept.selectedID && removed.selectedID && kept.documentIDs.contains(*removed.selectedID))
            kept.selectedID = removed.selectedID;
    }
    // Published before the layout, so that whoever hears layoutChanged finds the right number of
    // panes.
    updateGroups(groups);
    if (m_layout != layout) {
        m_layout = layout;
        emit layoutChanged();
        emit changed();
    }
    const bool activeKept = std::any_of(m_groups.cbegin(), m_groups.cend(),
                                        [this](const EditorGroup &group) { return group.id == m_activeGroupID; });
    // The active pane was folded away, so its nearest surviving place is taken, at most the last
    // pane.
    if (!activeKept)
        makeActive(m_groups.at(std::min(m_groups.size() - 1, activeGroupIndex())).id);
    m_symbols->refreshSoon();
}

// Moves the tabs of a pane about to vanish to the end of another. It edits the caller's copy, and
// nothing is published until setLayout does so. Ids without a document are dropped.
void Workspace::fold(const EditorGroup &removed, EditorGroup &into)
{
    for (const QUuid &id : removed.documentIDs) {
        EditorDocument *held = document(id);
        if (!held)
            continue;
        // One pane cannot hold a document twice, so the session already in the kept pane stays and
        // the other is discarded.
        if (into.documentIDs.contains(id)) {
            held->discardSession(removed.id);
            continue;
        }
        into.documentIDs.append(id);
        held->moveSession(removed.id, into.id);
    }
}

void Workspace::splitEditor()
{
    // Without a next layout there is nothing to split into, and the panes stay as they are.
    const std::optional<SplitLayout> next = SplitLayouts::nextSplit(m_layout);
    if (!next)
        return;
    EditorDocument *active = activeDocument();
    const std::optional<QUuid> shown = active ? std::optional(active->id()) : std::nullopt;
    setLayout(*next);
    // setLayout appends new panes at the end, so the last one is the one to fill. The active
    // document is cloned, not moved: a single pane showing A becomes two, both showing A.
    const qsizetype last = m_groups.size() - 1;
    if (shown)
        clone(*shown, last);
    makeActive(m_groups.at(last).id);
    m_symbols->refreshSoon();
}

// --- Stepping between panes and tabs -------------------------------------------------------

void Workspace::focusGroup(qsizetype offset)
{
    if (m_groups.size() <= 1)
        return;
    makeActive(m_groups.at(wrapped(activeGroupIndex(), offset, m_groups.size())).id);
    m_symbols->refreshSoon();
    // Has to follow makeActive, since it acts on whichever pane is active by then.
    focusEditorInActiveGroup();
}

void Workspace::selectTab(qsizetype offset)
{
    const EditorGroup &group = m_groups.at(activeGroupIndex());
    const QList<EditorDocument *> tabs = documents(group);
    if (tabs.isEmpty())
        return;
    const auto selected = std::find_if(tabs.cbegin(), tabs.cend(), [&group](const EditorDocument *tab) {
        return group.selectedID == tab->id();
    });
    // With no tab selected, counting starts from the first, so an offset of 1 picks the second.
    const qsizetype index = selected == tabs.cend() ? 0 : selected - tabs.cbegin();
    // select prefers the active pane, so a tab that is also open elsewhere is chosen here.
    select(*tabs.at(wrapped(index, offset, tabs.size())));
}

void Workspace::selectTabNumber(qsizetype number)
{
    const QList<EditorDocument *> tabs = documents(m_groups.at(activeGroupIndex()));
    // Numbers start at 1, and one beyond the last tab does nothing instead of being clamped.
    if (number >= 1 && number <= tabs.size())
        select(*tabs.at(number - 1));
}

void Workspace::moveActiveTab(qsizetype offset)
{
    EditorDocument *active = activeDocument();
    if (!active)
        return;
    const QUuid id = active->id();
    const qsizetype source = activeGroupIndex();
    // A lone pane is split to give the tab somewhere to go. splitEditor would not do, as it leaves
    // a copy of the tab behind.
    if (m_groups.size() == 1)
        if (const std::optional<SplitLayout> next = SplitLayouts::nextSplit(m_layout))
            setLayout(*next);
    // Worked out after the split, with the new pane count: from pane 0 of 2, an offset of -1 gives
    // pane 1. The source index still holds, because panes are appended.
    const qsizetype target = wrapped(source, offset, m_groups.size());
    if (EditorDocument *moving = document(id)) {
        // Reached when the offset comes full circle or no split was possible. The tab then goes to
        // the end of its own pane.
        if (target == source) {
            reorder(id, source, std::nullopt);
        } else {
            removeFromGroup(source, id);
            // The session changes pane before insert publishes the tab there.
            moving->moveSession(m_groups.at(source).id, m_groups.at(target).id);
            insert(id, target, std::nullopt);
        }
    }
    makeActive(m_groups.at(target).id);
    m_symbols->refreshSoon();
}

// --- Activating and showing ----------------------------------------------------------------

void Workspace::activateGroup(qsizetype index)
{
    if (isIndex(index, m_groups.size()))
        activate(m_groups.at(index));
}

void Workspace::activate(const EditorGroup &group)
{
    // The caller may hold an outdated copy of a group, so it is looked up by id among the current
    // ones.
    const bool exists = std::any_of(m_groups.cbegin(), m_groups.cend(),
                                    [&group](const EditorGroup &held) { return held.id == group.id; });
    // Choosing the pane that is already active returns here, which leaves the welcome screen up.
    if (group.id == m_activeGroupID || !exists)
        return;
    if (m_isShowingWelcome)
        setShowingWelcome(false);
    makeActive(group.id);
    m_symbols->refreshSoon();
}

void Workspace::select(EditorDocument &document)
{
    if (m_isShowingWelcome)
        setShowingWelcome(false);
    // groupIndex favours the active pane, so focus moves to another pane just when the active one
    // lacks the document.
    if (const std::optional<qsizetype> index = groupIndex(document.id())) {
        QList<EditorGroup> groups = m_groups;
        groups[*index].selectedID = document.id();
        updateGroups(groups);
        makeActive(m_groups.at(*index).id);
    } else {
        // The document has no tab in any pane, so move appends one to the active pane and selects
        // it.
        move(document.id(), std::nullopt, activeGroupIndex(), std::nullopt);
    }
    m_symbols->refreshSoon();
}

// --- Placing tabs --------------------------------------------------------------------------

void Workspace::clone(const QUuid &documentID, qsizetype groupIndex)
{
    // insert checks the pane but not the document, so an unknown id is stopped here.
    if (isIndex(groupIndex, m_groups.size()) && document(documentID))
        insert(documentID, groupIndex, std::nullopt);
}

// Moves a tab between panes, within its pane, or into a pane if it had none. It does not make the
// target pane active; that is left to the caller.
void Workspace::move(const QUuid &documentID, std::optional<qsizetype> from, qsizetype toGroupIndex,
                     std::optional<qsizetype> at)
{
    EditorDocument *moving = document(documentID);
    if (!isIndex(toGroupIndex, m_groups.size()) || !moving)
        return;
    // A source that no longer holds the document is dropped, not refused, and the pane is looked
    // up instead.
    if (from && !(isIndex(*from, m_groups.size()) && m_groups.at(*from).documentIDs.contains(documentID)))
        from.reset();
    const std::optional<qsizetype> source = from ? from : groupIndex(documentID);
    if (!source) {
        insert(documentID, toGroupIndex, at);
    } else if (*source == toGroupIndex) {
        reorder(documentID, toGroupIndex, at);
    } else {
        removeFromGroup(*source, documentID);
        moving->moveSession(m_groups.at(*source).id, m_groups.at(toGroupIndex).id);
        insert(documentID, toGroupIndex, at);
    }
}

void Workspace::insert(const QUuid &documentID, qsizetype groupIndex, std::optional<qsizetype> at)
{
    if (!isIndex(groupIndex, m_groups.size()))
        return;
    QList<EditorGroup> groups = m_groups;
    EditorGroup &group = groups[groupIndex];
    // A document already in the pane is selected where it stands, and the requested position is
    // ignored.
    if (!group.documentIDs.contains(documentID)) {
        const qsizetype count = group.documentIDs.size();
        // The upper bound is count itself, which appends. With three tabs, 9 becomes 3 and -1
        // becomes 0.
        const qsizetype position = at ? std::clamp<qsizetype>(*at, 0, count) : count;
        group.documentIDs.insert(position, documentID);
    }
    group.selectedID = documentID;
    updateGroups(groups);
}

void Workspace::reorder(const QUuid &documentID, qsizetype groupIndex, std::optional<qsizetype> to)
{
    if (!isIndex(groupIndex, m_groups.size()))
        return;
    QList<EditorGroup> groups = m_groups;
    QList<QUuid> &tabs = groups[groupIndex].documentIDs;
    const qsizetype current = tabs.indexOf(documentID);
    if (current < 0)
        return;
    // The destination is the tab's index after the move: A, B, C with A sent to 2 gives B, C, A.
    // The list holds at least this tab, so the clamp's bounds are in order.
    const qsizetype destination = std::clamp<qsizetype>(to.value_or(tabs.size() - 1), 0, tabs.size() - 1);
    if (destination == current)
        return;
    tabs.move(current, destination);
    updateGroups(groups);
}

void Workspace::removeFromGroup(qsizetype groupIndex, const QUuid &documentID)
{
    if (!isIndex(groupIndex, m_groups.size()))
        return;
    QList<EditorGroup> groups = m_groups;
    EditorGroup &group = groups[groupIndex];
    const qsizetype place = group.documentIDs.indexOf(documentID);
    if (place < 0)
        return;
    group.documentIDs.removeAt(place);
    // The tab that slides into the gap is selected, or the new last one. From A, B, C, removing B
    // selects C, and removing C selects B. Removing a tab that was not selected changes no
    // selection.
    if (group.selectedID == documentID) {
        if (group.documentIDs.isEmpty())
            group.selectedID.reset();
        else
            group.selectedID = group.documentIDs.at(std::min(place, group.documentIDs.size() - 1));
    }
    updateGroups(groups);
}

QList<qsizetype> Workspace::groupIndices(const QUuid &documentID) const
{
    QList<qsizetype> found;
    for (qsizetype index = 0; index < m_groups.size(); ++index)
        if (m_groups.at(index).documentIDs.contains(documentID))
            found << index;
    return found;
}

// A document may be in several panes: the active one wins, then the first in pane order.
std::optional<qsizetype> Workspace::groupIndex(const QUuid &documentID) const
{
    const qsizetype active = activeGroupIndex();
    if (isIndex(active, m_groups.size()) && m_groups.at(active).documentIDs.contains(documentID))
        return active;
    const QList<qsizetype> holding = groupIndices(documentID);
    return holding.isEmpty() ? std::nullopt : std::optional(holding.first());
}

// --- Sessions and focus --------------------------------------------------------------------

DocumentSession *Workspace::editorSession(EditorDocument &document)
{
    // The active document answers with the active pane's session. Another document gives its first
    // existing session, and one without sessions uses its unplaced pane id.
    if (&document == activeDocument())
        return document.session(m_activeGroupID);
    if (!document.sessions().empty())
        return document.sessions().front().get();
    return document.session(document.unplacedPaneID());
}

// Returns whether the pane now hosts a different document than before. A pane hosting its first
// document counts as changed.
bool Workspace::noteEditorHosted(DocumentSession &session, const QUuid &documentID, const QUuid &paneID)
{
    // Panes that no longer exist are cleared out first, so the record does not grow as layouts
    // change. The erase call gives the next entry, hence no increment in the loop head.
    for (auto entry = documentsLastHosted.begin(); entry != documentsLastHosted.end();) {
        const QUuid pane = entry.key();
        const bool kept = std::any_of(m_groups.cbegin(), m_groups.cend(),
                                      [&pane](const EditorGroup &group) { return group.id == pane; });
        entry = kept ? std::next(entry) : documentsLastHosted.erase(entry);
    }
    // Compared before the insert below, which overwrites the previous id.
    const auto previous = documentsLastHosted.constFind(paneID);
    const bool same = previous != documentsLastHosted.cend() && *previous == documentID;
    documentsLastHosted.insert(paneID, documentID);
    if (same)
        return false;
    // Only the active pane takes the keyboard: a pane whose tab was moved out from under it
    // must not take the focus, and with it the active pane, from the pane the tab went to.
    if (paneID == m_activeGroupID && !session.isEditorAreaCollapsed())
        session.focusTextView();
    return true;
}

void Workspace::noteEditorFocused(DocumentSession &session)
{
    const QUuid paneID = session.paneID();
    const auto pane = std::find_if(m_groups.cbegin(), m_groups.cend(),
                                   [&paneID](const EditorGroup &group) { return group.id == paneID; });
    EditorDocument *shown = owner(session);
    if (pane == m_groups.cend() || !shown)
        return;
    if (m_activeGroupID == paneID && pane->selectedID == shown->id())
        return;
    // The active pane's view shows another tab's editor for a turn after a tab is chosen: the
    // window coming forward then hands that editor the keyboard, which must not choose its
    // tab again over the one just opened.
    if (m_activeGroupID == paneID && pane->selectedID)
        return;
    // By now the pane is either inactive or has nothing selected. If it lacks a tab for the
    // document, it still becomes active but its selection stays.
    if (pane->documentIDs.contains(shown->id())) {
        QList<EditorGroup> groups = m_groups;
        // The iterator points into m_groups, so it serves to find the index in the copy and is not
        // used after updateGroups.
        groups[pane - m_groups.cbegin()].selectedID = shown->id();
        updateGroups(groups);
    }
    makeActive(paneID);
    m_symbols->refreshSoon();
}

// Compares addresses across the sessions of all open documents, and gives null if none of them
// owns this one.
EditorDocument *Workspace::owner(const DocumentSession &session) const
{
    for (EditorDocument *held : m_documents)
        for (const auto &candidate : held->sessions())
            if (candidate.get() == &session)
                return held;
    return nullptr;
}

void Workspace::observe(EditorDocument &document)
{
    // Weak pointers let the callback outlive the window or the document. Without them, the session
    // starts with its editor area shown and in source mode.
    document.setConfigureSession([self = QPointer<Workspace>(this), shown = QPointer<EditorDocument>(&document)](
                                     DocumentSession &session) {
        session.setEditorAreaCollapsed(self && self->isEditorAreaCollapsed());
        session.setPreviewMode(self && shown ? self->openingPreviewMode(*shown) : PreviewMode::source);
    });
    // A unique connection keeps a second observe call from announcing each change twice. It needs
    // a member function, as a lambda cannot be compared.
    connect(&document, &EditorDocument::willChange, this, &Workspace::announceDocumentChange, Qt::UniqueConnection);
}

// --- Publishing ----------------------------------------------------------------------------

void Workspace::updateGroups(const QList<EditorGroup> &groups)
{
    // Callers must pass an edited copy. Changing m_groups in place would make the two equal here,
    // and setGroups would not be called.
    if (groups != m_groups)
        setGroups(groups);
}

void Workspace::makeActive(const QUuid &groupID)
{
    if (groupID != m_activeGroupID)
        setActiveGroupID(groupID);
}
