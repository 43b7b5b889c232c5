#pragma once

#include <QObject>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

// Ends a child the terminal no longer wants and reaps it, outliving the terminal: SIGHUP to
// the child's process group at once, SIGKILL to it if the child is still there two seconds
// later, and the child reaped as soon as its process-id file descriptor says it ended. Deletes
// itself once the child is reaped; at the application's end it kills and reaps at once.
//
// The group is signalled by number, which is safe only while the child is unreaped: its
// zombie keeps its process id, and with it the group's id, from being reused.
class PtyReaper : public QObject {
    Q_OBJECT

public:
    static constexpr int killAfterMs = 2000;

    // Takes `pidfd` over. Parented to the application so that it is ended with it.
    static void endAndReap(pid_t pid, int pidfd);
    ~PtyReaper() override;

private:
    PtyReaper(pid_t pid, int pidfd);
    void signalGroup(int signal) const;
    void reapIfEnded();

    pid_t m_pid;
    int m_pidfd;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_killTimer = nullptr;
};
