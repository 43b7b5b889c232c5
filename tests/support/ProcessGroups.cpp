/*
 * Polls with short sleeps, for at most 2000 turns of 10 ms, until a script's number or the end of
 * a process group shows.
 */
#include "support/ProcessGroups.h"

#include "support/TestFiles.h"

#include <QThread>

#include <cerrno>
#include <csignal>

namespace {

constexpr int awaitTurns = 2000;
constexpr unsigned long awaitTurnMs = 10;

} // namespace

pid_t ProcessGroups::awaitWrittenNumber(const QString &path)
{
    for (int turn = 0; turn < awaitTurns; ++turn) {
        const QByteArray text = readTestFile(path).trimmed();
        // Without its dot, "12" may be the start of "123.", so it is read again.
        if (text.endsWith('.'))
            return pid_t(text.chopped(1).toInt());
        QThread::msleep(awaitTurnMs);
    }
    return -1;
}

bool ProcessGroups::awaitGroupEnd(pid_t group)
{
    // Negated for kill, 1 would mean every process and 0 the caller's own group.
    if (group <= 1)
        return false;
    for (int turn = 0; turn < awaitTurns; ++turn) {
        if (::kill(-group, 0) != 0 && errno == ESRCH)
            return true;
        QThread::msleep(awaitTurnMs);
    }
    return false;
}
