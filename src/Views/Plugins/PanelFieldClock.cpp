/*
 * Runs one delayed piece of work on a single-shot QTimer. Starting stores the work and arms the
 * timer; the timeout empties the slot before calling it; stopping clears both.
 */
#include "Views/Plugins/PanelFieldClock.h"

#include <QTimer>

namespace {

class SystemFieldClock : public PanelFieldClock {
public:
    SystemFieldClock()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Taken out first: the work may start the clock again.
            const std::function<void()> work = std::exchange(m_work, {});
            if (work)
                work();
        });
    }

    void start(int ms, std::function<void()> work) override
    {
        // A start during a wait drops the earlier work and begins the full delay again.
        m_work = std::move(work);
        m_timer.start(ms);
    }

    void stop() override
    {
        m_timer.stop();
        m_work = {};
    }

private:
    QTimer m_timer;
    std::function<void()> m_work;
};

} // namespace

std::unique_ptr<PanelFieldClock> PanelFieldClock::system()
{
    return std::make_unique<SystemFieldClock>();
}
