#pragma once

#include <QString>

// What pasted text becomes before it goes to the child. The bracketed-paste marks
// (ESC [ 200 ~ and ESC [ 201 ~) are taken out, so that pasted text cannot end the paste early
// and run what follows as typed commands; line breaks (CR LF, LF, CR) become CR, which is what
// Return sends.
namespace TerminalPasteFilter {

QString filtered(const QString &text);

} // namespace TerminalPasteFilter
