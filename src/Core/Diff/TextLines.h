#pragma once

#include <QStringView>

#include <algorithm>
#include <utility>

// Lines of a whole text, found where they lie. Private to src/Core/Diff.
namespace UnifiedDiffDetail {

// Where lines start and end in a whole text, without splitting it. A line starts at 0 or after
// a "\n" and takes in its "\n"; the last one may lack it. So every line covers at least one
// unit, and offsets [a, b) between two line starts hold lines exactly when a < b.
class TextLines {
public:
    explicit TextLines(QStringView text) : m_text(text) {}

    qsizetype size() const { return m_text.size(); }
    const char16_t *units() const { return m_text.utf16(); }

    // The text of the line that starts at `start` (< size()), and where the next one starts.
    std::pair<QStringView, qsizetype> lineAt(qsizetype start) const
    {
        const qsizetype end = m_text.indexOf(u'\n', start);
        if (end < 0)
            return {m_text.sliced(start), size()};
        return {m_text.sliced(start, end - start), end + 1};
    }

    // The text of the line that ends at the line start `end` (> 0), and where it starts.
    std::pair<QStringView, qsizetype> lineBefore(qsizetype end) const
    {
        const qsizetype contentEnd = m_text[end - 1] == u'\n' ? end - 1 : end;
        const qsizetype start = contentEnd == 0 ? 0 : m_text.lastIndexOf(u'\n', contentEnd - 1) + 1;
        return {m_text.sliced(start, contentEnd - start), start};
    }

    // Where the text ends once a final "\n" is left off: the last line's text ends there.
    qsizetype bodyEnd() const { return size() > 0 && m_text.back() == u'\n' ? size() - 1 : size(); }

    qsizetype breaksIn(qsizetype from, qsizetype to) const
    {
        return std::count(units() + from, units() + to, u'\n');
    }

    // The first line start at or after `from`, or size() when none.
    qsizetype nextLineStart(qsizetype from) const
    {
        const qsizetype at = from < size() ? m_text.indexOf(u'\n', from) : -1;
        return at < 0 ? size() : at + 1;
    }

private:
    QStringView m_text;
};


// The start of the line `count` lines before the line start `from`, or of the first line when
// there are fewer; and how many lines that went back.
inline std::pair<qsizetype, qsizetype> linesBack(const TextLines &text, qsizetype from, qsizetype count)
{
    qsizetype went = 0;
    for (; went < count && from > 0; ++went)
        from = text.lineBefore(from).second;
    return {from, went};
}

// The same forwards: the start of the line `count` lines after the line start `from`, or the
// text's end.
inline std::pair<qsizetype, qsizetype> linesForward(const TextLines &text, qsizetype from, qsizetype count)
{
    qsizetype went = 0;
    for (; went < count && from < text.size(); ++went)
        from = text.nextLineStart(from);
    return {from, went};
}

} // namespace UnifiedDiffDetail
