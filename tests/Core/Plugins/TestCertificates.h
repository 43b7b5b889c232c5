#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

// Certificates made afresh by each test run, so that none in the repository can expire: a
// throwaway certificate authority and leaves it signs.
namespace TestCertificates {

struct Leaf {
    QSslCertificate certificate;
    QSslKey key;
};

struct Authority {
    QSslCertificate certificate;
    // Signs a server certificate for `names` ("DNS:localhost", "IP:127.0.0.1").
    Leaf issue(const QStringList &names) const;

    QByteArray keyPem;
};

Authority makeAuthority();

} // namespace TestCertificates
