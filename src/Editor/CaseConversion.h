#pragma once

#include <QString>
#include <QStringView>

// The case conversions of the editor's Convert Case commands: Unicode case mapping, with no
// language's special rules.
namespace CaseConversion {

QString uppercased(QStringView text);
QString lowercased(QStringView text);
// The first letter of every word upper case and the others lower case; words are separated by
// white space and line breaks only, so "don't" becomes "Don't".
QString capitalized(QStringView text);
// Character by character: one that is upper case becomes lower case, every other one upper
// case. A character is upper case when it is one code point with the Uppercase property, or
// when it is cased and upper-casing leaves it as it is.
QString invertedCase(QStringView text);

} // namespace CaseConversion
