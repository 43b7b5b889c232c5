#include "Core/EditorTools/EditorContextConnections.h"

#include "Platform/InstanceChannel.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

struct EditorContextConnections::Connection {
    int descriptor = -1;
    // The client's process as it connected, which some tools answer only for their own agent.
    pid_t peer = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    // Received bytes not yet cut into lines.
    QByteArray pending;
    // Lines handed on whose completion has not come back yet.
    qsizetype owed = 0;
    // The client ended its input; it is closed once nothing is owed to it.
    bool inputEnded = false;
    // `m_activity` when the client last connected, sent or was answered.
    quint64 lastActive = 0;
};

namespace {

// The process at the other end of an accepted socket, as the system saw it connect.
pid_t peerProcess(int descriptor)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return -1;
    return credentials.pid;
}

} // namespace

// Holds the object for replies that complete on another thread (tool calls on the main
// thread): they are queued to it while it lives and dropped afterwards.
struct EditorContextConnections::ReplyRoute {
    QMutex lock;
    EditorContextConnections *target = nullptr;

    void deliver(quint64 id, MCPService::Reply reply)
    {
        QMutexLocker locker(&lock);
        if (!target)
            return;
        if (QThread::currentThread() == target->thread()) {
            // Only this thread deletes the target, so it cannot go away meanwhile.
            EditorContextConnections *here = target;
            locker.unlock();
            here->reply(id, reply);
            return;
        }
        QMetaObject::invokeMethod(
            target, [here = target, id, reply = std::move(reply)] { here->reply(id, reply); }, Qt::QueuedConnection);
    }
};

EditorContextConnections::EditorContextConnections(std::shared_ptr<const MCPService> service)
    : m_service(std::move(service)), m_route(std::make_shared<ReplyRoute>())
{
    m_route->target = this;
}

EditorContextConnections::~EditorContextConnections()
{
    {
        QMutexLocker locker(&m_route->lock);
        m_route->target = nullptr;
    }
    closeAll();
}

void EditorContextConnections::listen(int descriptor)
{
    m_listener = descriptor;
    m_listenerNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this, &EditorContextConnections::acceptWaiting);
}

void EditorContextConnections::closeAll()
{
    for (auto &[id, connection] : m_connections) {
        connection->notifier.reset();
        closeDescriptor(connection->descriptor);
    }
    m_connections.clear();
    delete m_listenerNotifier;
    m_listenerNotifier = nullptr;
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

void EditorContextConnections::interruptWrites()
{
    QMutexLocker locker(&m_descriptorsLock);
    for (const int descriptor : std::as_const(m_descriptors))
        ::shutdown(descriptor, SHUT_RDWR);
}

void EditorContextConnections::acceptWaiting()
{
    // The listener is non-blocking: take every client waiting, then wait for the next.
    while (m_listener >= 0) {
        const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                pauseAccepting();
            return; // nothing more waiting, or a failure that the next client may not meet
        }
        // Descriptors are numbered from the lowest free one, so this one's number tells how
        // many the process holds.
        rlimit limit = {};
        const bool pastReserve = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            && rlim_t(descriptor) + reservedDescriptors >= limit.rlim_cur;
        if (pastReserve && !dropLongestIdle()) {
            ::close(descriptor);
            pauseAccepting();
            return;
        }
        accept(descriptor);
    }
}

void EditorContextConnections::pauseAccepting()
{
    if (!m_listenerNotifier)
        return;
    m_listenerNotifier->setEnabled(false);
    QTimer::singleShot(acceptPauseMs, m_listenerNotifier, [notifier = m_listenerNotifier] { notifier->setEnabled(true); });
}

bool EditorContextConnections::dropLongestIdle()
{
    const auto idlest = std::ranges::min_element(
        m_connections, {}, [](const auto &entry) { return entry.second->lastActive; });
    if (idlest == m_connections.end())
        return false;
    finish(idlest->first);
    return true;
}

