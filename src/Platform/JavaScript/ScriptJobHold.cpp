#include "Platform/JavaScript/ScriptJobHold.h"

#include "Platform/JavaScript/ScriptContext.h"

#include <JavaScriptCore/JavaScript.h>

#include <QtGlobal>

#include <dlfcn.h>
#include <utility>

namespace {

// The engine's hold is a C++ object whose constructor takes the context group (the engine's
// virtual machine, which a group reference points at) and whose destructor, as the last hold
// goes, runs the queued jobs.
using MakeHold = void (*)(void *hold, JSContextGroupRef group);
using EndHold = void (*)(void *hold);
using EngineVersion = unsigned (*)();

struct HoldFunctions {
    MakeHold make = nullptr;
    EndHold end = nullptr;
};

// The first engine version whose hold was read and found to work as above.
constexpr unsigned checkedMajor = 2;
constexpr unsigned checkedMinor = 50;

bool engineIsChecked()
{
    const auto major = reinterpret_cast<EngineVersion>(dlsym(RTLD_DEFAULT, "jsc_get_major_version"));
    const auto minor = reinterpret_cast<EngineVersion>(dlsym(RTLD_DEFAULT, "jsc_get_minor_version"));
    return major && minor && major() == checkedMajor && minor() >= checkedMinor;
}

const HoldFunctions &holdFunctions()
{
    static const HoldFunctions functions = [] {
        HoldFunctions found;
        if (engineIsChecked()) {
            found.make = reinterpret_cast<MakeHold>(dlsym(RTLD_DEFAULT, "_ZN3JSC2VM24DrainMicrotaskDelayScopeC1ERS0_"));
            found.end = reinterpret_cast<EndHold>(dlsym(RTLD_DEFAULT, "_ZN3JSC2VM24DrainMicrotaskDelayScopeD1Ev"));
        }
        if (!found.make || !found.end) {
            found = {};
            qWarning("JavaScriptCore offers no hold on promise jobs: a plug-in that keeps queueing them cannot be "
                     "stopped.");
        }
        return found;
    }();
    return functions;
}

// The hold whose jobs `runJobs` runs: the engine hands a callback nothing of ours.
thread_local ScriptJobHold *runningHold = nullptr;

} // namespace

ScriptJobHold::ScriptJobHold(ScriptContext &context)
    : m_context(context)
{
    if (const MakeHold make = holdFunctions().make) {
        make(m_engineHold.data(), context.group());
        m_holding = true;
    }
}

ScriptJobHold::~ScriptJobHold()
{
    run();
}

bool ScriptJobHold::isAvailable()
{
    return holdFunctions().make != nullptr;
}

void ScriptJobHold::run()
{
    if (!m_holding)
        return;
    JSContextRef context = m_context.context();
    JSObjectRef runner = JSObjectMakeFunctionWithCallback(context, nullptr, &ScriptJobHold::runJobs);
    ScriptJobHold *outer = std::exchange(runningHold, this);
    m_context.call(runner, nullptr, {});
    runningHold = outer;
    // A call the engine refused to start leaves the jobs to the engine, as without a hold.
    if (m_holding) {
        m_holding = false;
        holdFunctions().end(m_engineHold.data());
    }
}

JSValueRef ScriptJobHold::runJobs(JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                                  JSValueRef *)
{
    // Ending the hold inside this call runs the jobs here, where the call's execution limit
    // covers them; one the limit stops leaves its exception pending for this call to throw.
    if (ScriptJobHold *hold = runningHold; hold && hold->m_holding) {
        hold->m_holding = false;
        holdFunctions().end(hold->m_engineHold.data());
    }
    return JSValueMakeUndefined(context);
}
