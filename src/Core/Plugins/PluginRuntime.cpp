/*
 * Runs one plug-in's script in a JavaScript context of its own and calls the handlers the script
 * registered. Loading evaluates the main script, which fills the lists and handler tables through
 * the host bridge; later calls look a handler up by id and run it. Plug-in code goes through
 * enter, which puts the outermost call and its promise jobs under the watchdog and then charges
 * the time to the plug-in. Failures meet in m_lastException, which each entry point clears before
 * the call and reads after it.
 */
#include "Core/Plugins/PluginRuntime.h"

#include "Core/Plugins/PluginEventLoop.h"
#include "Core/Plugins/PluginHostBridge.h"
#include "Core/Plugins/PluginQuotedName.h"
#include "Core/Plugins/PluginStore.h"
#include "Core/Plugins/PluginWatchdog.h"
#include "Core/Plugins/PreviewFailureNodes.h"
#include "Core/Preview/PreviewNode.h"
#include "Platform/JavaScript/ScriptContext.h"
#include "Platform/JavaScript/ScriptConversion.h"
#include "Platform/JavaScript/ScriptJobHold.h"
#include "Platform/JavaScript/ScriptPromise.h"
#include "Platform/MainThread.h"

#include <JavaScriptCore/JavaScript.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStringDecoder>
#include <QUrl>

#include <array>
#include <chrono>

namespace {

// A main script past this is refused before it is read: the engine parses it on the main
// thread, where no watchdog can stop a parse.
constexpr qint64 largestMainScript = qint64(32) * 1024 * 1024;

// The console a plug-in sees: log, warn and error, each writing its arguments through String,
// joined by spaces, into the plug-in's log. The host's functions are taken now, so a script
// that replaces `halvenor` or `String` later keeps a working console.
constexpr char16_t consoleScript[] = uR"((function (log, toText) {
    var write = function () {
        var text = "";
        for (var i = 0; i < arguments.length; i++)
            text += (i ? " " : "") + toText(arguments[i]);
        log(text);
    };
    globalThis.console = { log: write, warn: write, error: write };
})(halvenor.log, String);)";

// The watchdog looks at the process's memory between steps of a script, but one native step can
// take gigabytes ("new Uint8Array(2 ** 31 - 1)"). What takes its memory in one step is asked
// first, and refused past the budget that the watchdog would stop the call at anyway.
constexpr char16_t allocationGuardScript[] = uR"((function (budget) {
    var refuse = function (bytes) {
        if (bytes > budget)
            throw new RangeError("A plugin may not take more than 512 MB of memory at once.");
    };
    var define = function (owner, name, value) {
        Object.defineProperty(owner, name, { value: value, writable: true, configurable: true, enumerable: false });
    };
    var guard = function (name, bytes) {
        var Original = globalThis[name];
        if (typeof Original !== "function")
            return;
        define(globalThis, name, new Proxy(Original, {
            construct: function (target, args, newTarget) {
                refuse(bytes(args[0], target));
                return Reflect.construct(target, args, newTarget);
            }
        }));
    };
    var elements = function (source) {
        if (typeof source === "number")
            return source;
        return Array.isArray(source) || ArrayBuffer.isView(source) ? source.length : 0;
    };
    ["ArrayBuffer", "SharedArrayBuffer"].forEach(function (name) {
        guard(name, function (length) { return Number(length) || 0; });
    });
    ["Int8Array", "Uint8Array", "Uint8ClampedArray", "Int16Array", "Uint16Array", "Int32Array", "Uint32Array",
     "Float32Array", "Float64Array", "BigInt64Array", "BigUint64Array"].forEach(function (name) {
        guard(name, function (source, target) { return elements(source) * target.BYTES_PER_ELEMENT; });
    });
    [["repeat", function (text, count) { return text.length * Number(count); }],
     ["padStart", function (text, length) { return Number(length); }],
     ["padEnd", function (text, length) { return Number(length); }]].forEach(function (entry) {
        var original = String.prototype[entry[0]];
        define(String.prototype, entry[0], function (amount, filler) {
            refuse(2 * entry[1](String(this), amount));
            return original.call(this, amount, filler);
        });
    });
})(536870912);)";
// The script text cannot read the C++ constant, so this ties its literal to the watchdog's budget:
// 512 * 1024 * 1024 is 536870912. The "512 MB" in the script's error message is plain text and has
// to be changed by hand along with it.
static_assert(PluginWatchdog::memoryBudgetBytes == 536870912, "the guard above refuses what the watchdog would stop");

