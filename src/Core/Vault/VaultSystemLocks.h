#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusMessage;

// Tells when the vault must lock because the person left the computer: it is about to sleep
// (logind's PrepareForSleep), the screen locked (logind's Lock of this session, or either
// screen saver's ActiveChanged, as desktops differ) or another user's session took over (this
// session's Active turning false). A bus or service that is not there is left out without a word.
class VaultSystemLocks : public QObject {
    Q_OBJECT
public:
    VaultSystemLocks(QDBusConnection systemBus, QDBusConnection sessionBus, QObject *parent = nullptr);

signals:
    void lockRequested();

private slots:
    void prepareForSleep(bool sleeping);
    void screenSaverActive(bool active);
    void sessionLocked();
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void watchSession(const QDBusMessage &reply);

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
};
