#pragma once

#include "Core/Agent/AgentProfileCatalog.h"
#include "Core/Agent/AgentProfileError.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <expected>
#include <functional>

// Downloads the agent model catalogue: one GET of its address over the program's own network
// manager. Only a 200 whose final address is https on the catalogue's host is read; redirects
// are followed only within that origin, so the request never goes to another host at all. The
// body is decoded and checked on a worker. The completion runs once, on the main thread, after
// the call has returned. Main thread only.
class AgentProfileClient {
public:
    struct Downloaded {
        AgentProfileCatalog catalog;
        // The document exactly as received.
        QByteArray bytes;
    };
    using Completion = std::function<void(const std::expected<Downloaded, AgentProfileError> &)>;

    // `port` and `extraAuthorities` are for tests: the port the host is reached on (-1 for the
    // scheme's own) and certificate authorities trusted besides the system's.
    explicit AgentProfileClient(QString host = AgentProfileCatalog::host(), int port = -1,
                                QList<QSslCertificate> extraAuthorities = {});

    // Whether there is a catalogue to ask for at all.
    bool hasHost() const { return !m_host.isEmpty(); }
    void load(Completion completion) const;

private:
    QString m_host;
    int m_port;
    QList<QSslCertificate> m_extraAuthorities;
};
