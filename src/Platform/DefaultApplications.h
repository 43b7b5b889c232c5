#pragma once

#include <QString>

// The desktop's record of which application opens each MIME type. Implementations block while
// they ask, and may be called from several worker threads at once.
class DefaultApplications {
public:
    virtual ~DefaultApplications() = default;

    // The desktop file ("org.gnome.gedit.desktop") that opens `mimeType` now; empty when none
    // does or the answer could not be had.
    virtual QString defaultFor(const QString &mimeType) const = 0;
    // Makes `desktopFile` the default for `mimeType`; false when the system refused.
    virtual bool makeDefault(const QString &desktopFile, const QString &mimeType) = 0;
};
