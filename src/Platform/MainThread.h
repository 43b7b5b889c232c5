#pragma once

#include <QCoreApplication>
#include <QtGlobal>

#include <functional>

// The main thread owns every model and view; workers hand their results back through here.
// The work runs in a later pass of the event loop, never inside the call that posts it.
namespace MainThread {

// Queues `work` to run on the main thread. Without an application object (nothing would ever
// run it) the work is dropped.
void post(std::function<void()> work);

// Queues `work` to run on the main thread once at least `milliseconds` have passed.
void postAfter(int milliseconds, std::function<void()> work);

// Whether the caller runs on the main thread (the application object's thread).
bool isCurrent();

// Stops a debug build where a model that only the main thread may touch is reached from another
// thread, naming `where`; release builds compile it away. Without an application object there
// is no main thread to tell apart, and every thread passes.
inline void assertCurrent([[maybe_unused]] const char *where)
{
    Q_ASSERT_X(!QCoreApplication::instance() || isCurrent(), where, "called off the main thread");
}

} // namespace MainThread
