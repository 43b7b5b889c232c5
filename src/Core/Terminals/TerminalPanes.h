#pragma once

#include <QList>
#include <QUuid>

#include <optional>

// One split group of a window's terminal panel: up to three terminals side by side in columns,
// each column stacked top to bottom, one of them focused. It holds terminal ids only, never
// sessions: replacing or removing a pane here starts or ends no shell.
//
// The operations keep these true: no column is empty, an id appears once, there are at most
// `maxPanes` ids, and `focused` is one of them, set whenever there is any. An operation whose
// conditions do not hold leaves the value as it was.
struct TerminalPanes {
    static constexpr qsizetype maxPanes = 3;

    // Left to right; each column top to bottom.
    QList<QList<QUuid>> columns;
    std::optional<QUuid> focused;

    // Column by column, each top to bottom.
    QList<QUuid> ids() const;
    // A pane is focused and there is room for one more beside it.
    bool canSplit() const;
    // The id after the focused one in `ids`, wrapping round; none unless several panes are
    // shown and one is focused.
    std::optional<QUuid> idAfterFocused() const;

    // Focuses `id` when it is already a pane; else puts it in the focused pane's place, or in a
    // new column when nothing is focused, and focuses it.
    void show(const QUuid &id);
    // Adds `id` beside the focused pane and focuses it: a single pane splits into two columns,
    // after that the focused column is stacked.
    void split(const QUuid &id);
    // When that leaves no panes, `fallback` (if it is another id) becomes the only pane.
    void remove(const QUuid &id, const std::optional<QUuid> &fallback = std::nullopt);
    void focus(const QUuid &id);
    // Swaps `id` with the pane `offset` places away in `ids`; the focus stays on the same id.
    void move(const QUuid &id, qsizetype offset);

    friend bool operator==(const TerminalPanes &, const TerminalPanes &) = default;

private:
    struct Slot {
        qsizetype column = 0;
        qsizetype row = 0;
    };

    qsizetype paneCount() const;
    std::optional<Slot> position(const QUuid &id) const;
    std::optional<Slot> focusedPosition() const;
    QUuid &at(Slot slot) { return columns[slot.column][slot.row]; }
    std::optional<QUuid> focusAfterRemoving(Slot removed, bool columnRemoved) const;
};
