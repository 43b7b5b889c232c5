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

// The one-colour form of the icon for `symbolName`, for drawing tinted: the theme's symbolic
// variant when it has one, else the bundled drawing. A name the table does not know (a
// plug-in's own symbol, say) gets the generic drawing rather than nothing.
QIcon glyph(const QString &symbolName);

// The symbol that stands in for names the table does not know.
inline const QString genericSymbol = QStringLiteral("puzzlepiece");

// The program's own icon: the installed theme's, else the drawing bundled with the program.
QIcon applicationIcon();

// Every symbol name the table knows.
QStringList knownSymbols();
// Whether the table knows `symbolName`.
bool isKnown(const QString &symbolName);

// The icon-theme name standing in for `symbolName`; empty when the themes have no such icon
// or the symbol is unknown.
QString themeName(const QString &symbolName);

// The resource path of the bundled drawing for `symbolName`, used when the theme lacks it.
QString fallbackPath(const QString &symbolName);

} // namespace Icons
