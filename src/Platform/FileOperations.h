#pragma once

#include "Platform/FileOperationError.h"

#include <QString>

#include <expected>

// Creating, moving, copying and trashing items of the user's folders. None of them ever
// replaces an item that is already at the destination, however late it appeared there.
namespace FileOperations {

// A new empty file; refused when anything is at `path`.
[[nodiscard]] std::expected<void, FileOperationError> createFile(const QString &path);
// A new folder, without its missing parents.
[[nodiscard]] std::expected<void, FileOperationError> createFolder(const QString &path);

// Renames in one step; refused with EXDEV when the places are on different file systems.
[[nodiscard]] std::expected<void, FileOperationError> rename(const QString &from, const QString &to);

// Renames in one step where both places are on one file system. Across file systems the item
// is copied completely and only then removed; when the copy fails, what was copied goes again
// and the original stays as it was.
[[nodiscard]] std::expected<void, FileOperationError> move(const QString &from, const QString &to);

// Copies a file, a symbolic link (as a link) or a folder with everything inside. Links are
// copied as links and never followed, so a copy cannot loop or take in what lies outside.
// When the copy fails, what was copied goes again.
[[nodiscard]] std::expected<void, FileOperationError> copy(const QString &from, const QString &to);

// Removes an item and, for a folder, everything inside, without following links.
[[nodiscard]] std::expected<void, FileOperationError> removeRecursively(const QString &path);

// Moves the item to the desktop's Trash; DesktopTrash::moveToTrash says where it goes.
[[nodiscard]] std::expected<void, FileOperationError> moveToTrash(const QString &path);

} // namespace FileOperations
