#pragma once

#include <QStringView>

// What the writing and the reading halves of the unified diff share: its one rule for cutting a
// text into lines. Private to src/Core/Diff.
namespace UnifiedDiffLines {

// Calls `onLine` with each line of `text` split at "\n": none for an empty text, and a final
// "\n" ends the last line rather than starting an empty one.
template <typename OnLine>
void forEachLine(QStringView text, OnLine &&onLine)
{
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            onLine(text.sliced(start));
            return;
        }
        if (!onLine(text.sliced(start, end - start)))
            return;
        start = end + 1;
    }
}

} // namespace UnifiedDiffLines
