#pragma once

#include <QUrl>
#include <QUuid>

#include <optional>

// A place Back and Forward can return to: an open document, its file, or both.
struct NavigationPlace {
    // The open document that was shown; cleared when that document is closed.
    std::optional<QUuid> documentID;
    // The document's file; none for a buffer without one.
    std::optional<QUrl> url;

    // Names a document or a file. The file system is not asked.
    bool isReachable() const { return documentID.has_value() || url.has_value(); }

    // Whether both places lead to the same buffer: by document when both name one (a document
    // saved under a new name is still the same target), otherwise by file.
    bool hasSameTarget(const NavigationPlace &other) const;

    friend bool operator==(const NavigationPlace &, const NavigationPlace &) = default;
};
