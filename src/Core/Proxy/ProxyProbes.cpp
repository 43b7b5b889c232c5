/*
 * Answers questions about processes and local ports through /proc, the kernel's socket diagnostics
 * and process file descriptors. listenerPID goes from a port to socket inodes and from those to
 * the process holding one, while isListening simply tries to connect. The descriptor from
 * openPidfd belongs to the caller, who passes it to sendSignal, awaitEnd or wait and closes it in
 * the end.
 */
#include "Core/Proxy/ProxyProbes.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>

#include <arpa/inet.h>
#include <cstring>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ProxyProbes {

namespace {

using namespace std::chrono_literals;

// Counts for each address, so isListening, which tries two, can take about half a second.
constexpr auto connectTimeout = 250ms;
// After SIGKILL a process is gone at once unless the system is stuck; never wait forever.
constexpr auto killedWait = 1000ms;
// Used both as the value of the table's state column and as a bit number in the netlink request,
// where 1u << 10 selects listening sockets.
constexpr int tcpListen = 0x0A;

// Local addresses as /proc/net/tcp{,6} print them (the words in the host's byte order).
const QSet<QByteArray> &localAddresses()
{
    static const QSet<QByteArray> addresses{
        "0100007F", "00000000",                        // 127.0.0.1, 0.0.0.0
        "00000000000000000000000001000000",            // ::1
        "00000000000000000000000000000000",            // ::
        "0000000000000000FFFF00000100007F",            // ::ffff:127.0.0.1
    };
    return addresses;
}

// Whether a socket's address, as the kernel's diagnostics give it (network order), is one of
// the local addresses.
bool isLocalAddress(int family, const __be32 address[4])
{
    // An IPv4 address fills just the first of the four words.
    if (family == AF_INET)
        return address[0] == htonl(INADDR_LOOPBACK) || address[0] == 0;
    in6_addr six;
    std::memcpy(&six, address, sizeof six);
    const bool mappedLoopback = IN6_IS_ADDR_V4MAPPED(&six) && six.s6_addr32[3] == htonl(INADDR_LOOPBACK);
    return IN6_IS_ADDR_LOOPBACK(&six) || IN6_IS_ADDR_UNSPECIFIED(&six) || mappedLoopback;
}

// The inodes of the sockets listening on `port` at a local address, from one table.
void listeningInodes(const char *table, int port, QSet<QByteArray> &inodes)
{
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Starts at 1 to skip the heading line.
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QList<QByteArray> fields = lines.at(index).simplified().split(' ');
        // Field 1 is the local address, 3 the state and 9 the inode, so ten fields are needed. A
        // local address of "0100007F:207D" means port 8317, as 0x207D is 8192 + 125.
        if (fields.size() < 10)
            continue;
        const QList<QByteArray> local = fields.at(1).split(':');
        bool ok = false;
        if (local.size() != 2 || local.at(1).toInt(&ok, 16) != port || !ok)
            continue;
        if (fields.at(3).toInt(&ok, 16) != tcpListen || !ok || !localAddresses().contains(local.at(0).toUpper()))
            continue;
        inodes.insert(fields.at(9));
    }
}

// The listening TCP sockets of `family` on `port` at a local address, asked of the kernel's
// socket diagnostics: it walks only the listening sockets, where reading /proc/net/tcp walks
// every bucket of the connection tables. False when the kernel cannot be asked.
bool listeningInodesByNetlink(int family, int port, QSet<QByteArray> &inodes)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return false;
    // Limits each recv to a second, so a kernel that stays silent cannot hang the caller.
    const timeval patience{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // The request narrows the dump by family, protocol and state; port and address are compared
    // here as the replies arrive.
    ask.request.sdiag_family = quint8(family);
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = 1u << tcpListen;
    bool answered = false;
    if (::send(fd, &ask, sizeof ask, 0) == ssize_t(sizeof ask)) {
        alignas(nlmsghdr) char buffer[32768];
        for (bool done = false; !done;) {
            ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            // One datagram can carry several messages, and NLMSG_NEXT lowers got as it steps
            // through them. The dump may span several datagrams, so the outer loop goes on until
            // the closing message.
            for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, got);
                 header = NLMSG_NEXT(header, got)) {
                if (header->nlmsg_type == NLMSG_DONE) {
                    // Only the closing message proves the list complete. After an error or a
                    // timeout the answer stays false and listenerPID reads the table as well;
                    // inodes found twice merge in the set.
                    done = answered = true;
                    break;
                }
                if (header->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                const auto *socket = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
                if (ntohs(socket->id.idiag_sport) == port && isLocalAddress(family, socket->id.idiag_src))
                    inodes.insert(QByteArray::number(socket->idiag_inode));
            }
        }
    }
    ::close(fd);
    return answered;
}

