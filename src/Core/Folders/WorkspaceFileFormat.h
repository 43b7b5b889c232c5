#pragma once

#include "Core/Folders/OpenedVSCodeWorkspace.h"
#include "Core/Folders/VSCodeWorkspaceFile.h"
#include "Core/Folders/WorkspaceFileError.h"
#include "Core/Folders/WorkspaceFolder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <optional>

// The ".code-workspace" files of VS Code, as this program reads and writes them. They are read
// as JSON5 and written as pretty JSON. A file that is rewritten keeps every key and its order,
// "settings" included; only "folders" is replaced.
namespace WorkspaceFileFormat {

// The window's side of a file: its folders and exclusion patterns.
struct Contents {
    QList<WorkspaceFolder> folders;
    QStringList fileExclusions;
    QStringList searchExclusions;
};

// Reads the file at `file` and takes the folders that exist as directories, once each by
// canonical path, in file order.
[[nodiscard]] std::expected<OpenedVSCodeWorkspace, WorkspaceFileError> read(const QUrl &file);

// Where each folder entry points, relative to `baseDirectory`: a "path" (a leading "~" is the
// home folder), else a local "file" URI; only existing directories, the first of each.
QList<WorkspaceFolder> resolvedFolders(const QList<VSCodeWorkspaceFile::Folder> &entries, const QString &baseDirectory);

// The bytes of a file for `contents` in `baseDirectory`. When `preserving` names an existing
// file, that file's object is kept with its keys in their order and only "folders" replaced,
// and the exclusions are not written; otherwise they go into a new "settings" when there are
// any. Fails when the preserved file cannot be read, is not JSON5 or holds no object, or holds
// a number that JSON cannot write faithfully (Infinity, NaN, …), rather than change it.
[[nodiscard]] std::expected<QByteArray, WorkspaceFileError> data(const Contents &contents, const QString &baseDirectory,
                                                                 const std::optional<QString> &preserving);

// `folder` as a path relative to `baseDirectory`, never absolute: "." for the folder itself,
// ".." for each step up.
QString relativePath(const QString &folder, const QString &baseDirectory);

// The name a window gives the workspace of `file`: its name without the extension.
QString workspaceName(const QString &file);

} // namespace WorkspaceFileFormat
