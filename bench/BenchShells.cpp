/*
 * Starts a login shell under script, waits for its prompt and ends it again. scriptToPrompt gives
 * the child one end of each of two pipes and listens on the output through readUntil, whose answer
 * it returns. The pipes are closed whether or not the marker came.
 */
#include "BenchShells.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace BenchShells {

namespace {

bool readUntil(int output, const QByteArray &marker)
{
    // Everything read is kept, since the marker may be split between two reads.
    QByteArray seen;
    while (!seen.contains(marker)) {
        pollfd readable{output, POLLIN, 0};
        // The 30 seconds start anew with each wait.
        if (::poll(&readable, 1, 30'000) <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = ::read(output, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        seen.append(buffer, got);
    }
    return true;
}

} // namespace

bool scriptToPrompt(const std::vector<QByteArray> &environment, const QByteArray &folder, const QByteArray &marker)
{
    int output[2];
    int input[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(input, O_CLOEXEC) != 0) {
        ::close(output[0]);
        ::close(output[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // As leader of a new session the child also leads a process group numbered by its pid, which
    // the kill of -pid relies on.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const char *arguments[] = {"script", "-qc", "bash -l -i", "/dev/null", nullptr};
    std::vector<char *> variables;
    for (const QByteArray &variable : environment)
        variables.push_back(const_cast<char *>(variable.constData()));
    // The array borrows the bytes of environment and must end in a null pointer.
    variables.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, "/usr/bin/script", &actions, &attributes,
                                      const_cast<char *const *>(arguments), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(output[1]);
    ::close(input[0]);
    // The parent's copy of the write end is closed by now; otherwise read could never report the
    // end of the output.
    const bool prompted = spawned == 0 && readUntil(output[0], marker);
    if (spawned == 0) {
        ::kill(-pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ::close(output[0]);
    ::close(input[1]);
    return prompted;
}

} // namespace BenchShells
