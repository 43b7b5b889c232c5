/*
 * Carries values between the script engine and Qt. `toVariant` walks a value itself, within limits
 * on depth, list length and total count, while `toJson` has the engine write JSON and Qt parse it;
 * `fromVariant` goes the other way. The small readers answer null or nullopt for a value of the
 * wrong kind or a read that throws, and accept null themselves, so they can be chained without a
 * check at each step. Reading a property may run script, through a getter or a Proxy.
 */
#include "Platform/JavaScript/ScriptConversion.h"

#include "Platform/JavaScript/ScriptString.h"

#include <JavaScriptCore/JavaScript.h>

#include <QJsonDocument>
#include <QSet>

#include <cmath>

namespace {

// The walk of one value into QVariants, with its path for cycles and its budget.
class VariantReader {
public:
    explicit VariantReader(JSContextRef context) : m_context(context) {}

    QVariant read(JSValueRef value, int depth)
    {
        // The budget covers the whole walk, nested values included; once it is spent, whatever is
        // left reads as invalid.
        if (!value || --m_valuesLeft < 0)
            return {};
        switch (JSValueGetType(m_context, value)) {
        case kJSTypeBoolean:
            return JSValueToBoolean(m_context, value);
        case kJSTypeNumber:
            return JSValueToNumber(m_context, value, nullptr);
        case kJSTypeString:
            return ScriptConversion::string(m_context, value).value_or(QString());
        case kJSTypeObject:
            return readObject(const_cast<JSObjectRef>(value), depth);
        // Undefined, null and symbols all end as an invalid variant; `readMap` tells null from the
        // others by asking the engine again.
        default:
            return {};
        }
    }

private:
    QVariant readObject(JSObjectRef object, int depth)
    {
        // The path holds only the objects being read at this moment. An object that contains
        // itself is cut off there, while one that appears twice side by side is read both times.
        if (depth >= ScriptConversion::deepestNesting || m_path.contains(object)
            || JSObjectIsFunction(m_context, object))
            return {};
        m_path.insert(object);
        QVariant read = JSValueIsArray(m_context, object) ? QVariant(readList(object, depth)) : QVariant(readMap(object, depth));
        m_path.remove(object);
        return read;
    }

    QVariantList readList(JSObjectRef array, int depth)
    {
        // Clamped before the reserve below, so a sparse array with a huge length cannot claim
        // memory for it. A length that is not a number counts as 0.
        const int count = std::clamp(ScriptConversion::integer(m_context, ScriptConversion::property(m_context, array, "length")).value_or(0),
                                     0, ScriptConversion::longestList);
        QVariantList list;
        list.reserve(count);
        for (int index = 0; index < count && m_valuesLeft > 0; ++index) {
            JSValueRef exception = nullptr;
            JSValueRef element = JSObjectGetPropertyAtIndex(m_context, array, unsigned(index), &exception);
            // An element that throws still takes its place, so the later ones keep their index.
            list.append(exception ? QVariant() : read(element, depth + 1));
        }
        return list;
    }

    QVariantMap readMap(JSObjectRef object, int depth)
    {
        QVariantMap map;
        // Own enumerable string keys, as JSON takes them. The engine's name list reports no
        // exception, so a Proxy's throwing trap is left to the keys function, which does.
        JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(m_context, object);
        const size_t count = std::min(JSPropertyNameArrayGetCount(names), size_t(ScriptConversion::longestList));
        for (size_t index = 0; index < count && m_valuesLeft > 0; ++index) {
            JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, index);
            JSValueRef exception = nullptr;
            JSValueRef element = JSObjectGetProperty(m_context, object, name, &exception);
            if (exception || !element || JSValueIsUndefined(m_context, element))
                continue;
            QVariant entry = read(element, depth + 1);
            // An invalid entry is kept only where the script had null. {a: null, b: function}
            // gives a map with `a` alone; a cycle or a value nested too deep is dropped like `b`.
            if (entry.isValid() || JSValueIsNull(m_context, element))
                map.insert(ScriptString::text(name), entry);
        }
        // The name list is ours to release, which is why the loop skips entries with `continue`
        // and never returns from inside.
        JSPropertyNameArrayRelease(names);
        return map;
    }

