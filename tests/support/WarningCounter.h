#pragma once

#include <QtGlobal>

#include <atomic>

// Counts the warnings (and the louder criticals) logged while it lives, on any thread.
class WarningCounter {
public:
    WarningCounter() : m_previous(qInstallMessageHandler(&WarningCounter::record)) { s_count = 0; }
    ~WarningCounter() { qInstallMessageHandler(m_previous); }
    WarningCounter(const WarningCounter &) = delete;
    WarningCounter &operator=(const WarningCounter &) = delete;

    int count() const { return s_count; }

private:
    static void record(QtMsgType type, const QMessageLogContext &, const QString &)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg)
            ++s_count;
    }
    static inline std::atomic_int s_count = 0;
    QtMessageHandler m_previous;
};
