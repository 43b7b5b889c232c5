#pragma once

#include <QByteArrayView>

// Which text beyond ASCII can match ASCII when case is ignored. The regular-expression engine
// folds case fully, so a few characters match ASCII letters without being ASCII: the Kelvin
// sign matches "k", the long s "s", "ß" matches "ss", the ligature "ﬁ" matches "fi". Any other
// character beyond ASCII can never be part of a match of an ASCII needle.
namespace AsciiCaseFolding {

// Whether `bytes` may hold a character beyond ASCII that folds to text with ASCII in it, read as
// UTF-8 and, where it is not, byte by byte as Latin-1 (what a file that is not UTF-8 is read
// as: Windows-1252 adds no such character to Latin-1). False means a match of an ASCII needle,
// ignoring case, is made of ASCII bytes alone.
bool mayFoldToAscii(QByteArrayView bytes);

} // namespace AsciiCaseFolding
