#pragma once

#include "Core/Edition/Edition.h"

// The shared body of both executables: sets the edition, answers the command-line flags that
// need no window, and runs the application's event loop.
namespace ApplicationMain {

int run(int argc, char *argv[], Edition::Kind edition);

} // namespace ApplicationMain
