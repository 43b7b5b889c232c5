#pragma once

#include <QString>

#include <JavaScriptCore/JSBase.h>

// A bare script context of its own (no plug-in interface in it) that evaluates scripts and keeps
// their values alive, for tests that hand script values to the code that reads them.
class ScriptValue {
public:
    // Evaluates `script` at once; value() is what it ended with.
    explicit ScriptValue(const QString &script);
    ~ScriptValue();
    ScriptValue(const ScriptValue &) = delete;
    ScriptValue &operator=(const ScriptValue &) = delete;

    JSContextRef context() const;
    // Null when the script threw.
    JSValueRef value() const { return m_value; }
    // The text of what the script threw; empty when it threw nothing.
    const QString &exception() const { return m_exception; }

    // Evaluates another script in the same context, replacing value() and exception().
    JSValueRef evaluate(const QString &script);

private:
    JSGlobalContextRef m_context;
    JSValueRef m_value = nullptr;
    QString m_exception;
};
