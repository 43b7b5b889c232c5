#pragma once

#include "Core/Panes/NavigationHistory.h"

#include <QList>
#include <QUuid>

#include <optional>

// One editor pane: its tabs and its Back/Forward history. The window model owns the groups and
// changes them; the pane and tab-strip views draw them.
struct EditorGroup {
    // The pane's identity for its whole life; also the pane of every editor session shown in it.
    // A group made without one is a new pane.
    QUuid id = QUuid::createUuid();
    // The documents shown as tabs, in tab order. A document may be shown in several panes.
    QList<QUuid> documentIDs;
    std::optional<QUuid> selectedID;
    NavigationHistory history;

    friend bool operator==(const EditorGroup &, const EditorGroup &) = default;
};
