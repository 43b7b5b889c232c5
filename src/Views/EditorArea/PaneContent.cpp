#include "Views/EditorArea/PaneContent.h"

#include "Core/Documents/DocumentSession.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/Workspace.h"

EditorDocument *PaneContent::documentOf(const Workspace &workspace, const EditorGroup &group)
{
    if (group.selectedID)
        if (EditorDocument *selected = workspace.document(*group.selectedID))
            return selected;
    const QList<EditorDocument *> tabs = workspace.documents(group);
    return tabs.isEmpty() ? nullptr : tabs.first();
}

PaneContent PaneContent::of(Workspace &workspace, const EditorGroup &group)
{
    EditorDocument *document = documentOf(workspace, group);
    // The welcome screen's stand-in is the empty pane's offers ("Drag a tab here", a new file,
    // an open file), which say nothing true of a pane that holds tabs: over a window's restored
    // documents it would hide the selected tab's text, with the keyboard left nothing to type
    // into. Such a pane goes on showing its document.
    if (!document) {
        const bool welcomes = workspace.isShowingWelcome() && group.id == workspace.activeGroupID();
        return {welcomes ? Kind::welcome : Kind::empty, nullptr, std::nullopt};
    }
    if (const auto provider = workspace.previewProvider(*document)) {
        const DocumentSession *session = document->session(group.id);
        const PreviewMode mode = session ? session->previewMode() : PreviewMode::source;
        if (mode == PreviewMode::preview)
            return {Kind::preview, document, provider};
        if (mode == PreviewMode::sideBySide)
            return {Kind::sideBySide, document, provider};
    }
    if (showsAsDiff(*document))
        return {Kind::diff, document, std::nullopt};
    return {Kind::editor, document, std::nullopt};
}

bool PaneContent::showsAsDiff(const EditorDocument &document)
{
    const DocumentOrigin &origin = document.origin();
    return origin.isVirtual() && origin.virtualSource()->presentation == VirtualSource::Presentation::diff;
}
