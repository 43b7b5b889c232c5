/*
 * Holds the id of the last active document and compares it at each workspace change, passing on
 * only real switches.
 */
#include "Views/Terminal/ActiveDocumentChanges.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/Workspace.h"

namespace {

QUuid activeDocumentID(const Workspace &workspace)
{
    const EditorDocument *active = workspace.activeDocument();
    // No active document gives the null id, so going to or from none counts as a switch.
    return active ? active->id() : QUuid();
}

} // namespace

ActiveDocumentChanges::ActiveDocumentChanges(Workspace &workspace, QObject *parent)
    : QObject(parent), m_workspace(workspace), m_active(activeDocumentID(workspace))
{
    connect(&workspace, &Workspace::changed, this, &ActiveDocumentChanges::check);
}

void ActiveDocumentChanges::check()
{
    const QUuid active = activeDocumentID(m_workspace);
    // Stored before the signal goes out, so a nested check compares with the new id.
    if (std::exchange(m_active, active) != active)
        emit changed();
}