void EditorContextConnections::accept(int descriptor)
{
    // The folder and the file keep others out; a client of another user who got in anyway is
    // turned away at once.
    if (!InstanceChannel::peerIsThisUser(descriptor)) {
        ::close(descriptor);
        return;
    }
    // Writes block, for at most the time allowed; reads never do.
    const timeval timeout{sendTimeoutMs / 1000, (sendTimeoutMs % 1000) * 1000};
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    {
        QMutexLocker locker(&m_descriptorsLock);
        m_descriptors.insert(descriptor);
    }
    if (qsizetype(m_connections.size()) >= clientLimit)
        dropLongestIdle();
    const quint64 id = m_nextID++;
    auto connection = std::make_unique<Connection>();
    connection->descriptor = descriptor;
    connection->peer = peerProcess(descriptor);
    connection->lastActive = ++m_activity;
    connection->notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    connect(connection->notifier.get(), &QSocketNotifier::activated, this, [this, id] { read(id); });
    m_connections.emplace(id, std::move(connection));
}

EditorContextConnections::Connection *EditorContextConnections::connection(quint64 id) const
{
    const auto found = m_connections.find(id);
    return found == m_connections.end() ? nullptr : found->second.get();
}

void EditorContextConnections::read(quint64 id)
{
    Connection *client = connection(id);
    if (!client)
        return;
    char buffer[readSize];
    const ssize_t count = ::recv(client->descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
    if (count == 0)
        return endOfInput(id);
    if (count < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return;
        return finish(id);
    }

    client->lastActive = ++m_activity;
    QByteArray &pending = client->pending;
    qsizetype searchFrom = pending.size();
    pending.append(buffer, count);
    QList<QByteArray> lines;
    qsizetype lineStart = 0;
    for (qsizetype end; (end = pending.indexOf('\n', searchFrom)) >= 0; searchFrom = lineStart) {
        // An empty line is no request; a carriage return stays on its line.
        if (end > lineStart)
            lines.append(pending.mid(lineStart, end - lineStart));
        lineStart = end + 1;
    }
    pending.remove(0, lineStart);
    if (pending.size() > lineLimit)
        return finish(id);

    const MCPService::Completion completion = [route = m_route, id](MCPService::Reply reply) {
        route->deliver(id, std::move(reply));
    };
    for (const QByteArray &line : std::as_const(lines)) {
        // A reply that could not be sent may have dropped the client on the way.
        client = connection(id);
        if (!client)
            return;
        ++client->owed;
        m_service->handle(line, completion, client->peer);
    }
}

void EditorContextConnections::endOfInput(quint64 id)
{
    Connection *client = connection(id);
    client->inputEnded = true;
    // Readable for ever at the end of input: listen no more, but answer what was asked.
    client->notifier->setEnabled(false);
    if (client->owed == 0)
        finish(id);
}

void EditorContextConnections::reply(quint64 id, const MCPService::Reply &reply)
{
    Connection *client = connection(id);
    if (!client)
        return; // the client went away meanwhile
    --client->owed;
    client->lastActive = ++m_activity;
    if (reply && !send(*client, *reply))
        return finish(id);
    if (client->inputEnded && client->owed == 0)
        finish(id);
}

bool EditorContextConnections::send(Connection &connection, QByteArray bytes)
{
    bytes.append('\n');
    QElapsedTimer clock;
    clock.start();
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::send(connection.descriptor, bytes.constData() + sent, size_t(bytes.size() - sent),
                                     MSG_NOSIGNAL);
        if (count > 0) {
            sent += count;
            if (sent < bytes.size() && clock.elapsed() >= sendTimeoutMs)
                return false;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // The send timed out: the client stopped reading.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        // The client has gone: the rest of this reply is dropped, and reading sees the end.
        return true;
    }
    return true;
}

void EditorContextConnections::finish(quint64 id)
{
    const auto found = m_connections.find(id);
    if (found == m_connections.end())
        return;
    found->second->notifier.reset();
    closeDescriptor(found->second->descriptor);
    m_connections.erase(found);
}

void EditorContextConnections::closeDescriptor(int descriptor)
{
    QMutexLocker locker(&m_descriptorsLock);
    m_descriptors.remove(descriptor);
    ::close(descriptor);
}
