/*
 * Filters the events of the whole application until a paint in the window is accepted or the time
 * limit passes. Both ways end in fire(), where the first one wins, removes the filter and queues
 * the work for a later turn.
 */
#include "Views/FirstPaint.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Watches every paint in the application, since children paint without their window seeing
// the event.
class FirstPaintWatcher : public QObject {
public:
    FirstPaintWatcher(QWidget &window, std::function<void()> then, std::function<bool()> counts)
        : QObject(&window), m_window(&window), m_then(std::move(then)), m_counts(std::move(counts))
    {
        qApp->installEventFilter(this);
    }

    void fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        qApp->removeEventFilter(this);
        // The filter sees the paint before the widget handles it, so running the work here would
        // delay that paint.
        QTimer::singleShot(0, this, [this] {
            // The work may destroy the window and this watcher with it, so it runs from a local
            // and no member is touched afterwards.
            const std::function<void()> then = std::move(m_then);
            deleteLater();
            then();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_fired || !m_window)
            return false;
        const auto *widget = qobject_cast<QWidget *>(watched);
        // The comparison is with a top-level widget, so a child widget passed as the window would
        // match no paint.
        if (widget && widget->window() == m_window && (!m_counts || m_counts()))
            fire();
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_then;
    std::function<bool()> m_counts;
    bool m_fired = false;
};

} // namespace

namespace FirstPaint {

void watch(QWidget &window, std::function<void()> then, std::function<bool()> counts, int latestMs)
{
    auto *watcher = new FirstPaintWatcher(window, std::move(then), std::move(counts));
    if (latestMs >= 0)
        QTimer::singleShot(latestMs, watcher, [watcher] { watcher->fire(); });
}

} // namespace FirstPaint
