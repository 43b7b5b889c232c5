/*
 * Builds workspace commands from a translated title, keys and two callbacks, and wraps document
 * callbacks so that they find the active document themselves.
 */
#include "App/Menus/WindowCommands.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/Workspace.h"

#include <QCoreApplication>

namespace WindowCommands {

Command make(const char *context, const char *id, const char *title, QList<QKeySequence> keys, Perform perform,
             Rule isEnabled)
{
    return Command::on<Workspace>(QString::fromLatin1(id), QCoreApplication::translate(context, title),
                                  std::move(keys), std::move(perform), std::move(isEnabled));
}

Rule whenActiveDocument(std::function<bool(const EditorDocument &)> holds)
{
    // The document is looked up each time the rule runs, so one rule stays right as the active
    // document changes. An empty `holds` is tested first because calling an empty std::function
    // throws.
    return [holds = std::move(holds)](const Workspace &workspace) {
        const EditorDocument *document = workspace.activeDocument();
        return document && (!holds || holds(*document));
    };
}

Perform onActiveDocument(std::function<void(Workspace &, EditorDocument &)> perform)
{
    return [perform = std::move(perform)](Workspace &workspace) {
        if (EditorDocument *document = workspace.activeDocument())
            perform(workspace, *document);
    };
}

} // namespace WindowCommands
