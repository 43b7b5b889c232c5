#pragma once

#include "Platform/JavaScript/ScriptProtectedValue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <JavaScriptCore/JSBase.h>

#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>

class QTimer;
class ScriptContext;

// Timers and host promises of one plug-in's script context. Timers are Qt timers on the main
// thread; host work runs on the global thread pool and settles its promise through a queued
// call that finds the loop only while it is alive. While the plug-in is inside a call (waiting
// in a dialog, say, where Qt runs a nested loop), timers and settlements that come due wait and
// run after that call returns, so the context is never entered twice. Main thread only, but
// for `pending`'s settle function.
class PluginEventLoop {
public:
    // A host result: a value for the script (an invalid QVariant is null), or the reason of a
    // rejection, which the script receives as a plain string.
    using Result = std::expected<QVariant, QString>;
    using Work = std::function<Result()>;
    using Settle = std::function<void(Result)>;

    struct Hooks {
        // Calls a timer's handler with no arguments (the runtime's handler pattern).
        std::function<void(JSObjectRef handler)> call;
        // Writes a refusal to the plug-in's log.
        std::function<void(const QString &)> report;
        // Runs `enter` as one call into the plug-in (its guards and watchdog); a settlement
        // goes through it because promise reactions run inside the settling call.
        std::function<void(const std::function<void()> &enter)> enter;
        // Whether the plug-in is inside a call now.
        std::function<bool()> busy;
    };

    struct Pending {
        JSValueRef promise = nullptr;
        Settle settle;
    };

    static constexpr int mostTimers = 64;
    static constexpr int shortestInterval = 4; // milliseconds

    explicit PluginEventLoop(ScriptContext &context);
    ~PluginEventLoop();
    PluginEventLoop(const PluginEventLoop &) = delete;
    PluginEventLoop &operator=(const PluginEventLoop &) = delete;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // Defines setTimeout, setInterval, clearTimeout, clearInterval and queueMicrotask.
    void install();

    // A promise at once; `work` runs on the thread pool and must not touch script values.
    JSValueRef perform(Work work);
    // A promise and the function that settles it, callable from any thread, once.
    Pending pending();
    JSValueRef resolved(const QVariant &value);
    // A promise rejected with `reason` as a plain string; undefined when none can be made.
    JSValueRef rejected(const QString &reason);

    // Tears the loop down for good: timers stop, pending promises are never settled.
    void cancelAll();
    // Stops every live timer but keeps the loop working (after a runaway call).
    void clearTimers();
    // Runs what came due while the plug-in was busy.
    void runDeferred();
    bool hasDeferred() const { return !m_deferredTimers.isEmpty() || !m_deferredSettlements.isEmpty(); }

    bool isTornDown() const { return m_tornDown; }
    int liveTimers() const { return int(m_timers.size()); }
    int liveSettlements() const { return int(m_settlements.size()); }

    // The script-visible functions, by the loop found through the context's owner.
    int schedule(JSValueRef handler, JSValueRef delay, bool repeats);
    void clear(JSValueRef id);

private:
    struct Timer;
    struct Settlement {
        ScriptProtectedValue resolve;
        ScriptProtectedValue reject;
    };

    void fire(int id);
    void settle(int id, const Result &result);
    void deliver(int id, const Result &result);
    void dropTimer(int id);
    Settle settleFunction(int id);

    ScriptContext &m_context;
    Hooks m_hooks;
    QHash<int, std::shared_ptr<Timer>> m_timers;
    std::unordered_map<int, Settlement> m_settlements;
    QList<int> m_deferredTimers;
    QList<std::pair<int, Result>> m_deferredSettlements;
    int m_nextID = 1;
    int m_firing = 0;
    bool m_tornDown = false;
    // Queued calls from other threads hold it weakly: a settlement finds the loop only while
    // it lives.
    std::shared_ptr<PluginEventLoop *> m_alive;
};
