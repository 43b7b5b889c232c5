#pragma once

#include <QString>

// A published release of the program, as the release site describes it. Only the running
// version is here yet.
namespace ReleaseManifest {

// The version of the running program; "0" when it has none.
QString runningVersion();

} // namespace ReleaseManifest
