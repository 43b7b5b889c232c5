#pragma once

#include "Core/Plugins/PluginLoadError.h"

#include <QString>

#include <optional>

// Why a plug-in package was refused. `message()` is the sentence shown to the user.
struct PluginArchiveError {
    enum class Kind {
        unsafePath,
        symbolicLink,
        wrongExtension,
        unreadable,
        tooManyEntries,
        tooLarge,
        invalidLayout,
        // The file system refused something (reading the size, making a folder, a file).
        fileSystem,
        // The ZIP reader's own failure while unpacking, in its words ("CRC error").
        reader,
        // The unpacked folder is no plug-in.
        load,
    };

    Kind kind = Kind::unreadable;
    // The entry path or item name (unsafePath, symbolicLink), or the message (fileSystem, reader).
    QString text;
    std::optional<PluginLoadError> loadError;

    static PluginArchiveError of(Kind kind, const QString &text = {});
    static PluginArchiveError fromLoadError(const PluginLoadError &error);

    QString message() const;

    friend bool operator==(const PluginArchiveError &, const PluginArchiveError &) = default;
};
