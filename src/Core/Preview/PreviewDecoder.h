#pragma once

#include "Core/Preview/PreviewNode.h"
#include "Core/Preview/PreviewScriptReader.h"

#include <QList>

#include <optional>

// Turns the script value a plug-in's render function returned into preview blocks, from the
// readings a snapshot of it took. Every key, default, clamp and limit is the plug-ins'
// interface and fixed; whatever is malformed is left out and its siblings decode on. One
// decoder reads one document.
class PreviewDecoder {
public:
    using Value = PreviewScriptReader::Value;

    // Blocks nest at most this deep, the returned array counting as the first level.
    static constexpr int maxDepth = 8;
    static constexpr double maxFigureSize = 20000;
    static constexpr int maxFigureShapes = 4000;
    static constexpr int minLinePoints = 2;
    static constexpr int maxLinePoints = 64;
    static constexpr int maxLabelCharacters = 512;

    explicit PreviewDecoder(const PreviewScriptSnapshot &snapshot);

    QList<PreviewNode> nodes(Value value, int depth);

private:
    using Key = PreviewScriptReader::Key;

    std::optional<PreviewNode> node(Value value, int depth);
    std::optional<PreviewNode> list(Value value, qsizetype source, int depth);
    std::optional<PreviewNode> table(Value value, qsizetype source);
    QList<PreviewSpan> spans(Value value);
    std::optional<PreviewSpan> span(Value value);
    QList<PreviewListItem> listItems(Value value, int depth);
    QList<PreviewTable::Cell> cells(Value value);

    std::optional<PreviewFigure> figure(Value value);
    std::optional<PreviewShape> shape(Value value);
    std::optional<PreviewFigureBox> box(Value value);
    std::optional<PreviewFigureLine> line(Value value);
    std::optional<PreviewFigureLabel> label(Value value);
    double strokeWidth(Value value) const;
    PreviewInk ink(Value value, PreviewInk::Kind fallback) const;

    PreviewScriptReader m_read;
};
