#pragma once

#include <QString>

// Points every per-user location (HOME and the XDG folders, the temporary folder) at `root`,
// creating the folders, so that code under test cannot reach the user's real files.
namespace TestEnvironment {

void redirectUserFolders(const QString &root);

} // namespace TestEnvironment
