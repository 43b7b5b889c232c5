#pragma once

#include <QString>

// One event of the kernel's folder watching, in the terms the watcher classifies it by.
struct FolderEvent {
    // The item the event is about, a path under one of the watched folders.
    QString path;
    // An item was made, removed or renamed.
    bool changesWhatExists = false;
    // Events were lost, or a watched folder itself went: everything must be looked at again.
    bool mustRescan = false;

    friend bool operator==(const FolderEvent &, const FolderEvent &) = default;
};
