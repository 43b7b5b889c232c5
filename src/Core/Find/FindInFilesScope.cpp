/*
 * Tells what a workspace's find in files covers, in words and as paths, reading the workspace
 * afresh at each call and keeping no state. In both answers a limiting folder comes before
 * anything else.
 */
#include "Core/Find/FindInFilesScope.h"

#include "Core/Workspace/Workspace.h"

namespace FindInFilesScope {

std::optional<QUrl> folderRoot(const Workspace &workspace)
{
    if (workspace.workspaceFolders().isEmpty())
        return std::nullopt;
    return workspace.workspaceFolders().first().url;
}

std::optional<QString> description(const Workspace &workspace)
{
    if (const std::optional<QUrl> &limit = workspace.findInFilesRootOverride())
        return limit->toLocalFile();
    if (workspace.workspaceName())
        return *workspace.workspaceName();
    const qsizetype folders = workspace.workspaceFolders().size();
    // Two or more folders give a count such as "3 folders"; one gives its path, and none gives
    // nullopt by way of folderRoot().
    if (folders <= 1) {
        const std::optional<QUrl> root = folderRoot(workspace);
        return root ? std::optional(root->toLocalFile()) : std::nullopt;
    }
    return QString::number(folders) + QStringLiteral(" folders");
}

QStringList paths(const Workspace &workspace)
{
    if (const std::optional<QUrl> &limit = workspace.findInFilesRootOverride())
        return {limit->toLocalFile()};
    QStringList searched;
    for (const WorkspaceFolder &folder : workspace.workspaceFolders())
        searched.append(folder.url.toLocalFile());
    return searched;
}

} // namespace FindInFilesScope
