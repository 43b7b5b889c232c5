#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class Workspace;

// What find in files of a window searches, as its find interfaces show it: read from the
// window's folders, its workspace name and the folder find in files was limited to.
namespace FindInFilesScope {

// The first of the window's folders; none without folders.
std::optional<QUrl> folderRoot(const Workspace &workspace);
// The path of the folder find in files is limited to; else the workspace's name; else the one
// folder's path; else the number of folders and " folders". None without any folder.
std::optional<QString> description(const Workspace &workspace);
// Every path searched, one per folder (only the limiting folder's when there is one).
QStringList paths(const Workspace &workspace);

} // namespace FindInFilesScope
