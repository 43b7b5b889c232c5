#pragma once

#include <QString>

// Points every per-user location (HOME and the XDG folders, the temporary folder) at `root`,
// creating the folders, so that code under test cannot reach the user's real files.
namespace TestEnvironment {

void redirectUserFolders(const QString &root);

// The folder that every test's own root is made in: the process's private folder, fixed at
// start, so that a test never makes its root inside the previous test's (deleted) one.
QString processRoot();
void setProcessRoot(const QString &path);

} // namespace TestEnvironment
