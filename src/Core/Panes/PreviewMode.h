#pragma once

// How a pane shows a document that has a preview: its text, the rendered preview, or both
// side by side.
enum class PreviewMode {
    source,
    preview,
    sideBySide,
};
