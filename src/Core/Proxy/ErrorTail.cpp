/*
 * Keeps the newest bytes of a stream and finds the last line of text in them. append and lastLine
 * share m_data under m_mutex, so they may run on different threads.
 */
#include "Core/Proxy/ErrorTail.h"

#include <QStringList>

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029: return true;
    default: return false;
    }
}

} // namespace

void ErrorTail::append(const char *bytes, qsizetype size)
{
    std::lock_guard lock(m_mutex);
    // A flood keeps only its end, without ever holding more than it keeps.
    if (size >= capacity) {
        // Of 5000 bytes the first 904 are skipped.
        m_data = QByteArray(bytes + size - capacity, capacity);
        return;
    }
    m_data.append(bytes, size);
    if (m_data.size() > capacity)
        m_data.remove(0, m_data.size() - capacity);
}

std::optional<QString> ErrorTail::lastLine() const
{
    QString text;
    {
        std::lock_guard lock(m_mutex);
        text = QString::fromUtf8(m_data);
    }
    qsizetype end = text.size();
    // For "one\ntwo\r\n" end stops at 7 and start at 4, which gives "two".
    while (end > 0 && isLineBreak(text.at(end - 1)))
        --end;
    if (end == 0)
        return std::nullopt;
    qsizetype start = end;
    while (start > 0 && !isLineBreak(text.at(start - 1)))
        --start;
    return text.mid(start, std::min(end - start, lineLength));
}
