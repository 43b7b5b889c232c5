#pragma once

#include "Core/TextFiles/LineEnding.h"

#include <QString>

class EditorDocument;
struct LanguageDefinition;
class Workspace;
struct TextEncoding;

// What choosing an encoding, a line ending or a language does to a document, for the Encoding
// and Language menus and the status bar alike, so that both ask the same questions. Every
// choice does nothing to documents without one. Main thread only.
namespace FormatChoices {

// The text stays; the next save writes it in `encoding`. A text the encoding cannot hold is
// refused by that save, which names the character.
void convertEncoding(EditorDocument *document, const TextEncoding &encoding);

// Reads the file again in `encoding`. Unsaved changes would be lost, so a dirty document asks
// first and changes nothing unless the user agrees; a failure is shown in the window.
void reinterpret(Workspace &workspace, EditorDocument *document, const TextEncoding &encoding);

// How the line-ending menus name `lineEnding`: "Unix (LF)", "Windows (CR LF)", "Macintosh (CR)".
QString lineEndingTitle(LineEnding lineEnding);

// The text keeps its "\n" breaks; the next save writes `lineEnding`.
void convertLineEnding(EditorDocument *document, LineEnding lineEnding);

// Highlighting follows at once, and the window's symbol list is extracted again, with or
// without a document.
void setLanguage(Workspace &workspace, EditorDocument *document, const LanguageDefinition &language);

} // namespace FormatChoices
