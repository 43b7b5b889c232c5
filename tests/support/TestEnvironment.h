#pragma once

#include <QString>

// Points every per-user location (HOME and the XDG folders, the temporary folder) at `root`,
// creating the folders, so that code under test cannot reach the user's real files.
namespace TestEnvironment {

void redirectUserFolders(const QString &root);

// Fixes what a test could otherwise take from the machine or the person running it: the fonts
// (those of `fontconfigFile` alone), the locale, the time zone and the desktop's scaling. Called
// before Qt starts; the programs the tests start inherit it.
void useFixedDesktop(const QString &fontconfigFile);

// The folder that every test's own root is made in: the process's private folder, fixed at
// start, so that a test never makes its root inside the previous test's (deleted) one.
QString processRoot();
void setProcessRoot(const QString &path);

} // namespace TestEnvironment
