#pragma once

#include <QStringList>
#include <QStringView>

// The names the folder tree never lists and find in files never searches: the bookkeeping
// folders of version control and the Finder's ".DS_Store" files. A change under them is a
// change of contents only, never of what the tree shows.
namespace HiddenNames {

// ".git", ".svn", ".hg", ".DS_Store".
const QStringList &all();

bool contains(QStringView name);

} // namespace HiddenNames
