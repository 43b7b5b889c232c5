#pragma once

#include "Core/Panes/EditorGroup.h"
#include "Core/Plugins/PluginPreviewProvider.h"

#include <optional>

class EditorDocument;
class Workspace;

// What one pane shows: its document's text, its preview, both, a diff, the welcome screen or
// the empty placeholder.
struct PaneContent {
    enum class Kind { editor, preview, sideBySide, diff, welcome, empty };

    Kind kind = Kind::empty;
    EditorDocument *document = nullptr;
    // The preview's provider, for `preview` and `sideBySide`.
    std::optional<PluginPreviewProvider> provider;

    // The pane's document is its selected tab, else its first open tab. The active pane shows
    // the welcome screen while the window asks for it, in place of its tab's document; a document
    // with a preview shows what its session in this pane chose; a plug-in's diff buffer shows
    // as a diff.
    static PaneContent of(Workspace &workspace, const EditorGroup &group);
    // The document a pane shows, whatever it shows it as.
    static EditorDocument *documentOf(const Workspace &workspace, const EditorGroup &group);
    // Whether `document` is a plug-in's diff buffer, which shows without an editor.
    static bool showsAsDiff(const EditorDocument &document);
};
