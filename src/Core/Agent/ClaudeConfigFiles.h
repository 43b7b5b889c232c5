#pragma once

#include "Core/Agent/ClaudeCodeIntegrationError.h"
#include "Platform/Json5Value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

#include <sys/types.h>

// The files of the agent's configuration in the user's home, which belong to the user and the
// agent: read leniently, changed only where the program adds its own entries, written
// atomically with their permissions kept, never rewritten when a rewrite would lose what they
// hold, and never written through a symbolic link that leads out of the home folder.
namespace ClaudeConfigFiles {

// Larger files are not read: none of the agent's files comes near it.
inline constexpr qint64 readLimit = 64 * 1024 * 1024;

// The file's bytes: empty when there is no file; none when something is there that is no
// regular file (a pipe must not hang the window), is larger than `readLimit` or cannot be read.
std::optional<QByteArray> readBytes(const QString &path);

// The object the bytes hold, read as JSON5 (comments and trailing commas allowed); blank bytes
// hold an empty object. None when they hold anything else.
std::optional<Json5Value> objectOf(const QByteArray &bytes);

// `objectOf(readBytes(path))`: a missing or empty file holds an empty object.
std::optional<Json5Value> readObject(const QString &path);

// Changes the object in the file with `edit`, which says whether it changed anything, and
// writes it back, pretty-printed with its members in their order, only then. A file that cannot
// be read or holds no object fails with `unreadable` and is not touched; so is one whose rewrite
// would drop comments or other JSON5 that plain JSON cannot keep. True when it was written.
[[nodiscard]] std::expected<bool, ClaudeCodeIntegrationError> update(const QString &path,
                                                                     const ClaudeCodeIntegrationError &unreadable,
                                                                     const std::function<bool(Json5Value &)> &edit);

// Replaces the file atomically; `mode` gives its permissions (without it an existing file keeps
// its own).
[[nodiscard]] std::expected<void, ClaudeCodeIntegrationError> write(const QString &path, QByteArrayView bytes,
                                                                    std::optional<mode_t> mode = std::nullopt);

// Makes the folder and any missing folders above it.
[[nodiscard]] std::expected<void, ClaudeCodeIntegrationError> makeFolder(const QString &path);

// Why nothing may be written at `path`: it lies, through the symbolic links on its way, outside
// the home folder (or a link on the way leads nowhere). None when it stays inside.
std::optional<ClaudeCodeIntegrationError> leavesHome(const QString &path);

} // namespace ClaudeConfigFiles
