/*
 * Cuts standard output, which arrives in reads of any length, into lines and parses each into an
 * event. A line left open at the end of a read waits in `m_pending` for the next `consume`, so
 * reads must come in the order they were written. Standard error is gathered separately and shares
 * no state with this.
 */
#include "Core/Agent/AgentOutput.h"

#include "Core/Agent/AgentStream.h"

#include <QStringDecoder>

QList<AgentEvent> AgentOutput::consume(QByteArrayView bytes)
{
    QList<AgentEvent> events;
    qsizetype start = 0;
    // The line begun by earlier reads is finished first; the rest is parsed where it lies.
    if (!m_pending.isEmpty() || m_skipping) {
        const qsizetype end = bytes.indexOf('\n');
        if (end < 0) {
            keepUnfinished(bytes);
            return events;
        }
        // Clears the skipping as it reads it: the line feed found here ends the dropped line, and
        // the next line is parsed again.
        if (!std::exchange(m_skipping, false))
            take(m_pending.append(bytes.first(end)), events);
        m_pending.clear();
        start = end + 1;
    }
    for (qsizetype end; (end = bytes.indexOf('\n', start)) >= 0; start = end + 1)
        take(bytes.sliced(start, end - start), events);
    keepUnfinished(bytes.sliced(start));
    return events;
}

void AgentOutput::take(QByteArrayView line, QList<AgentEvent> &events) const
{
    if (line.isEmpty())
        return;
    AgentEvent event = AgentStream::event(line);
    if (!event.is<AgentEvent::Ignored>())
        events.append(std::move(event));
}

void AgentOutput::keepUnfinished(QByteArrayView rest)
{
    if (m_skipping || rest.isEmpty())
        return;
    // Only unfinished text is measured. With a limit of 4, "ab" and "cd" are held, and a further
    // "e" drops the line.
    if (m_pending.size() + rest.size() > m_lineLimit) {
        m_pending.clear();
        m_skipping = true;
        return;
    }
    m_pending.append(rest);
}

void AgentOutput::collectError(QByteArrayView bytes)
{
    if (bytes.isEmpty() || m_errorBytes >= errorLimit)
        return;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return;
    // Only reads that are kept count towards the limit.
    m_errors += text;
    m_errorBytes += bytes.size();
}
