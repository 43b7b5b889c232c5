#include "App/FrameProbe.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>

namespace {

// The display server stamps input with its own monotonic clock in milliseconds (32 bits).
quint32 monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return quint32(quint64(now.tv_sec) * 1000 + quint64(now.tv_nsec) / 1'000'000);
}

qint64 areaOf(const QRegion &region)
{
    qint64 area = 0;
    for (const QRect &rect : region)
        area += qint64(rect.width()) * rect.height();
    return area;
}

// Times each window's repaint by running it itself: the repaint has no other watchers, and
// nothing but the time it takes is added to it.
class FrameLogger : public QObject {
public:
    explicit FrameLogger(std::unique_ptr<QFile> log) : QObject(qApp), m_log(std::move(log)) { m_clock.start(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (m_keyHandled < 0) {
                m_keyHandled = m_clock.nsecsElapsed();
                m_keyStamp = quint32(static_cast<QKeyEvent *>(event)->timestamp());
            }
            return false;
        case QEvent::Paint:
            m_paintedPixels += areaOf(static_cast<QPaintEvent *>(event)->region());
            return false;
        case QEvent::UpdateRequest: {
            const auto *widget = qobject_cast<QWidget *>(watched);
            if (!widget || !widget->isWindow() || m_inFrame)
                return false;
            m_inFrame = true;
            const qint64 start = m_clock.nsecsElapsed();
            watched->event(event);
            m_inFrame = false;
            record(start);
            return true;
        }
        default:
            return false;
        }
    }

private:
    void record(qint64 start)
    {
        const qint64 end = m_clock.nsecsElapsed();
        const qint64 keyToScreen = m_keyHandled < 0 ? -1 : (end - m_keyHandled) / 1000;
        qint64 inputLatency = -1;
        if (m_keyHandled >= 0) {
            const quint32 since = monotonicMilliseconds() - m_keyStamp;
            // A stamp from another clock gives nonsense; a real wait is far shorter.
            if (since < 60'000)
                inputLatency = since;
        }
        if (m_paintedPixels > 0) {
            // Formatted straight into bytes: a string made for each figure added to every
            // frame of the typing it measures.
            char line[128];
            const int length = std::snprintf(line, sizeof line, "frame %lld %lld %lld %lld %lld\n",
                                             static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                                             static_cast<long long>((end - start) / 1000),
                                             static_cast<long long>(keyToScreen), static_cast<long long>(inputLatency),
                                             static_cast<long long>(m_paintedPixels));
            if (length > 0)
                m_log->write(line, std::min<qint64>(length, qint64(sizeof line) - 1));
            scheduleFlush();
            m_keyHandled = -1;
        }
        m_paintedPixels = 0;
    }

    // Written out a moment after the frames, not with each: a write per frame would add its own
    // cost to the typing it measures.
    void scheduleFlush()
    {
        if (std::exchange(m_flushPending, true))
            return;
        QTimer::singleShot(flushDelayMs, this, [this] {
            m_flushPending = false;
            m_log->flush();
        });
    }

    static constexpr int flushDelayMs = 250;
    std::unique_ptr<QFile> m_log;
    bool m_flushPending = false;
    QElapsedTimer m_clock;
    qint64 m_keyHandled = -1;
    quint32 m_keyStamp = 0;
    qint64 m_paintedPixels = 0;
    bool m_inFrame = false;
};

} // namespace

namespace FrameProbe {

void install()
{
    const QString path = qEnvironmentVariable("HALVENOR_FRAME_LOG");
    if (path.isEmpty())
        return;
    auto log = std::make_unique<QFile>(path);
    if (!log->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    qApp->installEventFilter(new FrameLogger(std::move(log)));
}

} // namespace FrameProbe
