#include "App/StartupProbe.h"

#include "App/EditorWindowView.h"
#include "Core/Workspace/Workspace.h"
#include "Views/FirstPaint.h"

#include <QDateTime>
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
void printCosts()
{
    rusage process {};
    getrusage(RUSAGE_SELF, &process);
    rusage mainThread {};
    getrusage(RUSAGE_THREAD, &mainThread);
    std::fprintf(stderr, " cpu=%lld main=%lld faults=%ld", static_cast<long long>(processorMs(process)),
                 static_cast<long long>(processorMs(mainThread)), process.ru_minflt + process.ru_majflt);
}

} // namespace

namespace StartupProbe {

void watch(EditorWindowView &window)
{
    if (!qEnvironmentVariableIsSet("HALVENOR_REPORT_FIRST_PAINT"))
        return;
    const QPointer<EditorWindowView> watched(&window);
    FirstPaint::watch(
        window,
        [] {
            std::fprintf(stderr, "halvenor-first-paint %lld", static_cast<long long>(now()));
            printCosts();
            std::fputc('\n', stderr);
            std::fflush(stderr);
        },
        [watched] {
            return watched && (!watched->workspace().documents().isEmpty() || watched->workspace().isShowingWelcome());
        });
}

} // namespace StartupProbe
