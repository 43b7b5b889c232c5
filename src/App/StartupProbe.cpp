#include "App/StartupProbe.h"

#include "App/EditorWindowView.h"
#include "Core/Workspace/Workspace.h"
#include "Views/FirstPaint.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 milliseconds(const timeval &time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_usec / 1000;
}

// What the process has cost so far, after the time: its processor time (all threads) and its
// page faults, which is where a start-up's time goes on a machine where faults are dear, and
// which a busy machine leaves far less noisy than the wall clock.
void printCosts()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, " cpu=%lld faults=%ld", static_cast<long long>(milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime)),
                 usage.ru_minflt + usage.ru_majflt);
}

// After the first paint, beats every few milliseconds for a while: a beat that comes late
// means the main thread was busy that long. Reports when the last such stall ended (the
// moment the window settled) and the longest one, so that work left for after the first
// paint shows up as the wait and the freezes it is.
class SettleWatcher : public QObject {
public:
    static constexpr int beat = 5;
    static constexpr qint64 stall = 50;
    static constexpr qint64 watched = 5000;

    explicit SettleWatcher(QObject *parent) : QObject(parent), m_start(now()), m_settled(m_start), m_last(m_start)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &SettleWatcher::tick);
        m_timer.start(beat);
    }

private:
    void tick()
    {
        const qint64 at = now();
        const qint64 gap = at - m_last - beat;
        m_last = at;
        if (gap >= stall)
            m_settled = at;
        m_longest = std::max(m_longest, gap);
        if (at - m_start < watched)
            return;
        m_timer.stop();
        std::fprintf(stderr, "halvenor-settled %lld %lld\n", static_cast<long long>(m_settled),
                     static_cast<long long>(m_longest));
        std::fflush(stderr);
        deleteLater();
    }

    QTimer m_timer;
    const qint64 m_start;
    qint64 m_settled;
    qint64 m_last;
    qint64 m_longest = 0;
};

} // namespace

namespace StartupProbe {

void watch(EditorWindowView &window)
{
    if (!qEnvironmentVariableIsSet("HALVENOR_REPORT_FIRST_PAINT"))
        return;
    const QPointer<EditorWindowView> watched(&window);
    FirstPaint::watch(
        window,
        [watched] {
            std::fprintf(stderr, "halvenor-first-paint %lld", static_cast<long long>(now()));
            printCosts();
            std::fputc('\n', stderr);
            std::fflush(stderr);
            if (watched)
                new SettleWatcher(watched);
        },
        [watched] { return watched && !watched->workspace().documents().isEmpty(); });
}

} // namespace StartupProbe
