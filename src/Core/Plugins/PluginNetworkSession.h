#pragma once

#include "Core/Plugins/PluginNetworkError.h"
#include "Core/Plugins/PluginNetworkRequest.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QVariantMap>

#include <expected>
#include <functional>

class QSslCertificate;

// The result object of a response, or why there is none.
using PluginNetworkOutcome = std::expected<QVariantMap, PluginNetworkError>;

// Where plug-ins' requests go out: a network manager of their own, apart from the program's,
// on the main thread. It keeps no cookies and no cache, follows no redirect (a 3xx is the
// answer), trusts the system's certificate authorities (and those its maker adds, for tests),
// and stops a response at 5 MB: announced, received after decompression, or in its header
// block. Qt opens up to six HTTP/1.1 connections per host, or one HTTP/2 connection.
class PluginNetworkSession {
public:
    // The program's one session, made on first use and kept for the life of the program.
    static PluginNetworkSession &shared();

    explicit PluginNetworkSession(const QList<QSslCertificate> &extraAuthorities = {});
    PluginNetworkSession(const PluginNetworkSession &) = delete;
    PluginNetworkSession &operator=(const PluginNetworkSession &) = delete;

    // Starts the transfer. `completion` is called exactly once, on the main thread, after this
    // call has returned.
    void send(const PluginNetworkRequest &request, const QList<PluginNetworkCredential> &credentials,
              std::function<void(const PluginNetworkOutcome &)> completion);

private:
    QNetworkAccessManager m_manager;
    QSslConfiguration m_tls;
};
