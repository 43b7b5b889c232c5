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

} // namespace FilePaths
