/*
 * Makes a promise together with its settling functions and, for the two shortcuts, settles it at
 * once by calling one of them.
 */
#include "Platform/JavaScript/ScriptPromise.h"

#include "Platform/JavaScript/ScriptConversion.h"

#include <JavaScriptCore/JavaScript.h>

std::optional<ScriptPromise> ScriptPromise::make(JSContextRef context)
{
    ScriptPromise made;
    JSValueRef exception = nullptr;
    made.promise = JSObjectMakeDeferredPromise(context, &made.resolve, &made.reject, &exception);
    if (exception || !made.promise || !made.resolve || !made.reject)
        return std::nullopt;
    return made;
}

JSObjectRef ScriptPromise::rejected(JSContextRef context, const QString &reason)
{
    const std::optional<ScriptPromise> made = make(context);
    if (!made)
        return nullptr;
    JSValueRef argument = ScriptConversion::stringValue(context, reason);
    // With a null exception pointer, anything this call throws is dropped and the promise is
    // returned all the same.
    JSObjectCallAsFunction(context, made->reject, nullptr, 1, &argument, nullptr);
    return made->promise;
}

JSObjectRef ScriptPromise::resolved(JSContextRef context, JSValueRef value)
{
    const std::optional<ScriptPromise> made = make(context);
    if (!made)
        return nullptr;
    // Resolving with another promise or thenable follows it, so the returned promise may still be
    // pending.
    JSObjectCallAsFunction(context, made->resolve, nullptr, 1, &value, nullptr);
    return made->promise;
}
