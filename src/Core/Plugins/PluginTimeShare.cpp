/*
 * Keeps a running sum over a sliding window of calls, so that testing the limit walks through none
 * of them.
 */
#include "Core/Plugins/PluginTimeShare.h"

#include <QString>

void PluginTimeShare::add(qint64 endedAt, qint64 ran)
{
    m_calls.emplace_back(endedAt, ran);
    m_sum += ran;
    // Only the front is tested, so calls must be added in the order they ended. With a 10000 ms
    // window, a call ending at 12000 drops one that ended at 2000.
    while (!m_calls.empty() && m_calls.front().first <= endedAt - m_window) {
        m_sum -= m_calls.front().second;
        m_calls.pop_front();
    }
}

QString PluginTimeShare::overrun()
{
    return QStringLiteral("kept the window busy for more than 5 of 10 seconds");
}

void PluginTimeShare::setWindow(qint64 milliseconds, qint64 limit)
{
    m_window = milliseconds;
    m_limit = limit;
}
