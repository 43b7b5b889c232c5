#pragma once

#include <QString>

#include <JavaScriptCore/JSBase.h>

// One engine string, released with its holder. Engine strings belong to no context, so one
// made once may serve every plug-in.
class ScriptString {
public:
    explicit ScriptString(QStringView text);
    explicit ScriptString(const char *utf8);
    ~ScriptString();
    ScriptString(const ScriptString &) = delete;
    ScriptString &operator=(const ScriptString &) = delete;

    JSStringRef get() const { return m_string; }

    // The UTF-16 units of `string` as they are (lone surrogates kept); empty for null.
    static QString text(JSStringRef string);

private:
    JSStringRef m_string;
};
