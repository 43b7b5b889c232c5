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
    // Asked for, the welcome screen takes the active pane's place below its tab strip even over
    // tabs; choosing a tab brings the document back. A launch asks for it only in a window
    // that came back without documents, so restored text is never hidden behind it.
    if (workspace.isShowingWelcome() && group.id == workspace.activeGroupID())
        return {Kind::welcome, nullptr, std::nullopt};
    EditorDocument *document = documentOf(workspace, group);
    if (!document)
        return {Kind::empty, nullptr, std::nullopt};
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
