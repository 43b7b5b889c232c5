#pragma once

#include "Platform/FileOperationError.h"

#include <QString>

#include <expected>

// The desktop's Trash as every Linux file manager keeps it: a folder of trashed items (`files/`)
// beside a folder of records saying where each came from and when (`info/`), so that any of
// them can list the items and put them back.
namespace DesktopTrash {

// The home Trash: `$XDG_DATA_HOME/Trash`, else `~/.local/share/Trash`.
QString homeTrashPath();

// Moves the item at `path` into the Trash and gives its new path there. The item itself moves,
// never what a link points to, so a dangling link or a loop of links is trashed as a link.
//
// An item on the home Trash's file system goes to the home Trash, which is made (owner-only)
// when missing. One on another file system goes to that file system's Trash: `.Trash/UID` in
// its top folder when the administrator made `.Trash` a sticky folder, else `.Trash-UID` there.
// Only when neither can be used is the item copied into the home Trash and then removed, as a
// file manager does; when the original cannot be removed completely the copy stays in the Trash
// and the failure is reported.
//
// The record is written first and claims the name, so two items of one name never share one:
// the second becomes "NAME.2". When the item cannot be moved, the record goes again and the
// item stays where it was.
[[nodiscard]] std::expected<QString, FileOperationError> moveToTrash(const QString &path);

} // namespace DesktopTrash