// Runs as the callback that reportRejection hands to a promise's catch. It finds the runtime
// through the context's owner, which the destructor clears, so a rejection that arrives during
// teardown logs nothing.
JSValueRef logRejection(JSContextRef context, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[], JSValueRef *)
{
    ScriptContext *script = ScriptContext::of(context);
    auto *runtime = script ? static_cast<PluginRuntime *>(script->owner()) : nullptr;
    if (runtime) {
        const std::optional<QString> reason = count > 0 ? ScriptConversion::text(context, arguments[0]) : std::nullopt;
        runtime->appendLog(QStringLiteral("Unhandled error after an await: ") + reason.value_or(QStringLiteral("unknown")));
    }
    return JSValueMakeUndefined(context);
}

// Gives nothing for a path that is no regular file, for one that is too large or cannot be read,
// and for text that is not valid UTF-8; load reports all of these with one error.
std::optional<QString> readMainScript(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > largestMainScript)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asks for one byte more than allowed, so a file that grew after the size check is noticed:
    // exactly 33554432 bytes pass, while a read of 33554433 is refused.
    const QByteArray bytes = file.read(largestMainScript + 1);
    if (bytes.size() > largestMainScript)
        return std::nullopt;
    // Without state between calls, a multi-byte character cut off at the end of the file counts as
    // an error instead of waiting for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A render function's array as the decoder reads it: through its JSON text, in one call into
// the engine, when it has one (a long panel then costs one walk rather than several engine
// calls per row); else value by value.
struct RenderedArray {
    // When set, this is the answer and `values` stays empty; otherwise `values` holds it.
    std::optional<QJsonArray> json;
    QVariantList values;

    // Reading can run script code such as getters, so it belongs inside enter, under the watchdog.
    // What it returns is Qt data, which nodes() can decode after the call is over.
    static RenderedArray read(JSContextRef context, JSValueRef value)
    {
        if (const std::optional<QJsonDocument> document = ScriptConversion::toJson(context, value); document && document->isArray())
            return {document->array(), {}};
        return {std::nullopt, ScriptConversion::toVariant(context, value).toList()};
    }
    std::vector<PanelNode> nodes() const { return json ? PanelNode::nodes(*json, 0) : PanelNode::nodes(values, 0); }
};

PanelNode runtimePanelText(const QString &text)
{
    return PanelNode{PanelNode::Text{text, true}};
}

} // namespace

// The context names itself from m_bundle because the parameter has been moved from by then. The
// watchdog and the loop are built from the context, so the context has to be constructed before
// both.
PluginRuntime::PluginRuntime(PluginBundle bundle, PluginHostHandlers handlers)
    : m_bundle(std::move(bundle))
    , m_context(std::make_unique<ScriptContext>(m_bundle.manifest.name))
    , m_watchdog(std::make_unique<PluginWatchdog>(m_context->group()))
    , m_loop(std::make_unique<PluginEventLoop>(*m_context))
{
    // Native callbacks reach the runtime through this owner, so it is set before any script is
    // evaluated.
    m_context->setOwner(this);
    m_context->setExceptionSink([this](JSValueRef exception) { note(exception); });
    m_bridge = std::make_unique<PluginHostBridge>(*this, std::move(handlers));
    // Puts the host's functions in place first: the console script below reads `halvenor.log` as
    // soon as it is evaluated.
    m_bridge->install();
    m_context->evaluate(consoleScript);
    // Both host scripts run before the plug-in's own, so they capture the engine's original
    // functions rather than replacements made by the plug-in.
    m_context->evaluate(allocationGuardScript);
    m_loop->setHooks({
        .call = [this](JSObjectRef handler) {
            // No caller waits for the result of a handler the loop runs, so its failures end in
            // the log: an exception through note, a rejected promise through reportRejection.
            m_lastException.reset();
            enter([&] {
                JSValueRef value = m_context->call(handler, nullptr, {});
                reportRejection(value);
            });
        },
        .report = [this](const QString &entry) { appendLog(entry); },
        .enter = [this](const std::function<void()> &body) { enter(body); },
        .busy = [this] { return isBusy(); },
    });
    m_loop->install();
    JSStringRef name = JSStringCreateWithUTF8CString("logRejection");
    // Held as a protected value, since nothing in the script refers to this function and the
    // garbage collector could otherwise take it.
    m_rejectionLogger = ScriptProtectedValue(m_context->context(),
                                             JSObjectMakeFunctionWithCallback(m_context->context(), name, logRejection));
    JSStringRelease(name);
    m_directCaller = ScriptProtectedValue(m_context->context(),
                                          JSObjectMakeFunctionWithCallback(m_context->context(), nullptr, callDirectly));
}

