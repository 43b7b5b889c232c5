/*
 * Finds two engine functions by name in the running process and forwards calls to them, doing
 * nothing when the lookup found none.
 */
#include "Platform/JavaScript/ScriptExecutionLimit.h"

#include <QDebug>

#include <dlfcn.h>

namespace {

using SetLimit = void (*)(JSContextGroupRef, double, ScriptExecutionLimit::ShouldStop, void *);
using ClearLimit = void (*)(JSContextGroupRef);

struct LimitFunctions {
    SetLimit set = nullptr;
    ClearLimit clear = nullptr;
};

const LimitFunctions &limitFunctions()
{
    // The lookup and its warning run once, on the first call of whichever function below comes
    // first; later calls read the stored pointers.
    static const LimitFunctions functions = [] {
        LimitFunctions found;
        found.set = reinterpret_cast<SetLimit>(dlsym(RTLD_DEFAULT, "JSContextGroupSetExecutionTimeLimit"));
        found.clear = reinterpret_cast<ClearLimit>(dlsym(RTLD_DEFAULT, "JSContextGroupClearExecutionTimeLimit"));
        if (!found.set || !found.clear) {
            // The pair is kept whole or not at all, so `isAvailable` can test `set` alone and no
            // limit is armed that could not be cleared.
            found = {};
            qWarning("JavaScriptCore offers no execution time limit: plug-in scripts run without one.");
        }
        return found;
    }();
    return functions;
}

} // namespace

namespace ScriptExecutionLimit {

bool isAvailable()
{
    return limitFunctions().set != nullptr;
}

void set(JSContextGroupRef group, double seconds, ShouldStop shouldStop, void *data)
{
    if (const SetLimit function = limitFunctions().set)
        function(group, seconds, shouldStop, data);
}

void clear(JSContextGroupRef group)
{
    if (const ClearLimit function = limitFunctions().clear)
        function(group);
}

} // namespace ScriptExecutionLimit
