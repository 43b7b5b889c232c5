#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

// Icons by the symbol names the views were drawn with ("folder", "doc.text", "xmark", …): the
// desktop icon theme's icon for each, and a bundled drawing where the theme has none.
namespace Icons {

// The icon for `symbolName`; a null icon for a name not in the table (reported once per name
// in the debug output, so a missing entry is noticed without flooding the log).
QIcon icon(const QString &symbolName);

// The program's own icon: the installed theme's, else the drawing bundled with the program.
QIcon applicationIcon();

// Every symbol name the table knows.
QStringList knownSymbols();

// The icon-theme name standing in for `symbolName`; empty when the themes have no such icon
// or the symbol is unknown.
QString themeName(const QString &symbolName);

// The resource path of the bundled drawing for `symbolName`, used when the theme lacks it.
QString fallbackPath(const QString &symbolName);

} // namespace Icons
