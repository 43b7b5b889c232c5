#pragma once

#include <QString>

#include <optional>

// A save that succeeded: the file holds the new text. What the user should still hear of it
// comes with it.
struct SavedTextFile {
    // Set when the system could not confirm that the new text reached the disk (its folder
    // failed to sync after the rename): a sentence for the user saying why and what it risks.
    std::optional<QString> warning;

    friend bool operator==(const SavedTextFile &, const SavedTextFile &) = default;
};
