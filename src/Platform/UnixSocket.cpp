#include "Platform/UnixSocket.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A zeroed address holding `path` and its final NUL, or none when the path does not fit.
std::optional<sockaddr_un> unixAddress(const QByteArray &path)
{
    sockaddr_un address = {};
    if (path.contains('\0') || qsizetype(sizeof address.sun_path) <= path.size())
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

UnixSocketError failedCall(const char *call, int descriptor)
{
    const int error = errno;
    if (descriptor >= 0)
        ::close(descriptor);
    return UnixSocketError{QString::fromLatin1(call), error};
}

} // namespace

namespace UnixSocket {

std::expected<int, UnixSocketError> listen(const QByteArray &path, int backlog, mode_t fileMode)
{
    const std::optional<sockaddr_un> address = unixAddress(path);
    if (!address)
        return std::unexpected(UnixSocketError{QStringLiteral("bind"), ENAMETOOLONG});
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return std::unexpected(failedCall("socket", -1));
    if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0)
        return std::unexpected(failedCall("bind", descriptor));
    // The folder keeps others out already; the file's own mode says the same to anyone who looks.
    ::chmod(path.constData(), fileMode);
    if (::listen(descriptor, backlog) != 0) {
        const UnixSocketError failure = failedCall("listen", descriptor);
        ::unlink(path.constData());
        return std::unexpected(failure);
    }
    return descriptor;
}

bool refusesConnections(const QByteArray &path)
{
    const std::optional<sockaddr_un> address = unixAddress(path);
    if (!address)
        return false;
    // Non-blocking, so that a listener with a full backlog answers "busy" at once instead of
    // holding the caller.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    const bool refused = ::connect(descriptor, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0
        && errno == ECONNREFUSED;
    ::close(descriptor);
    return refused;
}

} // namespace UnixSocket
