#pragma once

#include <QString>

#include <JavaScriptCore/JSBase.h>

#include <optional>

// A promise of the engine's own kind with the two functions that settle it. The promise is
// made by the engine's intrinsic constructor, so a script that replaced `Promise` still gets a
// real one.
struct ScriptPromise {
    JSObjectRef promise = nullptr;
    JSObjectRef resolve = nullptr;
    JSObjectRef reject = nullptr;

    // None when the engine could not make one.
    static std::optional<ScriptPromise> make(JSContextRef context);
    // A promise already rejected with `reason` as a plain string; null when none can be made.
    static JSObjectRef rejected(JSContextRef context, const QString &reason);
    // A promise already resolved with `value`; null when none can be made.
    static JSObjectRef resolved(JSContextRef context, JSValueRef value);
};
