#include "Core/Terminals/TerminalPanes.h"

#include <QtGlobal>

#include <utility>

QList<QUuid> TerminalPanes::ids() const
{
    QList<QUuid> all;
    for (const QList<QUuid> &column : columns)
        all.append(column);
    return all;
}

bool TerminalPanes::canSplit() const
{
    return focusedPosition().has_value() && paneCount() < maxPanes;
}

std::optional<QUuid> TerminalPanes::idAfterFocused() const
{
    const QList<QUuid> all = ids();
    const qsizetype index = focused ? all.indexOf(*focused) : -1;
    if (all.size() < 2 || index < 0)
        return std::nullopt;
    return all[(index + 1) % all.size()];
}

void TerminalPanes::show(const QUuid &id)
{
    if (position(id)) {
        focus(id);
        return;
    }
    if (const std::optional<Slot> slot = focusedPosition()) {
        at(*slot) = id;
        focused = id;
        return;
    }
    // Only an empty group has nothing focused, so a new column never passes the limit. Should
    // that ever stop holding, the panes stay as they are rather than grow past what the panel
    // can lay out.
    Q_ASSERT(paneCount() < maxPanes);
    if (paneCount() >= maxPanes)
        return;
    columns.append(QList<QUuid>{id});
    focused = id;
}

void TerminalPanes::split(const QUuid &id)
{
    const std::optional<Slot> slot = focusedPosition();
    if (!canSplit() || !slot || position(id))
        return;
    if (columns.size() > 1)
        columns[slot->column].insert(slot->row + 1, id);
    else
        columns.insert(slot->column + 1, QList<QUuid>{id});
    focused = id;
}

void TerminalPanes::remove(const QUuid &id, const std::optional<QUuid> &fallback)
{
    const std::optional<Slot> slot = position(id);
    if (!slot)
        return;
    QList<QUuid> &column = columns[slot->column];
    column.removeAt(slot->row);
    const bool columnRemoved = column.isEmpty();
    if (columnRemoved)
        columns.removeAt(slot->column);

    if (columns.isEmpty() && fallback && *fallback != id) {
        columns = {QList<QUuid>{*fallback}};
        focused = fallback;
        return;
    }
    if (focused == id)
        focused = focusAfterRemoving(*slot, columnRemoved);
}

void TerminalPanes::focus(const QUuid &id)
{
    if (focused != id && position(id))
        focused = id;
}

void TerminalPanes::move(const QUuid &id, qsizetype offset)
{
    const QList<QUuid> all = ids();
    const qsizetype index = all.indexOf(id);
    // Compared this way round so that no offset, however large, overflows.
    if (index < 0 || offset < -index || offset >= all.size() - index)
        return;
    const Slot from = *position(id);
    const Slot to = *position(all[index + offset]);
    std::swap(at(from), at(to));
}

qsizetype TerminalPanes::paneCount() const
{
    qsizetype count = 0;
    for (const QList<QUuid> &column : columns)
        count += column.size();
    return count;
}

std::optional<TerminalPanes::Slot> TerminalPanes::position(const QUuid &id) const
{
    for (qsizetype column = 0; column < columns.size(); ++column) {
        if (const qsizetype row = columns[column].indexOf(id); row >= 0)
            return Slot{column, row};
    }
    return std::nullopt;
}

std::optional<TerminalPanes::Slot> TerminalPanes::focusedPosition() const
{
    return focused ? position(*focused) : std::nullopt;
}

// The pane nearest to the one removed from `removed`: the one that slid into its row, or the
// one above it, in its own column; else the top of the column that took the removed column's
// place, or of the last column.
std::optional<QUuid> TerminalPanes::focusAfterRemoving(Slot removed, bool columnRemoved) const
{
    if (!columnRemoved) {
        const QList<QUuid> &column = columns[removed.column];
        return column[qMin(removed.row, column.size() - 1)];
    }
    if (columns.isEmpty())
        return std::nullopt;
    return columns[qMin(removed.column, columns.size() - 1)].first();
}
