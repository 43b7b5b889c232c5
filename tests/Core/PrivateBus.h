#pragma once

#include <QProcess>
#include <QString>

// A D-Bus daemon of the test's own, listening in `folder`, that lets every connection own any
// name and call anyone; ended with the object (and with the test program, should it die first).
class PrivateBus {
public:
    explicit PrivateBus(const QString &folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // The bus's address; empty when this machine has no bus daemon or it did not start.
    const QString &address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};
