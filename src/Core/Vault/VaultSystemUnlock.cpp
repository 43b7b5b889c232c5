/*
 * Joins the two parts of unlocking with this computer: `m_presence` asks polkit about the person,
 * and `m_keychain` keeps the key. The two are not linked here: `read` does not ask for presence,
 * so the caller runs `confirmPresence` and waits for its success first. `checkRegistered` is a
 * separate question, whether polkit knows the unlock action at all, and shows no dialog.
 */
#include "Core/Vault/VaultSystemUnlock.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

// The action ids among polkit's answer to EnumerateActions, a(ssssssuuua{ss}).
bool listsAction(const QDBusMessage &reply, const QString &wanted)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QDBusArgument actions = reply.arguments().constFirst().value<QDBusArgument>();
    actions.beginArray();
    bool found = false;
    while (!actions.atEnd()) {
        QString id, description, message, vendor, vendorUrl, icon;
        uint anyone = 0, inactive = 0, active = 0;
        QMap<QString, QString> annotations;
        actions.beginStructure();
        // All ten fields are read in the order of the signature, though only `id` is used, so that
        // the reader stands at the end of the structure.
        actions >> id >> description >> message >> vendor >> vendorUrl >> icon >> anyone >> inactive >> active
            >> annotations;
        actions.endStructure();
        // The loop goes on after a match, so the array is read to its end before `endArray`.
        found = found || id == wanted;
    }
    actions.endArray();
    return found;
}

} // namespace

VaultSystemUnlock::VaultSystemUnlock(QDBusConnection systemBus) : m_systemBus(systemBus), m_presence(systemBus) {}

// `done` is told `cancelled` if `cancelPresence` or another `confirmPresence` comes before the
// answer.
void VaultSystemUnlock::confirmPresence(Done done)
{
    m_presence.check(std::move(done));
}

void VaultSystemUnlock::cancelPresence()
{
    m_presence.cancel();
}

void VaultSystemUnlock::checkRegistered(Done done)
{
    // Without a bus, `done` is called before this method returns; otherwise it is called from the
    // event loop.
    if (!m_systemBus.isConnected()) {
        done(std::unexpected(VaultKeychainError::of(VaultKeychainError::Code::noAuthority)));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.PolicyKit1"_qs,
                                                       u"/org/freedesktop/PolicyKit1/Authority"_qs,
                                                       u"org.freedesktop.PolicyKit1.Authority"_qs, u"EnumerateActions"_qs);
    call << QString();
    // The watcher has no parent and deletes itself once answered. Its handler holds `done` and not
    // this object, so the answer is delivered even if this object is gone by then; whatever `done`
    // refers to must last that long.
    auto *watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [done = std::move(done)](QDBusPendingCallWatcher *self) {
        self->deleteLater();
        const QDBusMessage reply = self->reply();
        // Every error reply counts as `noAuthority`, a time-out included: this call keeps the
        // bus's usual time limit, as no person is being waited for.
        if (reply.type() == QDBusMessage::ErrorMessage)
            done(std::unexpected(VaultKeychainError::of(VaultKeychainError::Code::noAuthority)));
        else if (!listsAction(reply, QString::fromLatin1(VaultPresence::actionId)))
            done(std::unexpected(VaultKeychainError::of(VaultKeychainError::Code::notRegistered)));
        else
            done({});
    });
}

// Blocks until the keyring answers, which may take a password prompt, so it belongs off the main
// thread, while the presence check belongs on it.
std::expected<SecretBytes, VaultKeychainError> VaultSystemUnlock::read(const QUuid &localId)
{
    return m_keychain.read(localId);
}

// An id already in use is refused, so replacing a key takes a `remove` first.
std::expected<void, VaultKeychainError> VaultSystemUnlock::store(const SecretBytes &key, const QUuid &localId)
{
    return m_keychain.store(key, localId);
}

std::expected<void, VaultKeychainError> VaultSystemUnlock::remove(const QUuid &localId)
{
    return m_keychain.remove(localId);
}
