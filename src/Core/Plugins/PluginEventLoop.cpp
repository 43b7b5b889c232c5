/*
 * Keeps a plug-in's timers and pending promises in two maps whose ids come from one counter, and
 * turns both into script calls on the main thread. A due timer goes from its Qt timeout to `fire`;
 * a finished result goes from `settleFunction`'s queued call through `deliver` to `settle`. Both
 * paths ask the busy hook first and park what came due in a deferred list when it says yes, where
 * it stays until the owner calls `runDeferred`. After `cancelAll` new timers and promises are
 * refused and late results are dropped.
 */
#include "Core/Plugins/PluginEventLoop.h"

#include "Core/Plugins/PluginRuntime.h"
#include "Platform/JavaScript/ScriptContext.h"
#include "Platform/JavaScript/ScriptConversion.h"
#include "Platform/JavaScript/ScriptPromise.h"
#include "Platform/MainThread.h"

#include <JavaScriptCore/JavaScript.h>

#include <QThreadPool>
#include <QTimer>

#include <cmath>

// The loop owns the QTimer, which has no parent: `dropTimer` frees it, and nulls `timer` because
// `fire` may still hold this struct.
struct PluginEventLoop::Timer {
    QTimer *timer = nullptr;
    ScriptProtectedValue handler;
    bool repeats = false;
};

namespace {

// The cast is unchecked, so the context's owner must be a PluginRuntime or null.
PluginEventLoop *loopOf(JSContextRef context)
{
    ScriptContext *script = ScriptContext::of(context);
    auto *runtime = script ? static_cast<PluginRuntime *>(script->owner()) : nullptr;
    return runtime ? &runtime->loop() : nullptr;
}

// Missing arguments go on as null. The script gets 0 when there is no loop or the timer is
// refused, which no live timer has as its id, since ids start at 1.
JSValueRef setTimeoutFunction(JSContextRef context, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[], JSValueRef *)
{
    PluginEventLoop *loop = loopOf(context);
    const int id = loop ? loop->schedule(count > 0 ? arguments[0] : nullptr, count > 1 ? arguments[1] : nullptr, false) : 0;
    return JSValueMakeNumber(context, id);
}

JSValueRef setIntervalFunction(JSContextRef context, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[], JSValueRef *)
{
    PluginEventLoop *loop = loopOf(context);
    const int id = loop ? loop->schedule(count > 0 ? arguments[0] : nullptr, count > 1 ? arguments[1] : nullptr, true) : 0;
    return JSValueMakeNumber(context, id);
}

JSValueRef clearTimerFunction(JSContextRef context, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[], JSValueRef *)
{
    if (PluginEventLoop *loop = loopOf(context); loop && count > 0)
        loop->clear(arguments[0]);
    return JSValueMakeUndefined(context);
}

JSObjectRef loopFunction(JSContextRef context, const char *name, JSObjectCallAsFunctionCallback callback)
{
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSObjectRef function = JSObjectMakeFunctionWithCallback(context, key, callback);
    JSStringRelease(key);
    return function;
}

} // namespace

PluginEventLoop::PluginEventLoop(ScriptContext &context)
    : m_context(context)
    , m_alive(std::make_shared<PluginEventLoop *>(this))
{
}

PluginEventLoop::~PluginEventLoop()
{
    cancelAll();
}

void PluginEventLoop::install()
{
    m_context.defineGlobal("setTimeout", loopFunction(m_context.context(), "setTimeout", setTimeoutFunction));
    m_context.defineGlobal("setInterval", loopFunction(m_context.context(), "setInterval", setIntervalFunction));
    // One function serves both names because timeouts and intervals share one map and one id
    // sequence, so either call stops either kind.
    JSObjectRef clearTimer = loopFunction(m_context.context(), "clearTimeout", clearTimerFunction);
    m_context.defineGlobal("clearTimeout", clearTimer);
    m_context.defineGlobal("clearInterval", clearTimer);
    m_context.evaluate(u"var queueMicrotask = function (fn) { Promise.resolve().then(fn); };");
}

