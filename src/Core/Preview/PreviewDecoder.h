#pragma once

#include "Core/Preview/PreviewNode.h"
#include "Core/Preview/PreviewScriptReader.h"

#include <QList>

#include <optional>

// Turns the script value a plug-in's render function returned into preview blocks. Every key,
// default, clamp and limit is the plug-ins' interface and fixed; whatever is malformed is left
// out and its siblings decode on. One decoder reads one document: its reader keeps the
// document's budget of reads and text.
class PreviewDecoder {
public:
    // Blocks nest at most this deep, the returned array counting as the first level.
    static constexpr int maxDepth = 8;
    static constexpr double maxFigureSize = 20000;
    static constexpr int maxFigureShapes = 4000;
    static constexpr int minLinePoints = 2;
    static constexpr int maxLinePoints = 64;
    static constexpr int maxLabelCharacters = 512;

    explicit PreviewDecoder(JSContextRef context);

    QList<PreviewNode> nodes(JSValueRef value, int depth);

private:
    using Key = PreviewScriptReader::Key;

    std::optional<PreviewNode> node(JSValueRef value, int depth);
    std::optional<PreviewNode> list(JSObjectRef value, qsizetype source, int depth);
    std::optional<PreviewNode> table(JSObjectRef value, qsizetype source);
    QList<PreviewSpan> spans(JSValueRef value);
    std::optional<PreviewSpan> span(JSValueRef value);
    QList<PreviewListItem> listItems(JSValueRef value, int depth);
    QList<PreviewTable::Cell> cells(JSValueRef value);

    std::optional<PreviewFigure> figure(JSObjectRef value);
    std::optional<PreviewShape> shape(JSValueRef value);
    std::optional<PreviewFigureBox> box(JSObjectRef value);
    std::optional<PreviewFigureLine> line(JSObjectRef value);
    std::optional<PreviewFigureLabel> label(JSObjectRef value);
    double strokeWidth(JSValueRef value) const;
    PreviewInk ink(JSValueRef value, PreviewInk::Kind fallback);

    PreviewScriptReader m_read;
};
