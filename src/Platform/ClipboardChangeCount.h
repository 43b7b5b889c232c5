#pragma once

#include <QtGlobal>

// How many times the desktop's clipboard changed since the program began watching it, by this
// program or another one: a number read before and after tells whether anything was copied in
// between. Main thread only.
namespace ClipboardChangeCount {

qint64 current();

} // namespace ClipboardChangeCount
