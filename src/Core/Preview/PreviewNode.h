#pragma once

#include "Core/Preview/PreviewSpan.h"

#include <QList>

// One block of a rendered preview, with the offset of the source text it came from (-1 when
// it came from none). Only paragraphs so far; the other blocks come with the preview views.
struct PreviewNode {
    enum class Kind { paragraph };

    Kind kind = Kind::paragraph;
    QList<PreviewSpan> spans;
    qint64 sourceOffset = -1;

    static PreviewNode paragraph(QList<PreviewSpan> spans, qint64 sourceOffset)
    {
        return PreviewNode{Kind::paragraph, std::move(spans), sourceOffset};
    }

    friend bool operator==(const PreviewNode &, const PreviewNode &) = default;
};
