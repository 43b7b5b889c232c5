#include "Platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace MainThread {

void post(std::function<void()> work)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || !work)
        return;
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

void postAfter(int milliseconds, std::function<void()> work)
{
    if (!work)
        return;
    // A timer must be started on a thread with an event loop, which our workers lack; so the
    // main thread starts it.
    auto start = [milliseconds, work = std::move(work)]() mutable {
        QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(work));
    };
    if (isCurrent())
        start();
    else
        post(std::move(start));
}

bool isCurrent()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace MainThread
