#pragma once

#include "Terminal/TerminalCell.h"

#include <string>
#include <vector>

// One row of the screen or of the scroll-back: its cells, and the combining characters of the
// few cells that have them, kept aside so that a cell stays small.
struct TerminalRow {
    struct Combining {
        int column = 0;
        std::u32string characters; // what follows the cell's base character

        bool operator==(const Combining &) const = default;
    };

    std::vector<TerminalCell> cells;
    std::vector<Combining> combining;
    // Every cell from here on is a default blank, so that erasing a row costs what was
    // written to it, not its width: a line of "y" scrolled off clears one cell, not 120.
    int extent = 0;
    // The row's line goes on in the next row: the child's text reached the right edge and the
    // terminal carried it over (a soft wrap), rather than the child ending the line. Rows are
    // joined back along these when the width changes, and a copy joins them without a break.
    bool wrapped = false;

    const std::u32string *combiningAt(int column) const
    {
        for (const Combining &entry : combining)
            if (entry.column == column)
                return &entry.characters;
        return nullptr;
    }
    // Forgets the combining characters of columns [from, to).
    void dropCombining(int from, int to)
    {
        if (combining.empty())
            return;
        std::erase_if(combining, [from, to](const Combining &entry) { return entry.column >= from && entry.column < to; });
    }
};
