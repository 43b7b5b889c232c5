/*
 * Evaluates scripts in a JavaScriptCore context that it owns and holds the latest result for the
 * caller. Each evaluation replaces both the value and the exception text. The value stays
 * protected from the garbage collector until the next evaluation or destruction.
 */
#include "support/ScriptValue.h"

#include <JavaScriptCore/JavaScript.h>

namespace {

// Owns one engine string and releases it at the end of the scope; copying is barred because two
// owners would release it twice.
struct ScriptString {
    JSStringRef string;
    explicit ScriptString(const QString &text)
        : string(JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(text.utf16()), size_t(text.size())))
    {
    }
    ~ScriptString() { JSStringRelease(string); }
    ScriptString(const ScriptString &) = delete;
    ScriptString &operator=(const ScriptString &) = delete;
};

QString scriptText(JSContextRef context, JSValueRef value)
{
    JSStringRef string = JSValueToStringCopy(context, value, nullptr);
    // Turning a value into text can itself throw, for instance in its own toString, and then gives
    // null.
    if (!string)
        return QStringLiteral("(an exception without text)");
    QString text(reinterpret_cast<const QChar *>(JSStringGetCharactersPtr(string)), qsizetype(JSStringGetLength(string)));
    JSStringRelease(string);
    return text;
}

} // namespace

ScriptValue::ScriptValue(const QString &script)
    : m_context(JSGlobalContextCreate(nullptr))
{
    evaluate(script);
}

ScriptValue::~ScriptValue()
{
    if (m_value)
        JSValueUnprotect(m_context, m_value);
    JSGlobalContextRelease(m_context);
}

JSContextRef ScriptValue::context() const
{
    return m_context;
}

JSValueRef ScriptValue::evaluate(const QString &script)
{
    // The old value may be collected from here on, so a caller must not go on using it after
    // another evaluate.
    if (m_value)
        JSValueUnprotect(m_context, m_value);
    m_exception.clear();
    const ScriptString source(script);
    JSValueRef exception = nullptr;
    m_value = JSEvaluateScript(m_context, source.string, nullptr, nullptr, 1, &exception);
    if (exception) {
        m_value = nullptr;
        m_exception = scriptText(m_context, exception);
    }
    if (m_value)
        JSValueProtect(m_context, m_value);
    return m_value;
}
