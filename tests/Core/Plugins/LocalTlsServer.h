#pragma once

#include "TestCertificates.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>

#include <functional>
#include <optional>
#include <utility>

// An HTTPS server on 127.0.0.1 for tests, on the main thread: it reads each request whole,
// records it, and writes what its handler returns, then closes the connection. A handler that
// returns nothing leaves the request waiting until the test answers it.
class LocalTlsServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // The first header of that name, in any letter case.
        std::optional<QByteArray> header(const QByteArray &name) const;
    };
    using Handler = std::function<std::optional<QByteArray>(const Request &)>;

    LocalTlsServer(const TestCertificates::Leaf &leaf, Handler handler);

    quint16 port() const { return m_server.serverPort(); }
    const QList<Request> &requests() const { return m_requests; }
    qsizetype held() const { return m_held.size(); }
    // Answers the oldest waiting request.
    void answerHeld(const QByteArray &response);
    // Sends the start of an answer to the oldest waiting request, which keeps waiting.
    void sendToHeld(const QByteArray &bytes);

    // A whole response with its length announced.
    static QByteArray response(int status, const QList<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &body);
    // The body sent in chunks, without an announced length.
    static QByteArray chunkedResponse(int status, const QList<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &body);

private:
    void serve(QSslSocket *socket);
    void answer(QSslSocket *socket, const QByteArray &response);

    QSslServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QList<QPointer<QSslSocket>> m_held;
};