// Answers from the flags that invoke raises around a handler. While a command titled "Sort" runs,
// this gives a user action and "Sort"; in a continuation after an await, the flags are back at
// their earlier values.
PluginActionState PluginRuntime::actionState() const
{
    // An empty title names no undo step.
    return {m_bundle.manifest.name, m_isHandlingUserAction,
            m_runningCommandTitle.isEmpty() ? std::nullopt : std::optional(m_runningCommandTitle)};
}

// The native function through which invoke calls a handler, so that the handler runs nested in a
// host function.
JSValueRef PluginRuntime::callDirectly(JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef *)
{
    ScriptContext *script = ScriptContext::of(context);
    auto *runtime = script ? static_cast<PluginRuntime *>(script->owner()) : nullptr;
    // The pending call is taken out before it runs, so it happens once even if this function is
    // entered again. A call that gives no value, as after an exception, becomes undefined, because
    // a callback has to return a value.
    JSValueRef value = runtime && runtime->m_directCall ? std::exchange(runtime->m_directCall, {})() : nullptr;
    return value ? value : JSValueMakeUndefined(context);
}

// The order matters: clearing the owner first means a late native callback finds no runtime, then
// the loop's work is cancelled and the bridge detached. Waiting for the store comes last, so
// writes already under way finish before the object is gone.
PluginRuntime::~PluginRuntime()
{
    Q_ASSERT_X(!isBusy(), "PluginRuntime", "released inside one of its own calls");
    m_context->setOwner(nullptr);
    m_loop->cancelAll();
    m_bridge->detach();
    if (const std::shared_ptr<PluginStore> &kept = store())
        kept->waitForWrites();
}

const std::shared_ptr<PluginStore> &PluginRuntime::store() const
{
    return m_bridge->store();
}

// Evaluates the main script once, and the script registers its commands, panels and previews while
// it runs. A store that refuses to keep data is only logged and does not stop the load.
std::expected<void, PluginLoadError> PluginRuntime::load()
{
    // The plug-in itself only hears refusals; its log says why they come.
    if (const std::shared_ptr<PluginStore> &kept = store(); kept && kept->refusal())
        appendLog(*kept->refusal() + QStringLiteral(" Nothing this plugin stores is kept (its file would be %1).")
                                         .arg(pluginQuotedName(QFileInfo(kept->filePath()).fileName())));
    const QString path = m_bundle.path + u'/' + m_bundle.manifest.main;
    // Checked here as well as in readMainScript, so that a large file gets its own message. A
    // missing file has size 0, passes this test and is reported below.
    if (QFileInfo(path).size() > largestMainScript)
        return std::unexpected(PluginLoadError::script(u"The script "_qs + pluginQuotedName(m_bundle.manifest.main)
                                                       + u" is larger than 32 MB."_qs));
    const std::optional<QString> text = readMainScript(path);
    if (!text)
        return std::unexpected(PluginLoadError::missingScript(path));
    m_lastException.reset();
    enter([&] { m_context->evaluate(*text, QUrl::fromLocalFile(path).toString()); });
    // Set by an exception in the script or in the promise jobs it queued, and also by the watchdog
    // or the time share. Whatever was registered before the failure is dropped, so a failed load
    // leaves no commands or panels behind.
    if (m_lastException) {
        clearRegistrations();
        return std::unexpected(PluginLoadError::script(*m_lastException));
    }
    return {};
}

// The visible lists and the handler tables are emptied together, so no entry stays listed without
// its handler. A new kind of registration has to be cleared here too.
void PluginRuntime::clearRegistrations()
{
    m_commands.clear();
    m_handlers.clear();
    m_contextMenuItems.clear();
    m_contextMenuHandlers.clear();
    m_panels.clear();
    m_renderers.clear();
    m_selectors.clear();
    m_submitters.clear();
    m_changers.clear();
    m_mergers.clear();
    m_previews.clear();
    m_previewRenderers.clear();
}

