/*
 * Holds the text as one string with a table of line starts beside it; an edit rebuilds the table
 * from the whole text, so lineAt can do a binary search.
 */
#include "Platform/TextStorageBuffer.h"

#include <algorithm>

void TextStorageBuffer::chunks(TextRange range, const std::function<bool(QStringView, qsizetype)> &visitor) const
{
    if (range.length > 0)
        visitor(QStringView(m_text).mid(range.location, range.length), range.location);
}

void TextStorageBuffer::reset(const QString &text)
{
    m_text = text;
    m_lineStarts.assign(1, 0);
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        if (m_text.at(i) == QLatin1Char('\n'))
            m_lineStarts.push_back(i + 1);
    }
}

void TextStorageBuffer::replace(TextRange range, QStringView replacement)
{
    m_text.replace(range.location, range.length, replacement.toString());
    reset(m_text);
}

qsizetype TextStorageBuffer::lineAt(qsizetype offset) const
{
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset);
    return qsizetype(it - m_lineStarts.begin()) - 1;
}

qsizetype TextStorageBuffer::memoryUsage() const
{
    return m_text.capacity() * 2 + qsizetype(m_lineStarts.capacity() * sizeof(qsizetype));
}
