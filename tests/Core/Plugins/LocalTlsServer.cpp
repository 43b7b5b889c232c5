/*
 * Answers HTTPS requests for tests, driven by Qt signals, so it needs a running event loop. The
 * bytes of each connection gather in a buffer until takeRequest can cut a whole request out of it,
 * which is then recorded and given to the handler. The handler's answer is written at once, or the
 * socket joins m_held, a queue that answerHeld and sendToHeld serve from its oldest end.
 */
#include "LocalTlsServer.h"

#include <QHostAddress>
#include <QSslConfiguration>

#include <memory>

namespace {

// The head is left open, without its closing empty line, because the callers still add the header
// that says how the body is sent.
QByteArray responseHead(int status, const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Test\r\nConnection: close\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    return head;
}

// The request at the start of `buffer` once it is all there.
std::optional<LocalTlsServer::Request> takeRequest(QByteArray &buffer)
{
    // Nothing is taken from the buffer until the request is complete, so the caller can add bytes
    // and try again.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    LocalTlsServer::Request request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    // value() gives an empty text for a missing part, so a short request line leaves the method or
    // path empty.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray line = lines[index].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with nothing before it, is skipped.
        if (colon > 0)
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // Without a Content-Length, or with one that is no number, the body counts as empty.
    const qsizetype length = request.header("content-length").value_or("0").toLongLong();
    // The 4 is the length of the empty line's "\r\n\r\n". With headEnd 100 and a body of 5 bytes,
    // 109 bytes must be there.
    if (buffer.size() < headEnd + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, headEnd + 4 + length);
    return request;
}

} // namespace

std::optional<QByteArray> LocalTlsServer::Request::header(const QByteArray &name) const
{
    for (const auto &[headerName, value] : headers)
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

LocalTlsServer::LocalTlsServer(const TestCertificates::Leaf &leaf, Handler handler) : m_handler(std::move(handler))
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(leaf.certificate);
    configuration.setPrivateKey(leaf.key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Only HTTP/1.1 is offered, since that is all this code reads and writes.
    configuration.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    m_server.setSslConfiguration(configuration);
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection()))
            serve(socket);
    });
    // No port is given, so the system picks a free one, which port() reports.
    m_server.listen(QHostAddress::LocalHost);
}

void LocalTlsServer::serve(QSslSocket *socket)
{
    // A request may arrive in several pieces; the buffer is kept by the lambda and goes away with
    // the socket's connection.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        const std::optional<Request> request = takeRequest(*buffer);
        if (!request)
            return;
        m_requests.append(*request);
        if (const std::optional<QByteArray> response = m_handler(*request))
            answer(socket, *response);
        else
            m_held.append(socket);
    });
}

void LocalTlsServer::answer(QSslSocket *socket, const QByteArray &response)
{
    socket->write(response);
    // Qt sends what is still waiting to be written before it closes the connection.
    socket->disconnectFromHost();
}

void LocalTlsServer::answerHeld(const QByteArray &response)
{
    // Sockets that are already deleted have turned into null pointers and are passed over. If none
    // is left, the response is dropped.
    while (!m_held.isEmpty()) {
        const QPointer<QSslSocket> socket = m_held.takeFirst();
        if (socket) {
            answer(socket, response);
            return;
        }
    }
}

void LocalTlsServer::sendToHeld(const QByteArray &bytes)
{
    for (const QPointer<QSslSocket> &socket : m_held) {
        if (socket) {
            // The socket stays in the queue, so a later answerHeld sends the rest on the same
            // connection.
            socket->write(bytes);
            return;
        }
    }
}

QByteArray LocalTlsServer::response(int status, const QList<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    return responseHead(status, headers) + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray LocalTlsServer::chunkedResponse(int status, const QList<std::pair<QByteArray, QByteArray>> &headers,
                                           const QByteArray &body)
{
    QByteArray response = responseHead(status, headers) + "Transfer-Encoding: chunked\r\n\r\n";
    constexpr qsizetype chunk = 65536;
    // A body of 70000 bytes goes out as chunks of 65536 and 4464 bytes, announced in hexadecimal
    // as 10000 and 1170. An empty body gives just the closing chunk of size 0.
    for (qsizetype at = 0; at < body.size(); at += chunk) {
        const QByteArray part = body.mid(at, chunk);
        response += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return response + "0\r\n\r\n";
}
