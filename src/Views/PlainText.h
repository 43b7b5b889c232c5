#pragma once

#include <QString>

// Texts made from names the user chose (file names, paths) shown where Qt would read markup:
// they must show as they stand.
namespace PlainText {

// A tooltip that shows `text` literally, even when it looks like markup.
QString toolTip(const QString &text);

// A menu or button title that shows `text` literally: "&" is not taken as a mnemonic.
QString menuTitle(const QString &text);

} // namespace PlainText
