/*
 * Edits an ordered list of pane groups together with the index of the active one. Lookups go from
 * a terminal id to its group's index, and edits inside a group are left to the group itself. New
 * groups are added through one helper, which also makes them active. Indexes go stale as soon as a
 * group is dropped, so operations that remove and then insert look them up again.
 */
#include "Core/Terminals/TerminalGroups.h"

#include <QtGlobal>

std::optional<qsizetype> TerminalGroups::groupIndex(const QUuid &id) const
{
    for (qsizetype index = 0; index < groups.size(); ++index) {
        if (groups[index].ids().contains(id))
            return index;
    }
    return std::nullopt;
}

QList<QUuid> TerminalGroups::allIDs() const
{
    QList<QUuid> all;
    for (const TerminalPanes &group : groups)
        all.append(group.ids());
    return all;
}

void TerminalGroups::show(const QUuid &id)
{
    if (const std::optional<qsizetype> index = groupIndex(id)) {
        activeIndex = *index;
        groups[*index].focus(id);
        return;
    }
    insertGroupShowing(groups.size(), id);
}

void TerminalGroups::split(const QUuid &id)
{
    if (groupIndex(id))
        return;
    // The range check also covers an empty list, where the active index is 0 but no group exists.
    if (activeIndex >= 0 && activeIndex < groups.size() && groups[activeIndex].canSplit())
        groups[activeIndex].split(id);
    else
        show(id);
}

void TerminalGroups::remove(const QUuid &id)
{
    const std::optional<qsizetype> index = groupIndex(id);
    if (!index)
        return;
    groups[*index].remove(id);
    if (!groups[*index].columns.isEmpty())
        return;
    groups.removeAt(*index);
    // Keeps the same group active when an earlier one goes: with three groups and index 2 active,
    // dropping group 0 makes it 1. If the active group itself was last, the clamp below picks the
    // new last one, or 0 for an empty list.
    if (*index < activeIndex)
        --activeIndex;
    activeIndex = qMin(activeIndex, qMax<qsizetype>(groups.size() - 1, 0));
}

bool TerminalGroups::canJoin(const QUuid &id, const QUuid &other) const
{
    const std::optional<qsizetype> from = groupIndex(id);
    const std::optional<qsizetype> to = groupIndex(other);
    if (id == other || !from || !to || *from == *to)
        return false;
    return groups[*to].ids().size() < TerminalPanes::maxPanes;
}

void TerminalGroups::join(const QUuid &id, const QUuid &other)
{
    if (!canJoin(id, other))
        return;
    remove(id);
    // Looked up after the removal, which may have dropped an earlier group and shifted this one.
    // It still exists, since `canJoin` made sure the two ids are in different groups.
    const qsizetype target = *groupIndex(other);
    groups[target].focus(other);
    groups[target].split(id);
    activeIndex = target;
}

void TerminalGroups::separate(const QUuid &id)
{
    const std::optional<qsizetype> index = groupIndex(id);
    if (!index || groups[*index].ids().size() < 2)
        return;
    groups[*index].remove(id);
    insertGroupShowing(*index + 1, id);
}

void TerminalGroups::place(const QUuid &id, const std::optional<QUuid> &target)
{
    const std::optional<qsizetype> index = groupIndex(id);
    if (target == id || !index)
        return;
    const bool alone = groups[*index].ids().size() == 1;
    // Already in place: a lone pane in group 1 whose target is in group 2, or that is last with no
    // target.
    if (alone && *index + 1 == insertionIndexBefore(target))
        return;
    remove(id);
    insertGroupShowing(insertionIndexBefore(target), id);
}

void TerminalGroups::moveGroup(const QUuid &id, qsizetype offset)
{
    const std::optional<qsizetype> index = groupIndex(id);
    // Compared this way round so that no offset, however large, overflows.
    if (!index || offset < -*index || offset >= groups.size() - *index)
        return;
    const qsizetype target = *index + offset;
    groups.swapItemsAt(*index, target);
    if (activeIndex == *index)
        activeIndex = target;
    else if (activeIndex == target)
        activeIndex = *index;
}

void TerminalGroups::insertGroupShowing(qsizetype index, const QUuid &id)
{
    TerminalPanes group;
    group.show(id);
    groups.insert(index, group);
    activeIndex = index;
}

// Where a group put before `target`'s group goes: that group's index, or the end of the list
// when there is no target or no group holds it.
qsizetype TerminalGroups::insertionIndexBefore(const std::optional<QUuid> &target) const
{
    const std::optional<qsizetype> index = target ? groupIndex(*target) : std::nullopt;
    return index.value_or(groups.size());
}
