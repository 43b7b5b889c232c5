#pragma once

#include "Core/Panes/NavigationPlace.h"

#include <QList>

#include <optional>

// One pane's Back/Forward list. Back goes towards the first place, Forward towards the last.
// `position` is either absent with no places, or a valid index into `places`; the window model
// reads and writes both fields directly when it travels.
struct NavigationHistory {
    // The most places `record` keeps; the oldest go first.
    static constexpr qsizetype limit = 50;

    QList<NavigationPlace> places;
    std::optional<qsizetype> position;

    bool canGoBack() const { return position && *position > 0; }
    bool canGoForward() const { return position && *position + 1 < places.size(); }

    // Makes `place` the current place: it replaces the current one when both lead to the same
    // buffer, otherwise it drops the Forward list and is appended. True when anything changed.
    bool record(const NavigationPlace &place);

    // Drops places that lead nowhere and collapses runs that lead to the same buffer onto
    // their first place, keeping `position` on the current place (or the next one kept).
    void normalise();

    friend bool operator==(const NavigationHistory &, const NavigationHistory &) = default;
};