    JSContextRef m_context;
    QSet<JSObjectRef> m_path;
    qint64 m_valuesLeft = ScriptConversion::mostValues;
};

} // namespace

namespace ScriptConversion {

QVariant toVariant(JSContextRef context, JSValueRef value)
{
    // A new reader for each call starts with a full budget and an empty path.
    return VariantReader(context).read(value, 0);
}

std::optional<QJsonDocument> toJson(JSContextRef context, JSValueRef value)
{
    if (!value)
        return std::nullopt;
    JSValueRef exception = nullptr;
    JSStringRef json = JSValueCreateJSONString(context, value, 0, &exception);
    // Undefined or a function has no JSON, and a cycle or a throwing toJSON fails; none of them
    // leaves a string to release.
    if (!json)
        return std::nullopt;
    std::optional<QJsonDocument> read;
    // The length is checked before the text is copied and parsed, so an oversized one costs
    // neither.
    if (!exception && JSStringGetLength(json) <= size_t(longestJSON)) {
        QJsonParseError error{};
        QJsonDocument document = QJsonDocument::fromJson(ScriptString::text(json).toUtf8(), &error);
        if (error.error == QJsonParseError::NoError)
            read = std::move(document);
    }
    JSStringRelease(json);
    return read;
}

JSValueRef fromVariant(JSContextRef context, const QVariant &value)
{
    switch (value.typeId()) {
    // Qt has no separate undefined, so a value that `toVariant` read from undefined goes back as
    // null.
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return JSValueMakeNull(context);
    case QMetaType::Bool:
        return JSValueMakeBoolean(context, value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // Script numbers are doubles, so integers beyond 2^53 may be rounded: 9007199254740993
        // arrives as 9007199254740992.
        return JSValueMakeNumber(context, value.toDouble());
    case QMetaType::QString:
        return stringValue(context, value.toString());
    case QMetaType::QByteArray:
        return stringValue(context, QString::fromUtf8(value.toByteArray()));
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        JSObjectRef array = JSObjectMakeArray(context, 0, nullptr, nullptr);
        for (qsizetype index = 0; index < list.size(); ++index)
            JSObjectSetPropertyAtIndex(context, array, unsigned(index), fromVariant(context, list[index]), nullptr);
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // A hash becomes a map first, so its properties are set in key order and not in the hash's
        // arbitrary one.
        const QVariantMap map = value.toMap();
        JSObjectRef object = JSObjectMake(context, nullptr, nullptr);
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
            const ScriptString key(entry.key());
            JSObjectSetProperty(context, object, key.get(), fromVariant(context, entry.value()), kJSPropertyAttributeNone, nullptr);
        }
        return object;
    }
    default:
        // Other types go over as their text where Qt can make one, and as null otherwise.
        return value.canConvert<QString>() ? stringValue(context, value.toString()) : JSValueMakeNull(context);
    }
}

JSObjectRef object(JSContextRef context, JSValueRef value)
{
    return value && JSValueIsObject(context, value) ? const_cast<JSObjectRef>(value) : nullptr;
}

JSValueRef property(JSContextRef context, JSValueRef value, JSStringRef name)
{
    JSObjectRef target = object(context, value);
    if (!target)
        return nullptr;
    JSValueRef exception = nullptr;
    JSValueRef read = JSObjectGetProperty(context, target, name, &exception);
    // Null means that `value` is no object or that the read threw; a property that is simply
    // missing comes back as undefined.
    return exception ? nullptr : read;
}

JSValueRef property(JSContextRef context, JSValueRef value, const char *name)
{
    if (!object(context, value))
        return nullptr;
    const ScriptString key(name);
    return property(context, value, key.get());
}