void PluginRuntime::appendLog(const QString &entry)
{
    m_log.append(entry);
    // Drops the oldest entries, so the log keeps the latest mostLogEntries.
    if (m_log.size() > mostLogEntries)
        m_log.remove(0, m_log.size() - mostLogEntries);
}

// The context's exception sink. It logs the text and keeps it for the entry point that is running;
// when one call reports several exceptions, the last one is returned and all of them are logged.
void PluginRuntime::note(JSValueRef exception)
{
    // A call the watchdog ended says so in its own words, once the call is over.
    if (m_watchdog->stopped())
        return;
    JSContextRef context = m_context->context();
    QString text = ScriptConversion::text(context, exception).value_or(QStringLiteral("unknown JavaScript error"));
    if (const JSValueRef line = ScriptConversion::property(context, exception, "line");
        line && JSValueIsNumber(context, line))
        text += QStringLiteral(" (line %1)").arg(ScriptConversion::toInt32(JSValueToNumber(context, line, nullptr)));
    m_lastException = text;
    appendLog(text);
}

// Wraps every run of plug-in code. Calls can nest, as when a host function called by a script
// enters again: the depth then goes from 1 to 2, and the inner call shares the outer one's
// watchdog budget, leaves the promise jobs waiting and is not charged separately.
void PluginRuntime::enter(const std::function<void()> &body)
{
    const bool outermost = m_depth == 0;
    ++m_depth;
    // Filled only for the outermost call, so a nested one neither holds the jobs a second time nor
    // runs them early.
    std::optional<ScriptJobHold> jobs;
    if (outermost) {
        m_watchdog->begin();
        jobs.emplace(*m_context);
    }
    body();
    if (outermost) {
        // The promise jobs the call queued run within its budget, not after it unwatched.
        m_watchdog->watchJobs();
        jobs->run();
        m_watchdog->end();
    }
    // Lowered before the bookkeeping below, so an overrun handler runs with the depth back at 0,
    // outside the script call.
    --m_depth;
    if (!outermost)
        return;
    // A call the watchdog ended has said so; the others count toward the plug-in's share.
    if (m_watchdog->stopped())
        stopped();
    else
        account(m_watchdog->ranMilliseconds());
    if (m_loop->hasDeferred()) {
        // Posted rather than run here, so the caller can read m_lastException before deferred work
        // resets it. The weak pointer turns the post into nothing if the runtime is destroyed
        // first.
        MainThread::post([alive = std::weak_ptr<bool>(m_alive), this] {
            if (alive.lock())
                m_loop->runDeferred();
        });
    }
}

// Needs a stop reason from the watchdog, so enter calls it only after checking for one. Storing
// the message as the last exception makes load, invoke and the renderers report the stop like any
// other failure.
void PluginRuntime::stopped()
{
    const QString message = PluginWatchdog::message(m_bundle.manifest.name, *m_watchdog->stopped());
    m_lastException = message;
    appendLog(message);
    // A runaway interval would otherwise freeze the window again at its next firing.
    m_loop->clearTimers();
    // Only a memory stop is passed on to the host here. A call stopped for another reason ends
    // with its message and its cleared timers.
    if (*m_watchdog->stopped() == PluginWatchdog::Reason::memory && m_onOverrun)
        m_onOverrun(Overrun::memory, message);
}

// Adds a finished call to the plug-in's running share of time and acts only on the call that
// crosses the limit. Later calls made while the share is still exceeded are added but not reported
// again.
void PluginRuntime::account(qint64 ran)
{
    const bool wasExceeded = m_timeShare.isExceeded();
    // The steady clock does not jump when the system time is changed, which would distort the
    // share.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    m_timeShare.add(std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), ran);
    if (wasExceeded || !m_timeShare.isExceeded())
        return;
    const QString message =
        pluginQuotedName(m_bundle.manifest.name) + u" was switched off: its script "_qs + PluginTimeShare::overrun()
        + u". Turn it on in Manage Plugins."_qs;
    // The crossing call may have succeeded, yet its caller now gets this message as its failure.
    // The runtime only clears its timers here; the switching off is left to the overrun handler.
    m_lastException = message;
    appendLog(message);
    m_loop->clearTimers();
    if (m_onOverrun)
        m_onOverrun(Overrun::timeShare, message);
}