int PluginEventLoop::schedule(JSValueRef handler, JSValueRef delay, bool repeats)
{
    if (m_tornDown)
        return 0;
    JSContextRef context = m_context.context();
    if (!ScriptConversion::isFunction(context, handler)) {
        if (m_hooks.report)
            m_hooks.report(repeats ? QStringLiteral("setInterval needs a function.") : QStringLiteral("setTimeout needs a function."));
        return 0;
    }
    if (m_timers.size() >= mostTimers) {
        if (m_hooks.report)
            m_hooks.report(QStringLiteral("This plugin already has 64 timers running; the newest was ignored."));
        return 0;
    }
    // Anything but a finite positive number counts as 0: a missing delay, the string "50", NaN. A
    // fraction rounds up, so 0.2 becomes 1.
    double milliseconds = 0;
    if (delay && JSValueIsNumber(context, delay)) {
        const double number = JSValueToNumber(context, delay, nullptr);
        if (std::isfinite(number) && number > 0)
            milliseconds = number;
    }
    // Qt counts whole milliseconds in an int: a delay past that waits as long as Qt can.
    int interval = int(std::min(std::ceil(milliseconds), double(std::numeric_limits<int>::max())));
    // An interval of 0 or 1 becomes 4, or it would fire on nearly every turn of the event loop.
    if (repeats)
        interval = std::max(interval, shortestInterval);

    const int id = m_nextID++;
    auto timer = std::make_shared<Timer>();
    timer->timer = new QTimer;
    timer->timer->setTimerType(Qt::PreciseTimer);
    timer->timer->setSingleShot(!repeats);
    timer->timer->setInterval(interval);
    timer->handler = ScriptProtectedValue(context, handler);
    timer->repeats = repeats;
    QObject::connect(timer->timer, &QTimer::timeout, timer->timer, [this, id] {
        // A timer that comes due while the plug-in is busy is parked once however often it ticks:
        // an interval that elapsed five times during a dialog runs once afterwards.
        if (m_hooks.busy && m_hooks.busy()) {
            if (!m_deferredTimers.contains(id))
                m_deferredTimers.append(id);
            return;
        }
        fire(id);
    });
    m_timers.insert(id, timer);
    timer->timer->start();
    return id;
}

// Runs one timer's handler. The copied pointer keeps the handler alive after `dropTimer` takes the
// timer out of the map. `m_firing` is set before a one-shot is dropped, so that `dropTimer` defers
// the deletion of a timer that may be inside its own timeout. A one-shot leaves the map before its
// handler runs, which frees its place among the 64 for a timer the handler starts.
void PluginEventLoop::fire(int id)
{
    const auto found = m_timers.constFind(id);
    if (m_tornDown || found == m_timers.cend())
        return;
    const std::shared_ptr<Timer> timer = *found;
    const int outer = std::exchange(m_firing, id);
    if (!timer->repeats)
        dropTimer(id);
    if (m_hooks.call)
        m_hooks.call(timer->handler.object());
    m_firing = outer;
}

// An id that is not a number is ignored, and so is one whose timer has gone, as `dropTimer` finds
// nothing to take.
void PluginEventLoop::clear(JSValueRef id)
{
    JSContextRef context = m_context.context();
    if (!id || !JSValueIsNumber(context, id))
        return;
    dropTimer(ScriptConversion::toInt32(JSValueToNumber(context, id, nullptr)));
}

void PluginEventLoop::dropTimer(int id)
{
    const std::shared_ptr<Timer> timer = m_timers.take(id);
    m_deferredTimers.removeAll(id);
    if (!timer)
        return;
    timer->timer->stop();
    QObject::disconnect(timer->timer, nullptr, nullptr, nullptr);
    // A timer is not deleted inside its own timeout.
    if (id == m_firing)
        timer->timer->deleteLater();
    else
        delete timer->timer;
    timer->timer = nullptr;
}

void PluginEventLoop::clearTimers()
{
    // A copy of the keys, since `dropTimer` removes from the map.
    const QList<int> ids = m_timers.keys();
    for (int id : ids)
        dropTimer(id);
}

void PluginEventLoop::cancelAll()
{
    m_tornDown = true;
    clearTimers();
    m_settlements.clear();
    m_deferredSettlements.clear();
    m_deferredTimers.clear();
}

