/*
 * Copies text between Qt and the engine: each constructor creates an engine string that the
 * destructor releases, and `text` returns a copy that does not depend on the engine string.
 */
#include "Platform/JavaScript/ScriptString.h"

#include <JavaScriptCore/JSStringRef.h>

ScriptString::ScriptString(QStringView text)
    : m_string(JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(text.utf16()), size_t(text.size())))
{
}

ScriptString::ScriptString(const char *utf8)
    : m_string(JSStringCreateWithUTF8CString(utf8))
{
}

ScriptString::~ScriptString()
{
    JSStringRelease(m_string);
}

QString ScriptString::text(JSStringRef string)
{
    if (!string)
        return {};
    return QString(reinterpret_cast<const QChar *>(JSStringGetCharactersPtr(string)),
                   qsizetype(JSStringGetLength(string)));
}
