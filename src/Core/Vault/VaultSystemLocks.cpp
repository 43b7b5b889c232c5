/*
 * Turns several desktop and logind signals into the one signal `lockRequested`. The constructor
 * subscribes at once to sleep and screen saver signals, and asks logind for this process's
 * session; only when that answer arrives can `watchSession` subscribe to the session's own
 * signals. No state is kept about what has already been reported, so one departure may emit
 * `lockRequested` several times.
 */
#include "Core/Vault/VaultSystemLocks.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>

namespace {

const QString login1 = u"org.freedesktop.login1"_qs;
const QString sessionInterface = u"org.freedesktop.login1.Session"_qs;

} // namespace

VaultSystemLocks::VaultSystemLocks(QDBusConnection systemBus, QDBusConnection sessionBus, QObject *parent)
    : QObject(parent), m_systemBus(systemBus), m_sessionBus(sessionBus)
{
    if (m_systemBus.isConnected()) {
        m_systemBus.connect(login1, u"/org/freedesktop/login1"_qs, u"org.freedesktop.login1.Manager"_qs,
                            u"PrepareForSleep"_qs, this, SLOT(prepareForSleep(bool)));
        // The session's object path is needed before its signals can be picked out. The call is
        // asynchronous, so the constructor does not wait for logind.
        QDBusMessage call = QDBusMessage::createMethodCall(login1, u"/org/freedesktop/login1"_qs,
                                                           u"org.freedesktop.login1.Manager"_qs, u"GetSessionByPID"_qs);
        call << quint32(QCoreApplication::applicationPid());
        auto *watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call), this);
        // The watcher is a child of this object and the connection has it as context, so an answer
        // after destruction calls nothing.
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *self) {
            self->deleteLater();
            watchSession(self->reply());
        });
    }
    if (m_sessionBus.isConnected()) {
        // Any path: desktops publish the screen saver under paths of their own.
        m_sessionBus.connect(QString(), QString(), u"org.freedesktop.ScreenSaver"_qs, u"ActiveChanged"_qs, this,
                             SLOT(screenSaverActive(bool)));
        m_sessionBus.connect(QString(), QString(), u"org.gnome.ScreenSaver"_qs, u"ActiveChanged"_qs, this,
                             SLOT(screenSaverActive(bool)));
    }
}

void VaultSystemLocks::watchSession(const QDBusMessage &reply)
{
    // After an error or an empty path there is no session to subscribe to; the sleep and screen
    // saver signals go on working.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    const QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (path.isEmpty())
        return;
    m_systemBus.connect(login1, path, sessionInterface, u"Lock"_qs, this, SLOT(sessionLocked()));
    m_systemBus.connect(login1, path, u"org.freedesktop.DBus.Properties"_qs, u"PropertiesChanged"_qs, this,
                        SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void VaultSystemLocks::prepareForSleep(bool sleeping)
{
    // logind sends this signal with true before sleep and with false after waking; only the first
    // asks for a lock.
    if (sleeping)
        emit lockRequested();
}

void VaultSystemLocks::screenSaverActive(bool active)
{
    if (active)
        emit lockRequested();
}

void VaultSystemLocks::sessionLocked()
{
    emit lockRequested();
}

void VaultSystemLocks::sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
{
    // The `contains` test matters: an absent key gives an invalid `QVariant`, whose `toBool()` is
    // false. Without the test, a change of "IdleHint" alone would ask for a lock.
    if (interface == sessionInterface && changed.contains(u"Active"_qs) && !changed.value(u"Active"_qs).toBool())
        emit lockRequested();
}
