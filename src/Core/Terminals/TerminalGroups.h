#pragma once

#include "Core/Terminals/TerminalPanes.h"

#include <QList>
#include <QUuid>

#include <optional>

// The split groups of a window's terminal panel, in the order of the panel's group list, and
// the one on screen. Each terminal id is in one group at most; a group that loses its last
// pane is dropped. An operation whose conditions do not hold leaves the value as it was.
struct TerminalGroups {
    QList<TerminalPanes> groups;
    // The group on screen; 0 when there is none.
    qsizetype activeIndex = 0;

    std::optional<qsizetype> groupIndex(const QUuid &id) const;
    // Every group's ids, group by group.
    QList<QUuid> allIDs() const;

    // Makes `id`'s group the active one and focuses it there, or gives it a new active group
    // at the end.
    void show(const QUuid &id);
    // Puts an id that no group holds beside the active group's focused pane, or in a new group
    // when that group is full or nothing there is focused.
    void split(const QUuid &id);
    void remove(const QUuid &id);
    // Whether `id` may move into `other`'s group: they are in different groups and that group
    // has room.
    bool canJoin(const QUuid &id, const QUuid &other) const;
    // Moves `id` beside `other`, in `other`'s group, which becomes the active one.
    void join(const QUuid &id, const QUuid &other);
    // Moves `id` out of a group of several panes into a new active group right after it.
    void separate(const QUuid &id);
    // Moves `id` into a new active group of its own before `target`'s group, or at the end
    // when there is no target or no group holds it.
    void place(const QUuid &id, const std::optional<QUuid> &target);
    // Swaps `id`'s group with the one `offset` places away; the same group stays active.
    void moveGroup(const QUuid &id, qsizetype offset);

    friend bool operator==(const TerminalGroups &, const TerminalGroups &) = default;

private:
    void insertGroupShowing(qsizetype index, const QUuid &id);
    qsizetype insertionIndexBefore(const std::optional<QUuid> &target) const;
};
