#pragma once

#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <JavaScriptCore/JSBase.h>

#include <optional>

// Script values to and from the values the rest of the program reads: objects become maps,
// arrays lists, numbers doubles, booleans bools, strings strings; undefined, null, functions
// and what cannot be read become an invalid QVariant. Every read passes an exception
// out-parameter, so a getter or Proxy trap that throws reads as absent rather than leaving an
// exception behind; and a value's cost is bounded (nesting, list length, values in all), since
// it is read on the main thread from whatever a script chose to return.
namespace ScriptConversion {

// Deeper values, and a value that contains itself, read as absent.
inline constexpr int deepestNesting = 64;
// List arguments and arrays are read to at most this many elements, whatever their "length".
inline constexpr int longestList = 100'000;
// One conversion reads at most this many values; the rest read as absent.
inline constexpr qint64 mostValues = 2'000'000;

QVariant toVariant(JSContextRef context, JSValueRef value);
// `value` read through the engine's JSON text, in one call: far cheaper for a large answer
// than `toVariant`'s call per property. None when the value has no JSON text (a cycle, a
// throwing getter or toJSON, nothing but undefined) or its text is longer than `longestJSON`;
// `toVariant` reads it then, within its bounds. As JSON has them, undefined members and
// functions are left out and a number that is not finite reads as null.
std::optional<QJsonDocument> toJson(JSContextRef context, JSValueRef value);
inline constexpr qsizetype longestJSON = 256 * 1024 * 1024;
JSValueRef fromVariant(JSContextRef context, const QVariant &value);

// `value` as an object; null when it is none.
JSObjectRef object(JSContextRef context, JSValueRef value);
// The property `name` of `value`; null when `value` is no object or the read threw.
JSValueRef property(JSContextRef context, JSValueRef value, const char *name);
JSValueRef property(JSContextRef context, JSValueRef value, JSStringRef name);
// A string value only, copied as UTF-16.
std::optional<QString> string(JSContextRef context, JSValueRef value);
// The property `name` when it is a string, else empty.
QString stringProperty(JSContextRef context, JSValueRef value, const char *name);
// The script's String(value); none when that threw.
std::optional<QString> text(JSContextRef context, JSValueRef value);
// A value counts as a function when it is an object with a property named "call".
bool isFunction(JSContextRef context, JSValueRef value);
// Whether `value` is an object whose "then" and "catch" each have a property "call".
bool isPromiseLike(JSContextRef context, JSValueRef value);
// The string elements of an array, in order, others skipped; nothing for a non-array. The
// array's "length" is read as a signed 32-bit integer and at most `longestList` indexes are
// visited.
QStringList strings(JSContextRef context, JSValueRef value);
// A number value by ECMAScript ToInt32; none for anything else.
std::optional<int> integer(JSContextRef context, JSValueRef value);
// ECMAScript ToInt32 of a number: the fraction dropped toward zero, wrapped to 32 bits.
int toInt32(double number);
// A new `Error` whose message is `message`.
JSObjectRef error(JSContextRef context, const QString &message);
// A string value of `text`.
JSValueRef stringValue(JSContextRef context, QStringView text);

} // namespace ScriptConversion
