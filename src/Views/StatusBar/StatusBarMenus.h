#pragma once

#include "Core/TextFiles/LineEnding.h"

#include <QString>

#include <functional>

struct LanguageDefinition;
struct TextEncoding;
class QMenu;

// The items of the status bar's three menus. Each is filled when it opens, so a bar that is
// only looked at never builds the long language list; the callbacks say what a choice does.
// No item carries a checkmark or a key: the current value stands in the bar's label.
namespace StatusBarMenus {

// "Unix (LF)", "Windows (CRLF)", "Mac (CR)": the short form the bar shows.
QString lineEndingLabel(LineEnding lineEnding);

// "Normal Text", a divider, then one submenu per initial of the other languages.
void fillLanguages(QMenu &menu, const std::function<void(const LanguageDefinition &)> &choose);
// The three line endings, in the order lf, crlf, cr.
void fillLineEndings(QMenu &menu, const std::function<void(LineEnding)> &choose);
// Every encoding to convert to, then a section "Reinterpret as" with every encoding again.
void fillEncodings(QMenu &menu, const std::function<void(const TextEncoding &)> &convert,
                   const std::function<void(const TextEncoding &)> &reinterpret);

} // namespace StatusBarMenus
