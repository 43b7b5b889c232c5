#pragma once

#include <QString>

// What one line of a sidebar list shows: a mark, a name, and something small at the end.
struct SidebarRow {
    QString text;
    QString tooltip;
    // The symbol drawn in the mark column; ignored for an unsaved document, which gets a dot.
    QString markSymbol;
    bool unsaved = false;
    // Small text at the trailing end (a line number), or a blue symbol there (a bookmark).
    QString trailingText;
    QString trailingSymbol;
    bool isSelected = false;

    friend bool operator==(const SidebarRow &, const SidebarRow &) = default;
};
