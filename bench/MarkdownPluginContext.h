#pragma once

#include <QString>

#include <JavaScriptCore/JavaScript.h>

#include <vector>

// A bare context holding the markdown-it bundle and the plug-in's render function.
class MarkdownPluginContext {
public:
    MarkdownPluginContext() : m_context(JSGlobalContextCreate(nullptr)) {}
    ~MarkdownPluginContext()
    {
        for (JSValueRef value : m_kept)
            JSValueUnprotect(m_context, value);
        JSGlobalContextRelease(m_context);
    }
    MarkdownPluginContext(const MarkdownPluginContext &) = delete;
    MarkdownPluginContext &operator=(const MarkdownPluginContext &) = delete;

    JSContextRef context() const { return m_context; }

    // The value the script ends with, kept alive with the context; null when it threw.
    JSValueRef evaluate(const QString &script);

    // `name`(text) of a global function; null when it threw.
    JSValueRef call(const char *name, const QString &text);

    JSValueRef keep(JSValueRef value)
    {
        JSValueProtect(m_context, value);
        m_kept.push_back(value);
        return value;
    }

private:
    static JSStringRef scriptString(const QString &text);

    JSGlobalContextRef m_context;
    std::vector<JSValueRef> m_kept;
};

