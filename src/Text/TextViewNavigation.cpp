/*
 * Finds the offsets where characters, words and paragraphs begin and end, for caret movement and
 * for selecting by mouse or command. Nothing here changes the text or the selection: each method
 * reads the storage and returns an offset or a range. Character steps go through one grapheme
 * search within a line, while word searches walk code point by code point, so neither stops
 * between the halves of a surrogate pair when it starts on a whole character.
 */
#include "Text/TextView.h"

#include "Text/TextStorage.h"

#include <QTextBoundaryFinder>

#include <algorithm>

// Where characters (grapheme clusters), code points, words and paragraphs begin and end.

namespace {

// How far around the caret text is read to find grapheme boundaries: enough for any real
// cluster, and bounded on a line of megabytes.
constexpr qsizetype boundaryReach = 256;

// Combining marks count, so a letter followed by a separate accent does not end the word.
bool isWordCharacter(char32_t c)
{
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Sets `units` to the number of UTF-16 units read, 2 for a surrogate pair and otherwise 1, for the
// caller to step by. A lone surrogate is returned as it is.
char32_t codePointAt(const TextStorage &storage, qsizetype offset, int *units)
{
    const QChar c = storage.characterAt(offset);
    if (c.isHighSurrogate()) {
        const QChar low = storage.characterAt(offset + 1);
        if (low.isLowSurrogate()) {
            *units = 2;
            return QChar::surrogateToUcs4(c, low);
        }
    }
    *units = 1;
    return c.unicode();
}

char32_t codePointBefore(const TextStorage &storage, qsizetype offset, int *units)
{
    const QChar c = storage.characterAt(offset - 1);
    // At offset 1 there is no unit further back to pair with.
    if (c.isLowSurrogate() && offset >= 2) {
        const QChar high = storage.characterAt(offset - 2);
        if (high.isHighSurrogate()) {
            *units = 2;
            return QChar::surrogateToUcs4(high, c);
        }
    }
    *units = 1;
    return c.unicode();
}

} // namespace

// The grapheme cluster boundary after (or before) `offset`; a line break is a character of
// its own.
qsizetype TextView::characterBoundary(qsizetype offset, bool forward) const
{
    const qsizetype length = m_storage->length();
    if (forward ? offset >= length : offset <= 0)
        return forward ? length : 0;
    const TextRange content = m_storage->lineContentRange(m_storage->lineAt(offset));
    // At the edge of a line's content the step crosses the line break alone: in "ab\ncd", forward
    // from 2 gives 3 and backward from 3 gives 2.
    if (forward ? offset >= content.end() : offset <= content.location)
        return forward ? offset + 1 : offset - 1;
    // The window is also cut to the line's content, so a line break never gets into the boundary
    // search.
    const qsizetype from = std::max(content.location, offset - boundaryReach);
    const qsizetype to = std::min(content.end(), offset + boundaryReach);
    const QString window = m_storage->substring(TextRange::fromBounds(from, to)).value_or(QString());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(offset - from);
    const qsizetype found = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
    // The finder returns -1 when it has no further boundary; the edge of the window then serves as
    // one.
    if (found < 0)
        return forward ? to : from;
    return from + found;
}

qsizetype TextView::nextCharacter(qsizetype offset) const
{
    return characterBoundary(offset, true);
}

qsizetype TextView::previousCharacter(qsizetype offset) const
{
    return characterBoundary(offset, false);
}

qsizetype TextView::previousCodePoint(qsizetype offset) const
{
    if (offset <= 0)
        return 0;
    int units = 1;
    codePointBefore(*m_storage, offset, &units);
    return offset - units;
}

// Skips what is not a word, line breaks included, then the word itself: in "foo, bar", offset 3
// gives 8. The loop condition sets `units` before the body adds it.
qsizetype TextView::wordEndAfter(qsizetype offset) const
{
    const qsizetype length = m_storage->length();
    int units = 1;
    while (offset < length && !isWordCharacter(codePointAt(*m_storage, offset, &units)))
        offset += units;
    while (offset < length && isWordCharacter(codePointAt(*m_storage, offset, &units)))
        offset += units;
    return offset;
}

// The mirror of wordEndAfter: in "foo, bar", offset 5 skips the blank and the comma, then "foo",
// and gives 0.
qsizetype TextView::wordStartBefore(qsizetype offset) const
{
    int units = 1;
    while (offset > 0 && !isWordCharacter(codePointBefore(*m_storage, offset, &units)))
        offset -= units;
    while (offset > 0 && isWordCharacter(codePointBefore(*m_storage, offset, &units)))
        offset -= units;
    return offset;
}

// The word, run of blanks or single character a double click at `offset` selects.
TextRange TextView::wordRangeAt(qsizetype offset) const
{
    const qsizetype length = m_storage->length();
    if (length == 0)
        return {};
    offset = std::clamp<qsizetype>(offset, 0, length);
    // Beyond the end of a line the click is about the line's last character.
    if ((offset == length || m_storage->characterAt(offset) == u'\n') && offset > 0
        && m_storage->characterAt(offset - 1) != u'\n')
        offset = previousCodePoint(offset);
    // Reached when the text ends with a line break and the offset lies after it: there is no
    // character on that last line to select.
    if (offset >= length)
        return TextRange{offset, 0};
    int units = 1;
    const char32_t c = codePointAt(*m_storage, offset, &units);
    // Only an empty line gets here, as on any other the offset has moved back to the last
    // character; its line break is selected.
    if (c == U'\n')
        return TextRange{offset, 1};
    auto blank = [](char32_t value) { return value == U' ' || value == U'\t'; };
    // The kind is fixed by the character at `offset`, so the run grows both ways over word
    // characters or over blanks, never a mix. Line breaks are neither, which keeps it within the
    // line.
    auto sameKind = [&](char32_t value) { return isWordCharacter(c) ? isWordCharacter(value) : blank(value); };
    if (!isWordCharacter(c) && !blank(c))
        return TextRange::fromBounds(offset, nextCharacter(offset));
    qsizetype start = offset;
    qsizetype end = offset;
    while (start > 0 && sameKind(codePointBefore(*m_storage, start, &units)))
        start -= units;
    while (end < length && sameKind(codePointAt(*m_storage, end, &units)))
        end += units;
    return TextRange::fromBounds(start, end);
}

// The range takes in the line break, except on the last line, which has none: in "ab\ncd", offset
// 1 gives location 0 and length 3, offset 4 gives location 3 and length 2.
TextRange TextView::paragraphRangeAt(qsizetype offset) const
{
    const qsizetype line = m_storage->lineAt(std::clamp<qsizetype>(offset, 0, m_storage->length()));
    const TextRange content = m_storage->lineContentRange(line);
    const bool hasNewline = line + 1 < m_storage->lineCount();
    return TextRange{content.location, content.length + (hasNewline ? 1 : 0)};
}

// By character the result is an empty range at `offset`, not the character there.
TextRange TextView::granularRange(qsizetype offset, Granularity granularity) const
{
    switch (granularity) {
    case Granularity::word:
        return wordRangeAt(offset);
    case Granularity::paragraph:
        return paragraphRangeAt(offset);
    case Granularity::character:
        break;
    }
    return TextRange{offset, 0};
}
