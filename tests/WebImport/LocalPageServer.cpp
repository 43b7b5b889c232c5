/*
 * A small HTTP server for tests, run by the event loop of the thread it lives in. Pages are
 * registered by path; each connection collects its request until the headers are complete, then
 * the path and any cookies are noted and the page, a 404 or a stalled answer is sent.
 */
#include "LocalPageServer.h"

#include <QTcpSocket>

LocalPageServer::LocalPageServer()
{
    // No port is named, so the system picks a free one; url() reads it back.
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
}

void LocalPageServer::serve(const QString &path, const QByteArray &html, const QByteArray &setCookie)
{
    m_pages.insert(path, {html, setCookie});
}

void LocalPageServer::stall(const QString &path)
{
    m_pages.insert(path, {{}, {}, true});
}

QUrl LocalPageServer::url(const QString &path) const
{
    return QUrl(u"http://127.0.0.1:"_qs + QString::number(serverPort()) + path);
}

void LocalPageServer::answer(QTcpSocket *socket)
{
    // A request may arrive in pieces, so the bytes so far are kept on the socket. Until the blank
    // line that ends the headers is there, nothing is answered and the next readyRead goes on from
    // here.
    const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    const qsizetype headerEnd = request.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = request.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).split(' ');
    // The query is cut off, so "/a?x=1" finds the page served at "/a".
    const QString path = QString::fromLatin1(requestLine.value(1)).section(u'?', 0, 0);
    for (const QByteArray &line : lines) {
        if (line.toLower().startsWith("cookie:")) {
            // 7 is the length of "cookie:". Trimming also takes off the "\r" left by splitting at
            // "\n".
            m_cookies.append(line.mid(7).trimmed());
            m_pathsWithCookies.append(path);
        }
    }
    m_requested.append(path);
    const auto page = m_pages.constFind(path);
    if (page == m_pages.cend()) {
        socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    if (page->stalls) {
        // Promises 100000 bytes, sends three and leaves the connection open, so the client goes on
        // waiting.
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n<p>");
        return;
    }
    QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(page->html.size()) + "\r\n";
    if (!page->setCookie.isEmpty())
        head += "Set-Cookie: " + page->setCookie + "\r\n";
    socket->write(head + "\r\n" + page->html);
    socket->disconnectFromHost();
}
