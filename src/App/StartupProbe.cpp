#include "App/StartupProbe.h"

#include "App/EditorWindowView.h"
#include "Core/Workspace/Workspace.h"
#include "Views/FirstPaint.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>

#include <sys/resource.h>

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

qint64 processorMs(const rusage &usage)
{
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

// What the process has cost so far, after the time: its processor time (all threads, then the
// main thread's alone, which is what the paint waited for) and its page faults, which is where
// a start-up's time goes on a machine where faults are dear, and which a busy machine leaves
// far less noisy than the wall clock.
QByteArray costs()
{
    rusage process {};
    getrusage(RUSAGE_SELF, &process);
    rusage mainThread {};
    getrusage(RUSAGE_THREAD, &mainThread);
    return " cpu=" + QByteArray::number(processorMs(process)) + " main=" + QByteArray::number(processorMs(mainThread))
         + " faults=" + QByteArray::number(qint64(process.ru_minflt + process.ru_majflt));
}

// A program started by another whose output goes nowhere (the updater's restart) reports in
// the log file instead, appended so that each process of a run adds its own line.
void report(const QByteArray &line)
{
    const QString log = qEnvironmentVariable("HALVENOR_FIRST_PAINT_LOG");
    if (log.isEmpty()) {
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
        return;
    }
    QFile file(log);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
}

} // namespace

namespace StartupProbe {

void watch(EditorWindowView &window)
{
    if (!qEnvironmentVariableIsSet("HALVENOR_REPORT_FIRST_PAINT") && !qEnvironmentVariableIsSet("HALVENOR_FIRST_PAINT_LOG"))
        return;
    const QPointer<EditorWindowView> watched(&window);
    FirstPaint::watch(
        window,
        [] { report("halvenor-first-paint " + QByteArray::number(now()) + costs() + '\n'); },
        [watched] {
            return watched && (!watched->workspace().documents().isEmpty() || watched->workspace().isShowingWelcome());
        });
}

} // namespace StartupProbe
