/*
 * Keeps a pane's history list and its current index in step, both when a place is visited and when
 * the list is tidied.
 */
#include "Core/Panes/NavigationHistory.h"

#include <algorithm>

bool NavigationHistory::record(const NavigationPlace &place)
{
    if (!place.isReachable())
        return false;
    if (!position) {
        places.clear();
    } else if (*position >= 0 && *position < places.size()) {
        NavigationPlace &current = places[*position];
        // Returning here leaves the Forward list intact, as when only the URL of the current
        // document has changed.
        if (current.hasSameTarget(place)) {
            if (current == place)
                return false;
            current = place;
            return true;
        }
        // With A, B, C and position 0, recording D leaves A, D and position 1.
        places.resize(*position + 1);
    }
    places.append(place);
    if (places.size() > limit)
        places.remove(0, places.size() - limit);
    position = places.size() - 1;
    return true;
}

void NavigationHistory::normalise()
{
    const qsizetype old = position.value_or(0);
    QList<NavigationPlace> kept;
    qsizetype keptBefore = 0;
    for (qsizetype index = 0; index < places.size(); ++index) {
        const NavigationPlace &place = places[index];
        if (!place.isReachable() || (!kept.isEmpty() && kept.last().hasSameTarget(place)))
            continue;
        kept.append(place);
        if (index < old)
            ++keptBefore;
    }
    places = std::move(kept);
    if (places.isEmpty())
        position.reset();
    else
        position = std::min(keptBefore, places.size() - 1);
}
