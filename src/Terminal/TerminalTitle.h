#pragma once

#include <QString>

// A window title as the child set it, made fit to show: its control characters (C0, DEL and
// C1) are taken out and it is cut to `maxLength` characters, without splitting a surrogate
// pair. Only what is kept is looked at, so a title of megabytes costs no more than a short one.
namespace TerminalTitle {

inline constexpr qsizetype maxLength = 1024;

QString shown(QStringView title);

} // namespace TerminalTitle
