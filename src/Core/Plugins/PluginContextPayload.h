#pragma once

#include "Core/Plugins/PluginContextTarget.h"
#include "Core/TextFiles/TextFileError.h"

#include <QVariantMap>

#include <expected>

class EditorDocument;

// What a plug-in's context-menu item is told about the file or folder it was chosen on: the
// path, name, kind, where the menu was opened and whether the path may be written; for a
// file also its text, language and whether it has unsaved changes. A file open in the window
// gives the text the user sees; any other file is read from disk as the editor reads files,
// with every break turned into "\n". Only regular files of at most
// `TextFileIO::largeFileThreshold` bytes are read: a pipe is never opened for reading, and a
// device or a larger file is refused rather than read whole. Main thread only.
namespace PluginContextPayload {

// The keys, as the plug-in reads them.
inline constexpr QLatin1StringView pathKey{"path"};
inline constexpr QLatin1StringView nameKey{"name"};
inline constexpr QLatin1StringView kindKey{"kind"};
inline constexpr QLatin1StringView locationKey{"location"};
inline constexpr QLatin1StringView isReadOnlyKey{"isReadOnly"};
inline constexpr QLatin1StringView isOpenKey{"isOpen"};
inline constexpr QLatin1StringView textKey{"text"};
inline constexpr QLatin1StringView languageKey{"language"};
inline constexpr QLatin1StringView isDirtyKey{"isDirty"};

// The payload for `target`, which the window shows as `openDocument` when it has it open, or
// why it cannot be made: nothing at the path, a file that cannot be read, is not a regular file,
// is larger than the limit or is still loading.
[[nodiscard]] std::expected<QVariantMap, TextFileError> make(const EditorDocument *openDocument,
                                                             const PluginContextTarget &target,
                                                             PluginContextLocation location);

} // namespace PluginContextPayload
