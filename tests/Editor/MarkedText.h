/*
 * Turns a string with carets and ranges drawn into it into plain text plus sorted ranges, and back
 * again, so that an editing case can be written and compared as one readable string.
 */
#pragma once

// Texts with their selection written into them, for tables of editing cases: "|" is a caret,
// "‹" and "›" enclose a selected range; there may be several of each.

#include "Platform/TextRange.h"

#include <QList>
#include <QString>

#include <algorithm>

struct MarkedText {
    QString text;
    QList<TextRange> selection;

    static MarkedText parse(const QString &marked)
    {
        // Positions are counted in the text without its markers: "a|b‹cd›" gives "abcd" with {1,
        // 0} and {2, 2}. A "›" needs a "‹" before it, and ranges cannot nest, as only one start is
        // remembered.
        MarkedText result;
        qsizetype selectionStart = -1;
        for (const QChar c : marked) {
            if (c == u'|') {
                result.selection.append(TextRange{result.text.size(), 0});
            } else if (c == u'‹') {
                selectionStart = result.text.size();
            } else if (c == u'›') {
                result.selection.append(TextRange::fromBounds(selectionStart, result.text.size()));
            } else {
                result.text.append(c);
            }
        }
        // A range is added when it closes, so in "‹a|b›" the caret comes first until this sort.
        std::sort(result.selection.begin(), result.selection.end(),
                  [](const TextRange &a, const TextRange &b) { return a.location < b.location; });
        return result;
    }

    static QString format(QString text, const QList<TextRange> &selection)
    {
        QList<TextRange> ranges = selection;
        // Working from the back, and from a range's end to its start, keeps the positions still to
        // be used from shifting.
        std::sort(ranges.begin(), ranges.end(), [](const TextRange &a, const TextRange &b) { return a.location > b.location; });
        for (const TextRange &range : ranges) {
            if (range.isEmpty()) {
                text.insert(range.location, u'|');
            } else {
                text.insert(range.end(), u'›');
                text.insert(range.location, u'‹');
            }
        }
        return text;
    }
};
