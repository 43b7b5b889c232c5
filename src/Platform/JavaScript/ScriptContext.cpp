#include "Platform/JavaScript/ScriptContext.h"

#include "Platform/JavaScript/ScriptString.h"

#include <JavaScriptCore/JavaScript.h>

#include <QHash>

namespace {

// The engine hands callbacks a context and nothing else. The contexts this program makes are
// found again here rather than in a private slot of their global objects: a global object made
// from a class of ours takes the engine's slow path for every global variable a script reads.
QHash<JSContextRef, ScriptContext *> &scriptContexts()
{
    static QHash<JSContextRef, ScriptContext *> contexts;
    return contexts;
}

// Host calls come in long runs from one context: the last one found is asked first.
thread_local std::pair<JSContextRef, ScriptContext *> lastFound{nullptr, nullptr};

} // namespace

ScriptContext::ScriptContext(const QString &name)
    : m_group(JSContextGroupCreate())
    , m_context(JSGlobalContextCreateInGroup(m_group, nullptr))
{
    const ScriptString scriptName(name);
    JSGlobalContextSetName(m_context, scriptName.get());
    scriptContexts().insert(m_context, this);
}

ScriptContext::~ScriptContext()
{
    if (lastFound.second == this)
        lastFound = {nullptr, nullptr};
    scriptContexts().remove(m_context);
    JSGlobalContextRelease(m_context);
    JSContextGroupRelease(m_group);
}

JSObjectRef ScriptContext::global() const
{
    return JSContextGetGlobalObject(m_context);
}

ScriptContext *ScriptContext::of(JSContextRef context)
{
    // A callback's context is its global object's, which is the reference the context was
    // created as; a context of some other kind is looked up by its global context.
    if (context == lastFound.first)
        return lastFound.second;
    const auto &contexts = scriptContexts();
    auto found = contexts.constFind(context);
    if (found == contexts.cend())
        found = contexts.constFind(JSContextGetGlobalContext(context));
    if (found == contexts.cend())
        return nullptr;
    lastFound = {context, *found};
    return *found;
}

JSValueRef ScriptContext::evaluate(QStringView source, const QString &sourceURL, int firstLine)
{
    const ScriptString script(source);
    const ScriptString url(sourceURL);
    JSValueRef exception = nullptr;
    JSValueRef result = JSEvaluateScript(m_context, script.get(), nullptr,
                                         sourceURL.isEmpty() ? nullptr : url.get(), firstLine, &exception);
    if (exception) {
        report(exception);
        return nullptr;
    }
    return result;
}

JSValueRef ScriptContext::call(JSObjectRef function, JSObjectRef thisObject, std::span<const JSValueRef> arguments)
{
    JSValueRef exception = nullptr;
    JSValueRef result = JSObjectCallAsFunction(m_context, function, thisObject, arguments.size(),
                                               arguments.data(), &exception);
    if (exception) {
        report(exception);
        return nullptr;
    }
    return result;
}

void ScriptContext::defineGlobal(const char *name, JSValueRef value)
{
    const ScriptString key(name);
    JSObjectSetProperty(m_context, global(), key.get(), value, kJSPropertyAttributeNone, nullptr);
}

void ScriptContext::report(JSValueRef exception) const
{
    if (m_sink)
        m_sink(exception);
}
