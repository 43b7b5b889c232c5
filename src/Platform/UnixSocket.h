#pragma once

#include "Platform/UnixSocketError.h"

#include <QByteArray>

#include <expected>

#include <sys/types.h>

// The few calls on Unix-domain stream sockets that the program makes by hand, where a failure
// must name the call that failed.
namespace UnixSocket {

// A socket listening at `path` (a file system path short enough for a socket address, which must
// not exist): made non-blocking and close-on-exec, bound, given `fileMode`, then listening
// with room for `backlog` waiting connections. The descriptor is the caller's to close. A
// failed bind leaves whatever file the call left at the path; a failed listen removes the file.
[[nodiscard]] std::expected<int, UnixSocketError> listen(const QByteArray &path, int backlog, mode_t fileMode);

// Whether the socket file at `path` turns a connection away: no process listens on it any more.
// A socket that takes the connection, or is too busy to say, counts as alive.
bool refusesConnections(const QByteArray &path);

} // namespace UnixSocket
