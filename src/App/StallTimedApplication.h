#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <memory>

class QFile;

// The application object. With HALVENOR_STALL_LOG naming a file in the environment, every event
// the main thread handles that keeps it busy for a frame or longer is appended to that file as
//   "stall <ms since the epoch> <µs> <receiver's class> <event type>"
// so that a bench can ask how long the window stopped answering. An event that runs a nested
// event loop (a modal dialog, a menu) is left out: its waiting is not work. Without the variable
// nothing is timed.
class StallTimedApplication : public QApplication {
public:
    StallTimedApplication(int &argc, char **argv);
    ~StallTimedApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

private:
    bool notifyTimed(QObject *receiver, QEvent *event);
    void record(qint64 microseconds, const char *receiverClass, QEvent::Type type);

    static constexpr qint64 reportedFromUs = 16'000;
    std::unique_ptr<QFile> m_log;
    QElapsedTimer m_clock;
    int m_timedLoopLevel = -1;
    bool m_ranNestedLoop = false;
};