void PluginRuntime::pauseWatchdog()
{
    m_watchdog->pause();
}

void PluginRuntime::resumeWatchdog()
{
    m_watchdog->resume();
}

// A null handler removes the entry, so registering an id again without a handler drops the earlier
// one. Stored handlers are protected from the garbage collector for as long as they stay in the
// table.
void PluginRuntime::setHandler(HandlerTable &table, const QString &id, JSValueRef handler)
{
    if (handler)
        table.insert_or_assign(id, ScriptProtectedValue(m_context->context(), handler));
    else
        table.erase(id);
}

// An empty id is ignored. A known id is replaced in place: after a, b and a again, the order is
// still a, b, with the newer title and handler for a.
void PluginRuntime::registerCommand(const QString &id, const QString &title, JSValueRef handler)
{
    if (id.isEmpty())
        return;
    Command command{id, title, m_bundle.manifest.id, m_bundle.manifest.name};
    const auto existing = std::ranges::find(m_commands, id, &Command::id);
    if (existing != m_commands.end())
        *existing = command;
    else
        m_commands.append(command);
    setHandler(m_handlers, id, handler);
}

void PluginRuntime::registerMerge(const QString &key, JSValueRef handler)
{
    setHandler(m_mergers, key, handler);
}

void PluginRuntime::registerContextMenuItem(ContextMenuItem item, JSValueRef handler)
{
    // Copied first, because the item is moved from before its id is needed for the handler table.
    const QString id = item.id;
    const auto existing = std::ranges::find(m_contextMenuItems, id, &ContextMenuItem::id);
    if (existing != m_contextMenuItems.end())
        *existing = std::move(item);
    else
        m_contextMenuItems.append(std::move(item));
    setHandler(m_contextMenuHandlers, id, handler);
}

void PluginRuntime::registerPanel(PluginPanel panel, JSValueRef render, JSValueRef onSelect, JSValueRef onSubmit,
                                  JSValueRef onChange)
{
    const QString id = panel.panelID;
    const auto existing = std::ranges::find(m_panels, id, &PluginPanel::panelID);
    if (existing != m_panels.end())
        *existing = std::move(panel);
    else
        m_panels.append(std::move(panel));
    // All four tables are updated each time, so a panel registered again without, say, onSelect
    // loses the one it had.
    setHandler(m_renderers, id, render);
    setHandler(m_selectors, id, onSelect);
    setHandler(m_submitters, id, onSubmit);
    setHandler(m_changers, id, onChange);
}

void PluginRuntime::registerPreview(PluginPreviewProvider preview, JSValueRef render)
{
    const QString id = preview.previewID;
    const auto existing = std::ranges::find(m_previews, id, &PluginPreviewProvider::previewID);
    if (existing != m_previews.end())
        *existing = std::move(preview);
    else
        m_previews.append(std::move(preview));
    setHandler(m_previewRenderers, id, render);
}

// Falls back in steps when the engine cannot make a promise: a rejected one, then one resolved
// with null, then plain undefined. The script thus gets a value in each case.
JSValueRef PluginRuntime::rejected(const QString &message)
{
    JSContextRef context = m_context->context();
    if (JSObjectRef promise = ScriptPromise::rejected(context, message))
        return promise;
    if (JSObjectRef promise = ScriptPromise::resolved(context, JSValueMakeNull(context)))
        return promise;
    return JSValueMakeUndefined(context);
}

// Attaches logRejection to a returned promise, so that an error after an await reaches the log.
// Plain values, and promise-like objects without a callable `catch`, are left alone. Reading
// `catch` can run script code, which is why the callers do this inside enter.
void PluginRuntime::reportRejection(JSValueRef value)
{
    JSContextRef context = m_context->context();
    if (!ScriptConversion::isPromiseLike(context, value))
        return;
    JSObjectRef catcher = ScriptConversion::object(context, ScriptConversion::property(context, value, "catch"));
    if (!catcher || !JSObjectIsFunction(context, catcher))
        return;
    JSValueRef logger = m_rejectionLogger.value();
    m_context->call(catcher, ScriptConversion::object(context, value), std::span(&logger, 1));
}

