#pragma once

#include <JavaScriptCore/JSBase.h>

// The engine's execution time limit of a context group: after `seconds` of script the engine
// asks the callback whether to stop; true ends the script with an uncatchable exception. The
// library exports it but declares it in a header it does not install, so it is looked up at run
// time; a library without it leaves scripts without a limit (said once in the log).
namespace ScriptExecutionLimit {

using ShouldStop = bool (*)(JSContextRef context, void *data);

// Whether the library offers the limit.
bool isAvailable();
// Arms the limit; also from inside `shouldStop`, which the engine asks only once per arming.
void set(JSContextGroupRef group, double seconds, ShouldStop shouldStop, void *data);
void clear(JSContextGroupRef group);

} // namespace ScriptExecutionLimit
