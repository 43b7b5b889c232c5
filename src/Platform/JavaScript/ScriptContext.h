#pragma once

#include <QString>

#include <JavaScriptCore/JSBase.h>

#include <functional>
#include <span>

// One script context in a context group of its own, so that no value can pass between two of
// them and each can be given its own execution limit. Everything that runs script goes through
// `evaluate` or `call`, which always take the exception the engine reports and hand it to the
// exception sink: the engine's C interface has no handler for a whole context. Main thread only.
class ScriptContext {
public:
    using ExceptionSink = std::function<void(JSValueRef exception)>;

    // `name` is what the engine's inspector and crash reports call the context.
    explicit ScriptContext(const QString &name);
    // Every protected value of the context must be released before this.
    ~ScriptContext();
    ScriptContext(const ScriptContext &) = delete;
    ScriptContext &operator=(const ScriptContext &) = delete;

    JSGlobalContextRef context() const { return m_context; }
    JSContextGroupRef group() const { return m_group; }
    JSObjectRef global() const;

    // What the context serves (its plug-in), for the engine's callbacks to find: they are
    // handed the context alone.
    void setOwner(void *owner) { m_owner = owner; }
    void *owner() const { return m_owner; }
    // The ScriptContext whose context `context` is; null for any other (a bare test context,
    // one already released).
    static ScriptContext *of(JSContextRef context);

    void setExceptionSink(ExceptionSink sink) { m_sink = std::move(sink); }

    // Runs `source` as a classic script whose stack traces name `sourceURL`; null when it threw.
    JSValueRef evaluate(QStringView source, const QString &sourceURL = {}, int firstLine = 1);
    // Calls `function` with `thisObject` (null: undefined) and `arguments`; null when it threw.
    JSValueRef call(JSObjectRef function, JSObjectRef thisObject, std::span<const JSValueRef> arguments);
    // Defines the global `name` as `value`.
    void defineGlobal(const char *name, JSValueRef value);

    // Hands `exception` to the sink, as `evaluate` and `call` do with theirs.
    void report(JSValueRef exception) const;

private:
    JSContextGroupRef m_group;
    JSGlobalContextRef m_context;
    void *m_owner = nullptr;
    ExceptionSink m_sink;
};
