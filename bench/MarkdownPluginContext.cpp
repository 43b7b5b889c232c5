/*
 * Runs scripts and calls global functions in a JavaScriptCore context, turning a thrown exception
 * into a null result.
 */
#include "MarkdownPluginContext.h"

JSValueRef MarkdownPluginContext::evaluate(const QString &script)
{
    JSStringRef source = scriptString(script);
    JSValueRef exception = nullptr;
    JSValueRef value = JSEvaluateScript(m_context, source, nullptr, nullptr, 1, &exception);
    JSStringRelease(source);
    // A script ending in undefined still gives a non-null reference, so null means it threw. Kept
    // values stay protected until the context is destroyed.
    return exception ? nullptr : keep(value);
}

JSValueRef MarkdownPluginContext::call(const char *name, const QString &text)
{
    JSStringRef functionName = JSStringCreateWithUTF8CString(name);
    JSValueRef function = JSObjectGetProperty(m_context, JSContextGetGlobalObject(m_context), functionName, nullptr);
    JSStringRelease(functionName);
    JSStringRef argumentString = scriptString(text);
    JSValueRef argument = JSValueMakeString(m_context, argumentString);
    JSStringRelease(argumentString);
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectCallAsFunction(m_context, JSValueToObject(m_context, function, nullptr), nullptr, 1,
                                              &argument, &exception);
    // Unlike evaluate, this leaves the result unprotected: a caller that stores it must pass it to
    // keep.
    return exception ? nullptr : value;
}

JSStringRef MarkdownPluginContext::scriptString(const QString &text)
{
    // The caller owns the returned string and must release it.
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(text.utf16()), size_t(text.size()));
}
