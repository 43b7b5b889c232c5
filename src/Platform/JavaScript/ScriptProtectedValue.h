#pragma once

#include <JavaScriptCore/JSBase.h>

// A script value kept from the collector while this handle lives: a handler, a promise's
// resolve function, a value a test holds. Every handle of a context must be gone before the
// context is released; the owners keep them in members declared after the context.
class ScriptProtectedValue {
public:
    ScriptProtectedValue() = default;
    ScriptProtectedValue(JSContextRef context, JSValueRef value);
    ~ScriptProtectedValue();
    ScriptProtectedValue(ScriptProtectedValue &&other) noexcept;
    ScriptProtectedValue &operator=(ScriptProtectedValue &&other) noexcept;
    ScriptProtectedValue(const ScriptProtectedValue &) = delete;
    ScriptProtectedValue &operator=(const ScriptProtectedValue &) = delete;

    JSValueRef value() const { return m_value; }
    // The value as an object; null when there is none. Only for values known to be objects.
    JSObjectRef object() const { return const_cast<JSObjectRef>(m_value); }
    explicit operator bool() const { return m_value != nullptr; }
    void reset();

    // How many handles are alive in the whole process; teardown tests expect it back where
    // it was.
    static long liveCount();

private:
    JSContextRef m_context = nullptr;
    JSValueRef m_value = nullptr;
};
