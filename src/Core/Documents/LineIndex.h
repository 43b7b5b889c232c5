#pragma once

#include "Platform/TextRange.h"

#include <QStringView>

#include <functional>
#include <vector>

class TextStorage;

// Where every line of a text begins. Offsets are UTF-16 units; line numbers are 1-based; only
// "\n" ends a line. Main thread only, like the document that owns it.
//
// An index that follows a storage (a document's) keeps no starts of its own: it answers from
// the line table the storage keeps current with every edit, so a text of millions of lines has
// its starts in memory once. A free-standing index keeps its own: readers call `rebuildIfNeeded`
// with the current text first, then ask. It keeps them in a gap buffer with one pending shift,
// the way a text buffer keeps its characters: typing at one place moves neither the later
// starts nor the later memory, so an edit costs the distance from the previous edit rather than
// the number of lines below it.
class LineIndex {
public:
    // A text read piece by piece: its length, and a visitor over the units of a range in order
    // (the shape of `TextStorage::enumerateChunks`), so a storage is read without a copy.
    struct ChunkedText {
        qsizetype length = 0;
        std::function<void(
            TextRange range, const std::function<bool(QStringView chunk, qsizetype chunkStart)> &visitor)>
            enumerateChunks;
    };

    // A new index is stale and holds the single start 0.
    LineIndex();
    // An index of the storage's lines, always current; the storage must outlive it. The calls
    // that bring a free-standing index up to date do nothing to it.
    explicit LineIndex(const TextStorage &storage);

    // Rescans the text when the index is stale; otherwise does nothing.
    void rebuildIfNeeded(QStringView text);
    void rebuildIfNeeded(const ChunkedText &text);
    // When the index is stale, takes the line starts the storage keeps of its text (the same
    // starts, with no rescan of the characters).
    void rebuildIfNeeded(const TextStorage &storage);

    // The 1-based line that holds the offset `at`, from the current starts (it never rebuilds): an
    // offset before 0 is line 1, one at or past the last start is the last line, and the
    // offset of a "\n" belongs to the line it ends.
    qint64 lineNumber(qint64 at) const;

    // Brings the starts up to date after an edit, scanning only the new text. `editedRange` is
    // where the new text lies in `in` (the text after the edit); `delta` is its new length
    // minus the length it replaced. A range that does not fit the text, or a delta that does not
    // match the text's change in length, makes the index stale.
    void apply(TextRange editedRange, qint64 delta, QStringView in);
    void apply(TextRange editedRange, qint64 delta, const ChunkedText &in);

    // The owner replaced its whole text: the next `rebuildIfNeeded` rescans.
    void invalidate() { m_isStale = !m_storage; }
    bool isStale() const { return m_isStale; }

    // The number of starts: the line count when the index is current.
    qsizetype lineCount() const;
    // The start of line `index + 1`.
    qint64 start(qsizetype index) const;
    // All starts, in order (a copy).
    std::vector<qint64> starts() const;

private:
    // The starts of a text of `textLength` units, found afresh: the index is current.
    void adopt(std::vector<qint64> starts, qint64 textLength);
    qint64 stored(qsizetype index) const
    {
        return m_body[size_t(index < m_gapStart ? index : index + m_gapLength)];
    }
    void store(qsizetype index, qint64 value);
    // The first index whose start is greater than `key`.
    qsizetype firstStartAfter(qint64 key) const;
    void moveGapTo(qsizetype index);
    // Adds `amount` to the stored values of the starts at [from, to).
    void addToStored(qsizetype from, qsizetype to, qint64 amount);
    void shiftFrom(qsizetype index, qint64 delta);
    void replace(qsizetype from, qsizetype to, const std::vector<qint64> &values);

    // Starts in logical order are m_body without the gap [m_gapStart, m_gapStart + m_gapLength).
    std::vector<qint64> m_body{0};
    qsizetype m_gapStart = 1;
    qsizetype m_gapLength = 0;
    // Starts at index m_stepFrom and after are m_step larger than stored.
    qsizetype m_stepFrom = 1;
    qint64 m_step = 0;
    // The length of the text the starts describe.
    qint64 m_textLength = 0;
    bool m_isStale = true;
    // The storage whose lines a following index reads; none for a free-standing one.
    const TextStorage *m_storage = nullptr;
};
