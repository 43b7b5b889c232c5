#include "Platform/InstanceChannel.h"

#include "Platform/AppIdentity.h"
#include "Platform/AppPaths.h"
#include "Platform/InstanceMessage.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const char *bufferProperty = "halvenorRequest";
const char *heldProperty = "halvenorHeld";

InstanceChannelError noAnswer()
{
    return {QStringLiteral("Halvenor is running but did not answer. Close it, or end it, and try again.")};
}

} // namespace

std::expected<QString, InstanceChannelError> InstanceChannel::defaultSocketPath()
{
    const std::expected<QString, AppPaths::Error> folder = AppPaths::runtime();
    if (!folder)
        return std::unexpected(InstanceChannelError{folder.error().message});
    return *folder + QLatin1Char('/') + QString::fromLatin1(AppIdentity::applicationId) + QStringLiteral(".socket");
}

QString InstanceChannel::lockPath(const QString &socketPath)
{
    return socketPath + QStringLiteral(".lock");
}

bool InstanceChannel::peerIsThisUser(qintptr socketDescriptor)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return length == sizeof credentials && credentials.uid == ::geteuid();
}

std::expected<bool, InstanceChannelError> InstanceChannel::handOver(const QString &socketPath, const QStringList &paths,
                                                                     int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) {
        // Nobody listens: no socket yet, or one whose instance ended without removing it.
        if (socket.error() == QLocalSocket::ServerNotFoundError || socket.error() == QLocalSocket::ConnectionRefusedError)
            return false;
        return std::unexpected(noAnswer());
    }
    if (!peerIsThisUser(socket.socketDescriptor()))
        return std::unexpected(InstanceChannelError{
            QStringLiteral("The socket “%1” belongs to another user; nothing was handed to it.").arg(socketPath)});

    socket.write(InstanceMessage::request(paths));
    QElapsedTimer clock;
    clock.start();
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(std::max<int>(1, timeoutMs - int(clock.elapsed()))))
            return std::unexpected(noAnswer());
    QByteArray answer;
    while (true) {
        if (const auto reply = InstanceMessage::readReply(answer)) {
            if (!*reply)
                return std::unexpected(reply->error());
            return true;
        }
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || (!socket.waitForReadyRead(left) && socket.bytesAvailable() == 0))
            return std::unexpected(noAnswer());
        answer += socket.readAll();
    }
}

InstanceChannel::InstanceChannel(QString socketPath, QObject *parent)
    : QObject(parent), m_socketPath(std::move(socketPath)), m_server(new QLocalServer(this))
{
    // Qt binds in a private temporary folder and renames the socket into place only once its
    // permissions are set, so it is never reachable by others, not even for a moment.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            accept(socket);
    });
}

InstanceChannel::~InstanceChannel()
{
    // Closing removes the socket file, so the next launch starts at once instead of finding
    // a socket nobody answers on.
    m_server->close();
}

std::expected<void, InstanceChannelError> InstanceChannel::listen()
{
    // Only a socket nobody answers on is replaced; `handOver` found none under the lock.
    if (QFileInfo(m_socketPath).exists() && !QLocalServer::removeServer(m_socketPath))
        return std::unexpected(InstanceChannelError{
            QStringLiteral("The old socket “%1” could not be removed.").arg(m_socketPath)});
    if (!m_server->listen(m_socketPath))
        return std::unexpected(InstanceChannelError{
            QStringLiteral("Could not listen on “%1”: %2").arg(m_socketPath, m_server->errorString())});
    return {};
}

bool InstanceChannel::isListening() const
{
    return m_server->isListening();
}

void InstanceChannel::accept(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, this, [socket] {
        if (!socket->property(heldProperty).toBool())
            socket->deleteLater();
    });
    if (!peerIsThisUser(socket->socketDescriptor())) {
        socket->write(InstanceMessage::reply(std::unexpected(
            InstanceChannelError{QStringLiteral("This Halvenor belongs to another user.")})));
        socket->disconnectFromServer();
        return;
    }
    // A sender that stops half-way is not waited for.
    QTimer::singleShot(answerTimeoutMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readHolding(socket); });
    readHolding(socket);
}

void InstanceChannel::readHolding(QLocalSocket *socket)
{
    // The receiver of the paths may ask the person first, in a modal loop that runs with this
    // socket's signal still on the stack. The sender hangs up meanwhile, and a socket deleted
    // then would be pulled from under that signal; it goes once the read has returned.
    socket->setProperty(heldProperty, true);
    read(socket);
    socket->setProperty(heldProperty, false);
    if (socket->state() == QLocalSocket::UnconnectedState)
        socket->deleteLater();
}

void InstanceChannel::read(QLocalSocket *socket)
{
    QByteArray buffer = socket->property(bufferProperty).toByteArray() + socket->readAll();
    socket->setProperty(bufferProperty, buffer);
    const auto request = InstanceMessage::readRequest(buffer);
    if (!request)
        return;
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    std::expected<void, InstanceChannelError> outcome;
    if (!*request)
        outcome = std::unexpected((*request).error());
    socket->write(InstanceMessage::reply(outcome));
    // The sender has its answer before anything here asks the person a question.
    socket->flush();
    socket->disconnectFromServer();
    if (*request)
        emit pathsReceived(**request);
}
