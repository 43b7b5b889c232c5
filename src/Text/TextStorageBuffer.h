#pragma once

#include <vector>

#include "Platform/TextRange.h"
#include "Text/TextStorageGapVector.h"
#include "Text/TextStoragePartition.h"

#include <QString>
#include <QStringView>

#include <functional>

class TextReplacements;

// The characters of one storage, in a gap buffer, and where its lines start.
class TextStorageBuffer {
public:
    qsizetype length() const { return m_text.size(); }
    QChar at(qsizetype offset) const { return QChar(m_text.at(offset)); }
    QString text(TextRange range) const;
    // The whole text in place, gathered into one piece; valid until the next change.
    QStringView contiguousText();
    bool isContiguous() const { return m_text.isContiguous(); }
    void chunks(TextRange range, const std::function<bool(QStringView, qsizetype)> &visitor) const;

    void copy(TextRange range, QChar *out) const;

    void replace(TextRange range, QStringView replacement);
    // Every replacement at once (ranges checked), for replacements spread over the text, where
    // moving the gap to each would cost more: where the text lies when its memory has room for
    // the longer of the old and the new text (a Replace All, and its undo and redo, keep that
    // room), else written afresh. The line starts move along without the text being read.
    void replace(const TextReplacements &replacements);
    // The text `replacements` make of a text of `length` units, with room to grow, the kept
    // parts copied by `copyKept(from, count, out)`; in parts side by side for a long text.
    static QString replaced(qsizetype length, const TextReplacements &replacements,
                            const std::function<void(qsizetype from, qsizetype count, char16_t *out)> &copyKept);
    // The text becomes the buffer's own memory when nothing else shares it and it has
    // `roomToGrow` units of capacity to spare; otherwise it is copied into memory that has.
    // `starts` are the text's line starts, as `lineStartsOf` finds them.
    void reset(QString text, std::vector<qsizetype> starts);
    static std::vector<qsizetype> lineStartsOf(QStringView text);

    // The free room kept after a new text of `length` units for the first edits.
    static qsizetype roomToGrow(qsizetype length);

    qsizetype lineCount() const { return m_lines.count(); }
    qsizetype lineStart(qsizetype line) const { return m_lines.start(line); }
    void lineStarts(qsizetype first, std::span<qsizetype> out) const { m_lines.copyStarts(first, out); }
    qsizetype lineAt(qsizetype offset) const { return m_lines.indexAt(offset); }

    qsizetype memoryUsage() const { return m_text.memoryUsage() + m_lines.memoryUsage(); }

private:
    // The text becomes the characters, as `reset` takes it; the lines are left as they are.
    void adoptText(QString text);
    // False, changing nothing, when the memory has no room.
    bool replaceInPlace(const TextReplacements &replacements);
    // The line starts become those of the text the replacements make.
    void moveLineStarts(const TextReplacements &replacements);

    TextStorageGapVector<char16_t> m_text;
    TextStoragePartition m_lines;
};