// The common path for commands, menu items, merges and panel events. No value means success, or
// that no handler is registered under the id; text is the failure to show.
std::optional<QString> PluginRuntime::invoke(const HandlerTable &table, const QString &id, const Flags &flags,
                                             std::span<const JSValueRef> arguments)
{
    const auto found = table.find(id);
    if (found == table.end())
        return std::nullopt;
    // Refused rather than nested, since a second call would reset the m_lastException that the
    // running one still has to return.
    if (isBusy())
        return pluginQuotedName(m_bundle.manifest.name) + QStringLiteral(" is still busy with an earlier call.");
    JSObjectRef handler = found->second.object();
    m_lastException.reset();
    const bool userAction = std::exchange(m_isHandlingUserAction, flags.userAction);
    // A given title replaces the running one, even if it is empty; without one the current title
    // stays. Either way the earlier title is kept here for lowering.
    const QString title = flags.title ? std::exchange(m_runningCommandTitle, *flags.title) : m_runningCommandTitle;
    const auto lower = [&] {
        m_isHandlingUserAction = userAction;
        m_runningCommandTitle = title;
    };
    // The engine runs the promise continuations a handler queued when its outermost call ends.
    // Calling the handler from inside a host function lowers the flags before that, so that
    // whatever runs after an await counts as no user action and no command.
    m_directCall = [&] {
        JSValueRef value = m_context->call(handler, nullptr, arguments);
        // Lowered as soon as the synchronous part returns and before the queued jobs run, so in an
        // async handler only the code up to the first await sees the raised flags.
        lower();
        return value;
    };
    enter([&] {
        JSValueRef value = m_context->call(m_directCaller.object(), nullptr, {});
        // The value of a stopped call is not touched, as looking for `catch` would run the
        // plug-in's code again.
        if (!m_watchdog->stopped())
            reportRejection(value);
    });
    // The closure refers to this function's local variables, so it must not outlive the call if it
    // was never taken.
    m_directCall = nullptr;
    // Repeats the lowering in case the handler was never reached; a second time it only sets the
    // same values.
    lower();
    // Can come from the handler, from a promise job it queued, or from a limit that enter found
    // exceeded.
    return m_lastException;
}

// Checks the handler itself, because invoke treats a missing one as success, and a command the
// user picked should say that it is gone.
std::optional<QString> PluginRuntime::run(const QString &commandID)
{
    if (!m_handlers.contains(commandID))
        return QStringLiteral("This plugin no longer registers a command called ") + pluginQuotedName(commandID) + u'.';
    const auto command = std::ranges::find(m_commands, commandID, &Command::id);
    return invoke(m_handlers, commandID, {true, command != m_commands.end() ? command->title : QString()}, {});
}

std::optional<QString> PluginRuntime::run(const QString &contextMenuID, const QVariantMap &target)
{
    if (!m_contextMenuHandlers.contains(contextMenuID))
        return QStringLiteral("This plugin no longer registers a context-menu item called ") + pluginQuotedName(contextMenuID) + u'.';
    const auto item = std::ranges::find(m_contextMenuItems, contextMenuID, &ContextMenuItem::id);
    JSValueRef argument = ScriptConversion::fromVariant(m_context->context(), target);
    // The target is the handler's only argument, and the item's title names the undo step, as with
    // a command.
    return invoke(m_contextMenuHandlers, contextMenuID,
                  {true, item != m_contextMenuItems.end() ? item->title : QString()}, std::span(&argument, 1));
}

// Choosing a row is a user action but names no undo step. A panel without a select handler gives
// no error.
std::optional<QString> PluginRuntime::select(const QString &panelID, const QString &itemID)
{
    JSValueRef argument = ScriptConversion::stringValue(m_context->context(), itemID);
    return invoke(m_selectors, panelID, {true, std::nullopt}, std::span(&argument, 1));
}

std::optional<QString> PluginRuntime::change(const QString &panelID, const QString &fieldID, const QString &value)
{
    JSContextRef context = m_context->context();
    const std::array arguments{ScriptConversion::stringValue(context, fieldID), ScriptConversion::stringValue(context, value)};
    // Unlike select and submit, this raises nothing: the current user-action flag is passed
    // through unchanged.
    return invoke(m_changers, panelID, {m_isHandlingUserAction, std::nullopt}, arguments);
}

