#include "Core/Preview/PreviewScriptReader.h"

#include "Platform/JavaScript/ScriptConversion.h"
#include "Platform/JavaScript/ScriptString.h"

#include <JavaScriptCore/JSObjectRef.h>
#include <JavaScriptCore/JSStringRef.h>
#include <JavaScriptCore/JSValueRef.h>

#include <array>
#include <cmath>

namespace {

constexpr std::array keyNames = {
    "type", "source", "level", "spans", "text", "language", "children", "items", "ordered", "start",
    "checked", "headers", "rows", "width", "height", "shapes", "label", "bold", "italic", "code",
    "strike", "link", "x", "y", "radius", "fill", "stroke", "strokeWidth", "dashed", "points",
    "arrowStart", "arrowEnd", "closed", "size", "align", "baseline", "mono", "ink", "length",
};
static_assert(keyNames.size() == size_t(PreviewScriptReader::Key::length) + 1);

// Script strings do not belong to a context: made once, they serve every plug-in's.
JSStringRef scriptKey(PreviewScriptReader::Key key)
{
    static const auto strings = [] {
        std::array<JSStringRef, keyNames.size()> made{};
        for (size_t i = 0; i < keyNames.size(); ++i)
            made[i] = JSStringCreateWithUTF8CString(keyNames[i]);
        return made;
    }();
    return strings[size_t(key)];
}

} // namespace

PreviewScriptReader::PreviewScriptReader(JSContextRef context)
    : m_context(context)
    , m_undefined(JSValueMakeUndefined(context))
    , m_null(JSValueMakeNull(context))
    , m_true(JSValueMakeBoolean(context, true))
    , m_false(JSValueMakeBoolean(context, false))
{
    for (size_t i = 0; i < m_keys.size(); ++i)
        m_keys[i] = JSValueMakeString(context, scriptKey(Key(i)));
}

JSObjectRef PreviewScriptReader::object(JSValueRef value) const
{
    // An object value is its object: the C interface's two types name one kind of value.
    return !isAbsent(value) && JSValueIsObject(m_context, value) ? const_cast<JSObjectRef>(value) : nullptr;
}

JSValueRef PreviewScriptReader::property(JSObjectRef object, Key key)
{
    if (m_valuesLeft <= 0 || !object)
        return nullptr;
    --m_valuesLeft;
    JSValueRef exception = nullptr;
    JSValueRef read = JSObjectGetPropertyForKey(m_context, object, m_keys[size_t(key)], &exception);
    return exception ? nullptr : read;
}

JSValueRef PreviewScriptReader::element(const Array &array, int index)
{
    if (m_valuesLeft <= 0 || !array.object || index < 0 || index >= array.count)
        return nullptr;
    --m_valuesLeft;
    JSValueRef exception = nullptr;
    JSValueRef read = JSObjectGetPropertyAtIndex(m_context, array.object, unsigned(index), &exception);
    return exception ? nullptr : read;
}

PreviewScriptReader::Array PreviewScriptReader::array(JSValueRef value)
{
    if (isAbsent(value) || !JSValueIsArray(m_context, value))
        return {};
    const JSObjectRef array = const_cast<JSObjectRef>(value);
    const std::optional<int> length = integer(property(array, Key::length));
    if (!length || *length < 1)
        return {};
    return Array{array, std::min(*length, maxArrayElements)};
}

int PreviewScriptReader::toInt32(double number)
{
    return ScriptConversion::toInt32(number);
}

std::optional<int> PreviewScriptReader::integer(JSValueRef value) const
{
    if (isAbsent(value) || !JSValueIsNumber(m_context, value))
        return std::nullopt;
    return toInt32(JSValueToNumber(m_context, value, nullptr));
}

std::optional<double> PreviewScriptReader::finiteNumber(JSValueRef value) const
{
    if (isAbsent(value) || !JSValueIsNumber(m_context, value))
        return std::nullopt;
    const double number = JSValueToNumber(m_context, value, nullptr);
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

bool PreviewScriptReader::flag(JSValueRef value) const
{
    if (value == m_true || value == m_false)
        return value == m_true;
    return !isAbsent(value) && JSValueToBoolean(m_context, value);
}

std::optional<bool> PreviewScriptReader::strictFlag(JSValueRef value) const
{
    if (value == m_true || value == m_false)
        return value == m_true;
    if (isAbsent(value) || !JSValueIsBoolean(m_context, value))
        return std::nullopt;
    return JSValueToBoolean(m_context, value);
}

std::optional<QString> PreviewScriptReader::text(JSValueRef value)
{
    if (isAbsent(value) || !JSValueIsString(m_context, value))
        return std::nullopt;
    JSStringRef string = JSValueToStringCopy(m_context, value, nullptr);
    if (!string)
        return std::nullopt;
    std::optional<QString> copied;
    const qint64 length = qint64(JSStringGetLength(string));
    if (length <= m_textUnitsLeft) {
        m_textUnitsLeft -= length;
        copied = ScriptString::text(string);
    }
    JSStringRelease(string);
    return copied;
}