// The first process holding one of `links` ("socket:[inode]") among its open files.
std::optional<pid_t> holderOf(const QSet<QByteArray> &links)
{
    DIR *processes = ::opendir("/proc");
    if (!processes)
        return std::nullopt;
    std::optional<pid_t> holder;
    while (!holder) {
        const dirent *process = ::readdir(processes);
        if (!process)
            break;
        char *end = nullptr;
        const long pid = std::strtol(process->d_name, &end, 10);
        // Leaves entries that are wholly a number, which are the processes; "self" gives 0 and is
        // skipped.
        if (pid <= 0 || *end != '\0')
            continue;
        const QByteArray folder = QByteArray("/proc/") + process->d_name + "/fd";
        DIR *fds = ::opendir(folder.constData());
        // The folder cannot be opened when the process has ended or its files may not be read by
        // us; the search then moves on.
        if (!fds)
            continue;
        while (const dirent *fd = ::readdir(fds)) {
            char target[64];
            // readlinkat adds no terminating zero, so the length delimits the text. For "." and
            // "..", which are not links, it gives -1 and the test below fails.
            const ssize_t length = ::readlinkat(::dirfd(fds), fd->d_name, target, sizeof target);
            if (length > 8 && std::memcmp(target, "socket:[", 8) == 0 && links.contains(QByteArray(target, length))) {
                holder = pid_t(pid);
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(processes);
    return holder;
}

// Connects without blocking, so that connectTimeout bounds the attempt. A refused connection also
// makes the socket writable, so poll alone proves nothing and SO_ERROR must be read for the
// outcome.
bool connects(const sockaddr *address, socklen_t size)
{
    const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool connected = ::connect(fd, address, size) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd wanted{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        connected = ::poll(&wanted, 1, int(connectTimeout.count())) == 1
                    && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(fd);
    return connected;
}

} // namespace

std::optional<QString> executablePath(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    char target[4096];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    // A result below 1 covers a process that is gone and one whose link we may not read.
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length < 1)
        return std::nullopt;
    QString path = QFile::decodeName(QByteArray(target, length));
    static const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

// The link in /proc is already resolved, so the given path must be too before they can be equal. A
// path that no longer exists has no canonical form and gives false.
bool isRunning(pid_t pid, const QString &executable)
{
    const std::optional<QString> running = executablePath(pid);
    const QString canonical = QFileInfo(executable).canonicalFilePath();
    return running && !canonical.isEmpty() && *running == canonical;
}

std::optional<pid_t> listenerPID(int port)
{
    if (port < 1 || port > 65535)
        return std::nullopt;
    QSet<QByteArray> inodes;
    // Each family falls back to its table separately, and both add to one set, so a listener on
    // either is found.
    if (!listeningInodesByNetlink(AF_INET, port, inodes))
        listeningInodes("/proc/net/tcp", port, inodes);
    if (!listeningInodesByNetlink(AF_INET6, port, inodes))
        listeningInodes("/proc/net/tcp6", port, inodes);
    if (inodes.isEmpty())
        return std::nullopt;
    QSet<QByteArray> links;
    // Writes the inodes as the links under /proc/<pid>/fd show them, so that holderOf can compare
    // whole strings.
    for (const QByteArray &inode : std::as_const(inodes))
        links.insert("socket:[" + inode + "]");
    return holderOf(links);
}

bool isListening(int port)
{
    if (port < 1 || port > 65535)
        return false;
    sockaddr_in four{};
    four.sin_family = AF_INET;
    four.sin_port = htons(quint16(port));
    four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connects(reinterpret_cast<const sockaddr *>(&four), sizeof four))
        return true;
    sockaddr_in6 six{};
    six.sin6_family = AF_INET6;
    six.sin6_port = htons(quint16(port));
    six.sin6_addr = in6addr_loopback;
    return connects(reinterpret_cast<const sockaddr *>(&six), sizeof six);
}

// Refuses 1 and below before asking the kernel. When the call itself fails, errno holds the
// reason, which ProxyProcess::start reports.
int openPidfd(pid_t pid)
{
    return pid > 1 ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
}

// True means the kernel took the signal, not that the process has ended; awaitEnd tells that.
bool sendSignal(int pidfd, int signal)
{
    return pidfd >= 0 && ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

bool awaitEnd(int pidfd, std::chrono::milliseconds upTo)
{
    // No descriptor means no process to wait for, so it counts as ended.
    if (pidfd < 0)
        return true;
    // A process file descriptor becomes readable when its process ends. With an upTo of 0 this is
    // a check that does not wait.
    pollfd ended{pidfd, POLLIN, 0};
    int result = 0;
    do
        result = ::poll(&ended, 1, int(upTo.count()));
    while (result < 0 && errno == EINTR);
    return result != 0;
}

// An upTo of 0 kills a process that is still running straight away.
void wait(int pidfd, std::chrono::milliseconds upTo)
{
    if (awaitEnd(pidfd, upTo))
        return;
    sendSignal(pidfd, SIGKILL);
    awaitEnd(pidfd, killedWait);
}

} // namespace ProxyProbes