std::optional<QString> PluginRuntime::submit(const QString &panelID, const QString &fieldID, const QString &value)
{
    JSContextRef context = m_context->context();
    const std::array arguments{ScriptConversion::stringValue(context, fieldID), ScriptConversion::stringValue(context, value)};
    return invoke(m_submitters, panelID, {true, std::nullopt}, arguments);
}

std::optional<QString> PluginRuntime::merge(const QString &key, int block, const QString &direction)
{
    JSContextRef context = m_context->context();
    const std::array arguments{JSValueMakeNumber(context, block), ScriptConversion::stringValue(context, direction)};
    // The title only names the undo step: "left" gives "Take Right" and any other direction "Take
    // Left". The handler gets the direction as it was passed in.
    const QString title = direction == u"left" ? QStringLiteral("Take Right") : QStringLiteral("Take Left");
    return invoke(m_mergers, key, {true, title}, arguments);
}

// Gives at least one node in every case: a missing panel, a busy plug-in, a failure, a promise and
// an empty answer each come back as text in the panel. It raises no user-action flag, since
// drawing is not something the user did.
std::vector<PanelNode> PluginRuntime::render(const QString &panelID)
{
    const auto found = m_renderers.find(panelID);
    if (found == m_renderers.end())
        return {runtimePanelText(QStringLiteral("This plugin no longer provides a panel called ") + pluginQuotedName(panelID) + u'.')};
    if (isBusy())
        return {PanelNode{PanelNode::Heading{QStringLiteral("Could not draw this panel")}},
                runtimePanelText(pluginQuotedName(m_bundle.manifest.name) + QStringLiteral(" is still busy with an earlier call."))};
    JSObjectRef renderer = found->second.object();
    m_lastException.reset();
    bool promised = false;
    RenderedArray answer;
    enter([&] {
        JSContextRef context = m_context->context();
        JSValueRef value = m_context->call(renderer, nullptr, {});
        // The value of a failed or stopped call is not read, because converting it could run more
        // of the plug-in's code.
        if (m_lastException || m_watchdog->stopped())
            return;
        if (ScriptConversion::isPromiseLike(context, value))
            promised = true;
        else if (value && JSValueIsArray(context, value))
            answer = RenderedArray::read(context, value);
    });
    // Tested before the promise and the nodes, because enter may set it after the function
    // returned, from a queued job or an exceeded limit; nodes already read are then discarded.
    if (m_lastException)
        return {PanelNode{PanelNode::Heading{QStringLiteral("Could not draw this panel")}}, runtimePanelText(*m_lastException)};
    if (promised)
        return {PanelNode{PanelNode::Heading{QStringLiteral("This panel returned a promise")}},
                runtimePanelText(QStringLiteral("render() has to return nodes, not a promise. Await the work elsewhere, keep "
                                         "what it produced, and call refreshPanels()."))};
    std::vector<PanelNode> nodes = answer.nodes();
    if (nodes.empty())
        return {runtimePanelText(QStringLiteral("Nothing to show."))};
    return nodes;
}

// Follows the same steps as render, with the document's text as the argument. An empty result is
// returned as it is, without a placeholder.
QList<PreviewNode> PluginRuntime::renderPreview(const QString &previewID, const QString &text)
{
    const auto found = m_previewRenderers.find(previewID);
    if (found == m_previewRenderers.end())
        return PreviewFailureNodes::noLongerProvided(previewID);
    if (isBusy())
        return PreviewFailureNodes::couldNotDraw(pluginQuotedName(m_bundle.manifest.name) + QStringLiteral(" is still busy with an earlier call."));
    JSObjectRef renderer = found->second.object();
    m_lastException.reset();
    bool promised = false;
    QList<PreviewNode> nodes;
    enter([&] {
        JSContextRef context = m_context->context();
        JSValueRef argument = ScriptConversion::stringValue(context, text);
        JSValueRef value = m_context->call(renderer, nullptr, std::span(&argument, 1));
        if (m_lastException || m_watchdog->stopped())
            return;
        if (ScriptConversion::isPromiseLike(context, value))
            promised = true;
        else
            nodes = PreviewNode::nodes(context, value, 0);
    });
    if (m_lastException)
        return PreviewFailureNodes::couldNotDraw(*m_lastException);
    if (promised)
        return PreviewFailureNodes::returnedPromise();
    return nodes;
}
