#pragma once

#include "support/EventWaits.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A client of the editor-tools socket that speaks plain bytes, as `nc -U` does. Its waits run
// the event loop, so that tool calls, which hop to the main thread, are answered meanwhile.
class SocketClient {
public:
    explicit SocketClient(const QString &path)
    {
        const QByteArray encoded = QFile::encodeName(path);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, encoded.constData(), size_t(std::min<qsizetype>(encoded.size(), 107)));
        m_descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(m_descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }
    ~SocketClient()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    SocketClient(const SocketClient &) = delete;
    SocketClient &operator=(const SocketClient &) = delete;

    bool isConnected() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }

    // Writes every byte, waiting for room as long as it takes.
    bool send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = ::send(m_descriptor, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            sent += count;
        }
        return true;
    }

    // Writes what fits now; the number of bytes written.
    qsizetype sendWhatFits(const QByteArray &bytes)
    {
        const ssize_t count = ::send(m_descriptor, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        return count < 0 ? 0 : count;
    }

    void endInput() { ::shutdown(m_descriptor, SHUT_WR); }

    // The next line the server sent, without its newline; none when the server closed first.
    std::optional<QByteArray> readLine()
    {
        static_cast<void>(QTest::qWaitFor([this] { return takeAvailable(), m_received.contains('\n') || m_ended; },
                                          EventWaits::deadlineMs));
        const qsizetype end = m_received.indexOf('\n');
        if (end < 0)
            return std::nullopt;
        QByteArray line = m_received.left(end);
        m_received.remove(0, end + 1);
        return line;
    }

    // Waits until the server ends the connection; true when it did, and nothing came before.
    bool endsWithoutReply()
    {
        static_cast<void>(QTest::qWaitFor([this] { return takeAvailable(), m_ended; }, EventWaits::deadlineMs));
        return m_ended && m_received.isEmpty();
    }

private:
    void takeAvailable()
    {
        char buffer[65536];
        while (!m_ended) {
            const ssize_t count = ::recv(m_descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count > 0) {
                m_received.append(buffer, count);
                continue;
            }
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            m_ended = true; // closed, or reset
        }
    }

    int m_descriptor = -1;
    QByteArray m_received;
    bool m_ended = false;
};
