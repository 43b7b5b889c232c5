/*
 * Applies a chosen encoding, line ending or language to a document, and supplies the titles of the
 * line endings. The conversions hand the value straight to the document. Reinterpreting is the one
 * path that can stop at a question or end in an error, and both go through the workspace.
 */
#include "Core/Workspace/FormatChoices.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/Workspace/Workspace.h"

#include <QCoreApplication>

namespace {

// The context must match the one these texts have in the translation files; without a match the
// source text is shown.
QString tr(const char *text)
{
    return QCoreApplication::translate("FormatChoices", text);
}

// Only answer 0, the first button, counts as consent, so the order of `buttons` matters.
bool mayDiscardChanges(Workspace &workspace, const EditorDocument &document, const TextEncoding &encoding)
{
    Alert alert;
    alert.messageText = tr("\u201C%1\u201D has unsaved changes.").arg(document.displayName());
    alert.informativeText = tr("Reading it again as %1 would discard them.").arg(encoding.name);
    alert.buttons = {tr("Discard and Reinterpret"), tr("Cancel")};
    return workspace.ask(alert) == 0;
}

} // namespace

namespace FormatChoices {

void convertEncoding(EditorDocument *document, const TextEncoding &encoding)
{
    if (document)
        document->setEncoding(encoding);
}

void reinterpret(Workspace &workspace, EditorDocument *document, const TextEncoding &encoding)
{
    if (!document)
        return;
    // Read once, before the question: the same value then tells the document whether unsaved
    // changes may go.
    const bool discarding = document->isDirty();
    if (discarding && !mayDiscardChanges(workspace, *document, encoding))
        return;
    if (!document->reinterpret(encoding, discarding))
        workspace.presentError(tr("Could not reinterpret the file as %1.").arg(encoding.name));
}

QString lineEndingTitle(LineEnding lineEnding)
{
    switch (lineEnding) {
    case LineEnding::lf: return tr("Unix (LF)");
    case LineEnding::crlf: return tr("Windows (CR LF)");
    case LineEnding::cr: return tr("Macintosh (CR)");
    }
    return {};
}

void convertLineEnding(EditorDocument *document, LineEnding lineEnding)
{
    if (document)
        document->setLineEnding(lineEnding);
}

void setLanguage(Workspace &workspace, EditorDocument *document, const LanguageDefinition &language)
{
    if (document)
        document->setLanguage(language);
    workspace.symbols().refresh();
}

} // namespace FormatChoices