// Takes strings alone and converts nothing: the number 5 gives nullopt here but "5" from `text`.
std::optional<QString> string(JSContextRef context, JSValueRef value)
{
    if (!value || !JSValueIsString(context, value))
        return std::nullopt;
    JSStringRef copy = JSValueToStringCopy(context, value, nullptr);
    if (!copy)
        return std::nullopt;
    QString read = ScriptString::text(copy);
    JSStringRelease(copy);
    return read;
}

QString stringProperty(JSContextRef context, JSValueRef value, const char *name)
{
    return string(context, property(context, value, name)).value_or(QString());
}

std::optional<QString> text(JSContextRef context, JSValueRef value)
{
    if (!value)
        return std::nullopt;
    JSValueRef exception = nullptr;
    // Converts as a script's String-like coercion does, so an object's own toString may run and
    // throw, and a symbol throws by itself.
    JSStringRef copy = JSValueToStringCopy(context, value, &exception);
    if (exception || !copy) {
        if (copy)
            JSStringRelease(copy);
        return std::nullopt;
    }
    QString read = ScriptString::text(copy);
    JSStringRelease(copy);
    return read;
}

bool isFunction(JSContextRef context, JSValueRef value)
{
    // Goes by the `call` member instead of the engine's type test, so an object that has one which
    // is not undefined counts as well.
    JSValueRef call = property(context, value, "call");
    return call && !JSValueIsUndefined(context, call);
}

bool isPromiseLike(JSContextRef context, JSValueRef value)
{
    if (!object(context, value))
        return false;
    // Both members are required; an object with `then` alone does not count.
    return isFunction(context, property(context, value, "then")) && isFunction(context, property(context, value, "catch"));
}

QStringList strings(JSContextRef context, JSValueRef value)
{
    if (!value || !JSValueIsArray(context, value))
        return {};
    JSObjectRef array = const_cast<JSObjectRef>(value);
    JSValueRef lengthValue = property(context, array, "length");
    int length = 0;
    if (lengthValue) {
        JSValueRef exception = nullptr;
        const double number = JSValueToNumber(context, lengthValue, &exception);
        length = exception ? 0 : toInt32(number);
    }
    QStringList read;
    const int count = std::min(length, longestList);
    for (int index = 0; index < count; ++index) {
        JSValueRef exception = nullptr;
        JSValueRef element = JSObjectGetPropertyAtIndex(context, array, unsigned(index), &exception);
        if (exception)
            continue;
        // Elements that are not strings are left out without a gap, so ["a", 1, "b"] gives "a" and
        // "b", and positions may differ from the script's.
        if (std::optional<QString> entry = string(context, element))
            read.append(*entry);
    }
    return read;
}

std::optional<int> integer(JSContextRef context, JSValueRef value)
{
    if (!value || !JSValueIsNumber(context, value))
        return std::nullopt;
    // Fractions are cut and large numbers wrap: 2.9 gives 2, and 4294967297 gives 1.
    return toInt32(JSValueToNumber(context, value, nullptr));
}

int toInt32(double number)
{
    // Infinity and NaN must go first: fmod would make NaN of them, and casting that to an integer
    // is undefined.
    if (!std::isfinite(number))
        return 0;
    // Wraps modulo 2^32 as script bit operations do. fmod keeps the sign, so negatives are moved
    // up into 0 to 2^32 - 1, and the upper half then becomes negative. 3000000000 ends as
    // -1294967296; -1 turns into 4294967295 and back into -1.
    const double wrapped = std::fmod(std::trunc(number), 4294967296.0);
    const double positive = wrapped < 0 ? wrapped + 4294967296.0 : wrapped;
    return int(qint64(positive) - (positive >= 2147483648.0 ? qint64(4294967296) : 0));
}

JSObjectRef error(JSContextRef context, const QString &message)
{
    JSValueRef argument = stringValue(context, message);
    JSValueRef exception = nullptr;
    JSObjectRef made = JSObjectMakeError(context, 1, &argument, &exception);
    // Callers must expect null when the engine could not make the error.
    return exception ? nullptr : made;
}

JSValueRef stringValue(JSContextRef context, QStringView text)
{
    const ScriptString string(text);
    return JSValueMakeString(context, string.get());
}

} // namespace ScriptConversion
