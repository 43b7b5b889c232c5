#pragma once

// What changed in a window's folders, as told to the window: a set of kinds. Empty means that
// nothing is pending.
struct FolderChange {
    int rawValue = 0;

    // Files or folders were made, removed or renamed, or the watcher lost track: the folder
    // tree must be listed again.
    static constexpr FolderChange structure() { return {1}; }
    // Something inside the folders changed.
    static constexpr FolderChange contents() { return {2}; }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(FolderChange kinds) const { return (rawValue & kinds.rawValue) == kinds.rawValue; }
    constexpr FolderChange operator|(FolderChange other) const { return {rawValue | other.rawValue}; }
    constexpr FolderChange &operator|=(FolderChange other)
    {
        rawValue |= other.rawValue;
        return *this;
    }

    friend constexpr bool operator==(FolderChange, FolderChange) = default;
};
