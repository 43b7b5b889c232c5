#pragma once

#include <QString>

#include <sys/types.h>

// For tests of programs that end a child's whole process group.
namespace ProcessGroups {

// The number a test's script writes to `path` as "<number>." once it runs, awaited for up to
// 20 seconds; −1 when it never comes.
pid_t awaitWrittenNumber(const QString &path);

// Whether the process group `group` empties within 20 seconds. A killed process leaves the
// group only once its new parent reaps it, which takes a moment.
bool awaitGroupEnd(pid_t group);

} // namespace ProcessGroups
