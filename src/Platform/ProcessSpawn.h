#pragma once

#include "Platform/ProcessDescriptor.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <spawn.h>
#include <sys/types.h>

// The pieces every runner of an outside program shares: its pipes, its start with posix_spawn
// and the reading of its end.
namespace ProcessSpawn {

struct Pipe {
    ProcessDescriptor read;
    ProcessDescriptor write;
};

// Both ends close on exec; the child gets its ends through dup2 only.
std::optional<Pipe> makePipe();
void setNonBlocking(int fd);

// What sets the child apart from the editor.
enum class Grouping {
    // A session of its own: no controlling terminal, and a process group led by the child.
    session,
    // Only a process group of its own, led by the child.
    group,
};

struct Spawn {
    // An absolute path; the search path is never consulted.
    QString program;
    QStringList arguments;
    // Empty keeps the editor's own.
    QString workingDirectory;
    // "NAME=value" entries, the whole environment the program sees.
    QByteArrayList environment;
    Grouping grouping = Grouping::session;
};

// Starts `spawn` with descriptors 0–2 from the given descriptors (−1 gives /dev/null for input,
// output or errors) and nothing else of the editor's, every signal at its default and none
// blocked, as a fresh program has them. Nothing when it could not be started, or an argument
// held a NUL that exec would cut it short at; errno then says why.
std::optional<pid_t> start(const Spawn &spawn, int input, int output, int errors);

// posix_spawn of `program` with `argv` and `environment`, every signal at its default and none
// blocked, and `flags` besides; destroys `actions` and `attributes`. The error's number when it
// could not be started.
std::expected<pid_t, int> spawnWithFreshSignals(const QByteArray &program, const QByteArrayList &argv,
                                                const QByteArrayList &environment, posix_spawn_file_actions_t &actions,
                                                posix_spawnattr_t &attributes, short flags);

// A pidfd for `pid`, or −1 on a kernel before 5.3.
int openPidfd(pid_t pid);

// The status waitpid gave as an exit code, or the signal's number when a signal ended it.
struct Exit {
    int status = -1;
    bool signalled = false;
};
Exit exitOf(int waited);

// Whether the child `pid` has ended, without waiting and without reaping it.
bool hasEnded(pid_t pid);

// Waits for the child `pid` to end and reaps it.
Exit reap(pid_t pid);

// Whether some process of the group `group` is still alive: a zombie that no one reaps counts
// as gone.
bool groupHasLiveMembers(pid_t group);

// Whether `ancestor` is `pid` itself or reached from it through its chain of parents in /proc.
bool descendsFrom(pid_t pid, pid_t ancestor);

} // namespace ProcessSpawn
