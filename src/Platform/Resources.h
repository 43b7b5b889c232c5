#pragma once

#include <QString>
#include <QStringList>

// Files that ship beside the program rather than inside it ("languages.json",
// "BuiltInPlugins"). They are looked for, in this order, in:
//   1. $HALVENOR_RESOURCES_DIR, when set;
//   2. the source tree's resources/ folder, so that a build runs without installing; only
//      for a program that runs from its own build tree, since once installed that folder
//      may belong to someone else;
//   3. share/halvenor/ beside the program's bin/ folder (the installed layout);
//   4. halvenor/ in each XDG data folder ($XDG_DATA_HOME, then $XDG_DATA_DIRS).
namespace Resources {

// The folders above that could hold resources, in search order. Missing folders are kept,
// so the list says where a resource was looked for.
QStringList searchFolders();

// Whether a program in `programFolder` runs from the build tree `buildTree`: the folder is the
// tree or lies inside it, both taken with their links resolved. A tree that no longer exists
// holds no program.
bool runsFromBuildTree(const QString &programFolder, const QString &buildTree);

// The path of the first file or folder called `name` in `searchFolders()`, or an empty string
// when none has it.
QString locate(const QString &name);

} // namespace Resources
