#include "Terminal/PtyReaper.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

void PtyReaper::endAndReap(pid_t pid, int pidfd)
{
    if (pid <= 1) {
        if (pidfd >= 0)
            ::close(pidfd);
        return;
    }
    if (QCoreApplication::instance()) {
        new PtyReaper(pid, pidfd);
        return;
    }
    // No event loop to wait in: hang up, then kill and reap at once.
    delete new PtyReaper(pid, pidfd);
}

PtyReaper::PtyReaper(pid_t pid, int pidfd)
    : QObject(QCoreApplication::instance())
    , m_pid(pid)
    , m_pidfd(pidfd)
{
    signalGroup(SIGHUP);
    if (m_pidfd >= 0) {
        m_notifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &PtyReaper::reapIfEnded);
    }
    m_killTimer = new QTimer(this);
    m_killTimer->setSingleShot(true);
    connect(m_killTimer, &QTimer::timeout, this, [this] {
        signalGroup(SIGKILL);
        // Without a pidfd to watch, the kill is the end: wait for it here.
        if (m_pidfd < 0)
            reapIfEnded();
    });
    m_killTimer->start(killAfterMs);
}

PtyReaper::~PtyReaper()
{
    if (m_pid > 0) {
        signalGroup(SIGKILL);
        // SIGKILL cannot be caught: the child is gone in a moment, and is not left a zombie.
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

void PtyReaper::signalGroup(int signal) const
{
    // Never a group of 1 or below: -1 would reach every process the user owns.
    if (m_pid > 1)
        ::kill(-m_pid, signal);
    if (m_pidfd >= 0)
        ::syscall(SYS_pidfd_send_signal, m_pidfd, signal, nullptr, 0);
}

void PtyReaper::reapIfEnded()
{
    const pid_t reaped = ::waitpid(m_pid, nullptr, m_pidfd >= 0 ? WNOHANG : 0);
    if (reaped == 0)
        return;
    m_pid = -1;
    if (m_notifier)
        m_notifier->setEnabled(false);
    deleteLater();
}
