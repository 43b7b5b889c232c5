#pragma once

#include <QString>
#include <QVariant>

// Script arguments as the script converter hands them to host methods (an undefined value as an
// invalid QVariant, null as nullptr, numbers as doubles, then booleans, strings, lists and maps),
// turned into what the method takes the way the script engine itself would turn them.
namespace PluginScriptArguments {

// The engine's string conversion: numbers in their shortest form ("1", "0.5", "NaN"),
// "true"/"false", "undefined", "null", a list's elements joined by ",", "[object Object]".
QString string(const QVariant &value);
// The engine's number conversion, then to a 64-bit integer: the fraction dropped toward zero,
// NaN 0, and values past the range held at its ends.
qint64 integer(const QVariant &value);
// Whether the value is a script object (a map), as options arguments must be.
bool isObject(const QVariant &value);

} // namespace PluginScriptArguments
