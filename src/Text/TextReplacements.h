#pragma once

#include "Platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <span>

// Many replacements in one text, made as one edit: ranges of the text as it is, in text order
// and apart from each other (an empty range may touch its neighbours), each with the text it
// gives way to. The new texts are kept end to end in one string, so that a Replace All of a
// hundred thousand matches, or the undo step that puts it back, costs a string and a few
// numbers a match rather than a string each. Both are shared by copies until one changes, so
// that an edit's report carries them for nothing.
class TextReplacements {
public:
    // Adds `range`, to give way to `text`; false, adding nothing, for a negative range, one
    // whose end overflows, or one that starts before the previous one ends.
    bool append(TextRange range, QStringView text);
    // The same, leaving the `textLength` units of the new text for the caller to write at the
    // answer (nullptr when refused) before anything else is appended.
    QChar *appendUninitialized(TextRange range, qsizetype textLength);
    void reserve(qsizetype count, qsizetype textLength);

    qsizetype count() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.empty(); }
    TextRange range(qsizetype index) const
    {
        const Entry &entry = m_entries[index];
        return TextRange{entry.location, entry.length};
    }
    QStringView text(qsizetype index) const
    {
        const qsizetype start = index > 0 ? m_entries[index - 1].textEnd : 0;
        return QStringView(m_texts).sliced(start, m_entries[index].textEnd - start);
    }
    // Whether every range lies within a text of `length` units.
    bool fitsIn(qsizetype length) const;
    // The text's length after every replacement minus its length before.
    qsizetype changeInLength() const { return m_changeInLength; }
    // Together the new texts' length.
    qsizetype textLength() const { return m_texts.size(); }
    // The new texts end to end.
    QStringView texts() const { return m_texts; }

    // What becomes of an offset inside a replaced range: it goes to where the new text starts
    // (a line's start, which stays on the line that took the edit), or keeps its place in the
    // new text as far as that reaches (a caret).
    enum class Inside { toStart, keepPlace };
    // Moves each of `offsets` (ascending, in the text before the replacements) to where it lies
    // after them: an offset before or at a range's start stays before its new text, one at or
    // after its end follows the new text, and one inside goes where `inside` says.
    void mapOffsets(std::span<qsizetype> offsets, Inside inside = Inside::toStart) const;

    qsizetype memoryUsage() const;

    friend bool operator==(const TextReplacements &, const TextReplacements &) = default;

private:
    bool accepts(TextRange range) const;

    struct Entry {
        qsizetype location = 0;
        qsizetype length = 0;
        // Where the entry's text ends in `m_texts`; it starts where the one before ends.
        qsizetype textEnd = 0;

        friend bool operator==(const Entry &, const Entry &) = default;
    };
    QList<Entry> m_entries;
    QString m_texts;
    qsizetype m_changeInLength = 0;
};
