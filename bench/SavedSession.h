#pragma once

// The session a person leaves behind who quits with three busy windows: 60 documents over
// them, one a 25 MB source and ten holding text not yet saved (three untitled, seven edited
// files), saved by the same calls the quit makes. The start-up benchmarks restore it.

#include <QString>

class WorkspaceRegistry;

namespace SavedSession {

constexpr int windowCount = 3;
constexpr int documentCount = 60;
constexpr int unsavedCount = 10;
// Below the size at which opening a file asks first, as a file the user has kept open would be.
constexpr qsizetype largeFileBytes = 25'000'000;
inline const QString largeFileName = QStringLiteral("generated_tables.cpp");

// Writes the documents' files into `filesFolder` (which must exist) and, through `registry`,
// opens three windows on them, edits them and saves their sessions and the list of open
// windows as quitting does. The settings and backups go wherever the environment's HOME and
// XDG folders point, so the caller points those at a folder of its own first.
void write(WorkspaceRegistry &registry, const QString &filesFolder);

} // namespace SavedSession
