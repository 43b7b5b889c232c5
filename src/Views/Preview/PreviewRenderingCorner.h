#pragma once

#include <QPointer>
#include <QTextFrame>

// A piece of a copyable region whose laid-out rectangle bounds the region: the frame holding
// it (a code frame, a table, the frame of tab-aligned rows) and its characters [start, end).
// A corner that covers its whole frame stands for the frame as drawn; a cell of a table stands
// for the row it sits in; any other range for its lines across the frame.
struct PreviewRenderingCorner {
    QPointer<QTextFrame> frame;
    int start = 0;
    int end = 0;
};
