#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QUrl>

// Serves fixed pages over HTTP on 127.0.0.1, one request per connection. A page may set a
// cookie; every request's Cookie header is kept for the test to read.
class LocalPageServer : public QTcpServer {
    Q_OBJECT
public:
    LocalPageServer();

    // Serves `html` at `path`; `setCookie`, when not empty, goes out as a Set-Cookie header.
    void serve(const QString &path, const QByteArray &html, const QByteArray &setCookie = {});
    // A path answered with headers and then nothing more: its load never finishes.
    void stall(const QString &path);
    QUrl url(const QString &path) const;
    QByteArrayList cookiesReceived() const { return m_cookies; }
    // The path of each request that carried a cookie.
    QStringList pathsWithCookies() const { return m_pathsWithCookies; }
    // Every path asked for, in order.
    QStringList requested() const { return m_requested; }

private:
    struct Page {
        QByteArray html;
        QByteArray setCookie;
        bool stalls = false;
    };
    void answer(QTcpSocket *socket);

    QHash<QString, Page> m_pages;
    QByteArrayList m_cookies;
    QStringList m_pathsWithCookies;
    QStringList m_requested;
};
