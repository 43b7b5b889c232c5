/*
 * Writes a session bus configuration into the given folder, runs dbus-daemon on it in the
 * foreground as a child process, and takes the bus address from the first line the daemon prints.
 * Every early return in the constructor leaves the address empty, which is how callers learn that
 * there is no bus.
 */
#include "PrivateBus.h"

#include <QFile>
#include <QStandardPaths>

#include <csignal>

#include <sys/prctl.h>

PrivateBus::PrivateBus(const QString &folder)
{
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_qs);
    if (daemon.isEmpty())
        return;
    // It knows no services to start, so nobody answers for a name that nobody owns.
    QFile config(folder + u"/bus.conf"_qs);
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
                 "<listen>unix:dir="
                 + folder.toUtf8()
                 + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                   "</policy></busconfig>\n");
    config.close();
    // The child runs this between fork and exec. The kernel then kills the daemon when the thread
    // that started it ends, even if the destructor never runs.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_daemon.start(daemon, {u"--config-file="_qs + config.fileName(), u"--print-address"_qs, u"--nofork"_qs});
    if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
        return;
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}