JSValueRef PluginEventLoop::perform(Work work)
{
    Pending made = pending();
    // Without a settle function the promise is already rejected, or undefined, and goes back
    // without the work being started.
    if (!made.settle)
        return made.promise;
    QThreadPool::globalInstance()->start([work = std::move(work), settle = std::move(made.settle)] {
        // No exception crosses into the pool's thread loop: one thrown by the work rejects.
        try {
            settle(work());
        } catch (const std::exception &error) {
            settle(std::unexpected(QString::fromUtf8(error.what())));
        } catch (...) {
            settle(std::unexpected(QStringLiteral("The work failed.")));
        }
    });
    return made.promise;
}

PluginEventLoop::Pending PluginEventLoop::pending()
{
    if (m_tornDown)
        return {rejected(QStringLiteral("This plugin is unloading.")), {}};
    JSContextRef context = m_context.context();
    const std::optional<ScriptPromise> promise = ScriptPromise::make(context);
    if (!promise)
        return {rejected(QStringLiteral("Could not create a promise.")), {}};
    const int id = m_nextID++;
    m_settlements.emplace(id, Settlement{ScriptProtectedValue(context, promise->resolve),
                                         ScriptProtectedValue(context, promise->reject)});
    return {promise->promise, settleFunction(id)};
}

PluginEventLoop::Settle PluginEventLoop::settleFunction(int id)
{
    // The weak pointer is locked on the main thread, where the loop is also destroyed, so the loop
    // cannot go away between the check and the call.
    return [alive = std::weak_ptr<PluginEventLoop *>(m_alive), id](Result result) {
        MainThread::post([alive, id, result = std::move(result)] {
            if (const std::shared_ptr<PluginEventLoop *> loop = alive.lock())
                (*loop)->deliver(id, result);
        });
    };
}

void PluginEventLoop::deliver(int id, const Result &result)
{
    if (m_tornDown || !m_settlements.contains(id))
        return;
    if (m_hooks.busy && m_hooks.busy()) {
        // The entry stays in `m_settlements` meanwhile, so the promise still counts as live until
        // `settle` takes it out.
        m_deferredSettlements.append({id, result});
        return;
    }
    settle(id, result);
}

void PluginEventLoop::settle(int id, const Result &result)
{
    if (m_tornDown)
        return;
    const auto found = m_settlements.find(id);
    if (found == m_settlements.end())
        return;
    // Taken out of the map before any script runs: a second result for the same id then finds
    // nothing, and reactions may start new promises that change the map.
    Settlement settlement = std::move(found->second);
    m_settlements.erase(found);
    const auto run = [&] {
        JSContextRef context = m_context.context();
        JSValueRef argument = result ? ScriptConversion::fromVariant(context, *result)
                                     : ScriptConversion::stringValue(context, result.error());
        JSObjectRef function = result ? settlement.resolve.object() : settlement.reject.object();
        m_context.call(function, nullptr, std::span(&argument, 1));
    };
    if (m_hooks.enter)
        m_hooks.enter(run);
    else
        run();
}

void PluginEventLoop::runDeferred()
{
    if (m_tornDown)
        return;
    // Both lists are emptied first, so whatever is parked again while these run lands in a fresh
    // list for the next time. An id cleared by an earlier handler is skipped, as `fire` no longer
    // finds it.
    const QList<int> timers = std::exchange(m_deferredTimers, {});
    const QList<std::pair<int, Result>> settlements = std::exchange(m_deferredSettlements, {});
    // Busy is asked again for each timer because `fire` does not ask; `deliver` does so itself.
    for (int id : timers) {
        if (m_hooks.busy && m_hooks.busy())
            m_deferredTimers.append(id);
        else
            fire(id);
    }
    for (const auto &[id, result] : settlements)
        deliver(id, result);
}

JSValueRef PluginEventLoop::resolved(const QVariant &value)
{
    JSContextRef context = m_context.context();
    JSObjectRef promise = ScriptPromise::resolved(context, ScriptConversion::fromVariant(context, value));
    return promise ? JSValueRef(promise) : JSValueMakeUndefined(context);
}

JSValueRef PluginEventLoop::rejected(const QString &reason)
{
    JSContextRef context = m_context.context();
    JSObjectRef promise = ScriptPromise::rejected(context, reason);
    return promise ? JSValueRef(promise) : JSValueMakeUndefined(context);
}
