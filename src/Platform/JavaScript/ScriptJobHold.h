#pragma once

#include <JavaScriptCore/JSBase.h>

#include <array>

class ScriptContext;

// Keeps the engine from running a context's promise jobs on its own while the hold lives, and
// runs them in `run`, inside a call of their own.
//
// Left alone, the engine runs the jobs as the outermost call into the context returns, each as
// a top-level call of its own: its execution limit starts again at every one of them, so a
// script that keeps queueing short jobs (`function again() { return Promise.resolve().then(again); }`)
// is never asked about and runs for ever. Run inside one call, the jobs are script like any
// other, which the group's execution limit covers; a job the limit stops ends the whole queue
// with it.
//
// The engine exports what this needs but declares it in no header it installs, so it is looked
// up at run time, and only from engines of the version it was checked against or later; any
// other runs the jobs as before (said once in the log). Holds nest: only the outermost one runs
// the jobs. Main thread only, like the context.
class ScriptJobHold {
public:
    explicit ScriptJobHold(ScriptContext &context);
    // Runs what is still held, as `run` does.
    ~ScriptJobHold();
    ScriptJobHold(const ScriptJobHold &) = delete;
    ScriptJobHold &operator=(const ScriptJobHold &) = delete;

    // Runs the jobs queued so far and those they queue, until none is left or the execution
    // limit stops one; the exception that stopped them goes to the context's sink. The engine
    // runs its jobs itself again from here on.
    void run();

    // Whether the engine offers the hold.
    static bool isAvailable();

private:
    static JSValueRef runJobs(JSContextRef context, JSObjectRef function, JSObjectRef thisObject, size_t count,
                              const JSValueRef arguments[], JSValueRef *exception);

    ScriptContext &m_context;
    // The engine's own hold: one reference to the context group, with room to spare.
    alignas(void *) std::array<unsigned char, 64> m_engineHold{};
    bool m_holding = false;
};
