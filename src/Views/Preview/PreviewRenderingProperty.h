#pragma once

#include <QTextFormat>

// The format properties a rendered preview carries for its view.
namespace PreviewRenderingProperty {

enum : int {
    // Frame formats: which kind of block a frame holds (PreviewRenderingFrame::Kind).
    frameKind = QTextFormat::UserProperty + 1,
    // Frame formats: the room left outside what the frame draws (the gap above and the indent
    // beside it), within the frame's margins.
    outerLeft,
    outerTop,
    outerRight,
    outerBottom,
    // Code frames: the language named over the code.
    language,
    // Block formats: the block holds output, so it keeps its height even when empty.
    holdsOutput,
    // Character formats: the text-presentation selector written after a task box, which plain
    // copying leaves out.
    taskSelector,
    // Figure characters: the index of their figure in the rendering.
    figureIndex,
};

// The object type of the character that reserves a figure's room.
inline constexpr int figureObject = QTextFormat::UserObject + 1;

} // namespace PreviewRenderingProperty
