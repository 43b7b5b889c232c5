#pragma once

#include <QByteArray>
#include <QDateTime>

// The record that the desktop's Trash keeps beside each trashed item (`info/NAME.trashinfo`),
// from which a file manager lists the item and puts it back where it was.
struct TrashInfo {
    // Where the item was, as the file system spells it: absolute for the home Trash, relative
    // to the top folder of the file system for a Trash on another one.
    QByteArray path;
    QDateTime deletedAt;

    // The file's text. The path is percent-encoded byte for byte, so that a name in any
    // encoding, or with a line break, comes back as it was; the time is local, to the second.
    QByteArray text() const;
};
