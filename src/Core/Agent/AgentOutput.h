#pragma once

#include "Core/Agent/AgentEvent.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// What one run of the agent wrote: its standard output cut into lines and parsed, and the
// start of its standard error kept for the reason of a failed end. Fed one read at a time, on
// one thread.
class AgentOutput {
public:
    // An unfinished line longer than this is dropped up to its line feed: a runaway child must
    // not take the editor's memory.
    static constexpr qsizetype defaultLineLimit = qsizetype(64) * 1024 * 1024;
    // Standard error is kept until it holds this many UTF-8 bytes; the read that crosses it is
    // the last one kept.
    static constexpr qsizetype errorLimit = 65536;

    explicit AgentOutput(qsizetype lineLimit = defaultLineLimit) : m_lineLimit(lineLimit) {}

    // The events of the lines this read completes, in order: empty lines and lines of no
    // meaning give none. A carriage return before the line feed stays part of the line.
    QList<AgentEvent> consume(QByteArrayView bytes);
    // Keeps a read of standard error; one that is not UTF-8 is dropped whole.
    void collectError(QByteArrayView bytes);

    const QString &errors() const { return m_errors; }

private:
    void take(QByteArrayView line, QList<AgentEvent> &events) const;
    void keepUnfinished(QByteArrayView rest);

    const qsizetype m_lineLimit;
    QByteArray m_pending;
    // The line under way passed the limit: everything up to its line feed goes.
    bool m_skipping = false;
    QString m_errors;
    qsizetype m_errorBytes = 0;
};
