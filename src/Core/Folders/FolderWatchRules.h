#pragma once

#include "Core/Folders/FolderChange.h"
#include "Core/Folders/FolderEvent.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The path rules by which folder events are matched to the watched folders and classified.
namespace FolderWatchRules {

// `path` relative to the first of `roots` (canonical paths) that holds it: empty for a root
// itself; none when no root holds it.
std::optional<QString> relativePath(const QString &path, const QStringList &roots);

// Whether a component of `relativePath` is one of the names the folder tree never shows.
bool hasComponentHiddenFromTree(QStringView relativePath);

// What the event means to the window: both kinds when the watcher lost track, nothing for an
// event outside every root, contents only under a hidden name, both when items came or went,
// contents otherwise.
FolderChange kinds(const FolderEvent &event, const QStringList &roots);

} // namespace FolderWatchRules
