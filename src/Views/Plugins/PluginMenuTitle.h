#pragma once

#include <QString>

// A plug-in's name or a title it gave, fit for a menu item: shown as written, but on one line,
// never taking a mnemonic ("&" is doubled), never read as a shortcut (a tab is a space), and
// cut short with "…" when it would make the menu wider than a screen.
namespace PluginMenuTitle {

// The most characters shown of a title, the "…" included.
inline constexpr qsizetype longest = 80;

QString display(const QString &title);
// Whether `display` cut the title short.
bool isElided(const QString &title);

} // namespace PluginMenuTitle
