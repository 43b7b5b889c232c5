#pragma once

#include <QString>
#include <QUrl>

// How a file's URL and name are read as a path on this computer.
namespace FilePaths {

// The path a URL names: its local file, else its path (a URL without a scheme, as tests and
// stored sessions spell some).
QString localPath(const QUrl &url);

// Whether a folder is at the URL's path now.
bool isExistingFolder(const QUrl &url);

// What follows the last dot of a file name, empty when there is none or the name starts with
// its only dot (".bashrc" has no extension).
QString extension(const QString &fileName);

// An absolute path as a person means it: without repeated slashes, "." folders or a slash at
// the end ("proj/" as a shell completes it names "proj"). ".." stays, because past a symbolic
// link "link/.." is wherever the file system says, not the folder holding the link.
QString withoutRedundantParts(const QString &absolutePath);

} // namespace FilePaths
