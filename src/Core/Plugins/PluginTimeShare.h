#pragma once

#include <QtGlobal>

#include <deque>
#include <utility>

// How much of the window's time one plug-in's calls have taken lately. The watchdog ends a call
// that runs too long, but a timer whose every run stays under its budget takes the window from
// the person all the same, a call at a time: past half of any ten seconds, the plug-in has to go.
class PluginTimeShare {
public:
    static constexpr qint64 windowMilliseconds = 10'000;
    static constexpr qint64 limitMilliseconds = 5'000;

    // A call that ended at `endedAt` (milliseconds on a steady clock) after running `ran`.
    void add(qint64 endedAt, qint64 ran);
    // The calls that ended within the last window ran for more than the limit.
    bool isExceeded() const { return m_sum > m_limit; }
    // "kept the window busy for more than 5 of 10 seconds"
    static QString overrun();

    // For tests: a shorter window and limit.
    void setWindow(qint64 milliseconds, qint64 limit);

private:
    std::deque<std::pair<qint64, qint64>> m_calls;
    qint64 m_sum = 0;
    qint64 m_window = windowMilliseconds;
    qint64 m_limit = limitMilliseconds;
};
