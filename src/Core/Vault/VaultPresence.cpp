/*
 * Asks polkit over D-Bus whether the person at the computer may unlock, and turns its answer into
 * success or a `VaultKeychainError`. `check` sends the call and keeps a watcher for the answer; a
 * watcher that is not null is what marks a check as under way. The answer, a cancellation and a
 * missing bus all end in `finish`, which clears the state and then calls `m_done`. The
 * cancellation id sent with a check is the one `cancel` later names to withdraw it.
 */
#include "Core/Vault/VaultPresence.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMap>

#include <atomic>
#include <climits>

namespace {

using PresenceCode = VaultKeychainError::Code;

constexpr const char *authorityService = "org.freedesktop.PolicyKit1";
constexpr const char *authorityPath = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char *authorityInterface = "org.freedesktop.PolicyKit1.Authority";
// CheckAuthorizationFlags: the authority may ask the person to authenticate.
constexpr uint allowUserInteraction = 0x1;
// libdbus takes this time-out as none at all.
constexpr int noTimeLimit = INT_MAX;

QDBusMessage authorityCall(const char *method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(authorityService), QString::fromLatin1(authorityPath),
                                          QString::fromLatin1(authorityInterface), QString::fromLatin1(method));
}

// The subject (sa{sv}): this program, by its unique name on the bus.
QDBusArgument subjectOf(const QString &uniqueName)
{
    QDBusArgument subject;
    subject.beginStructure();
    subject << u"system-bus-name"_qs;
    subject.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
    subject.beginMapEntry();
    // The `QDBusVariant` makes the value a "v" on the bus; a bare string would turn the map into
    // a{ss} and no longer match the subject's signature.
    subject << u"name"_qs << QDBusVariant(uniqueName);
    subject.endMapEntry();
    subject.endMap();
    subject.endStructure();
    return subject;
}

QDBusArgument noDetails()
{
    QDBusArgument details;
    // The types are named because an empty map has no entry to show them, and D-Bus needs them for
    // the signature a{ss}.
    details.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    details.endMap();
    return details;
}

// The count sets one check apart from the next: in process 4321 the ids run
// "halvenor-vault-4321-1", then "halvenor-vault-4321-2". A cancellation therefore names one check
// and not an earlier one.
QString newCancellationId()
{
    static std::atomic<quint64> checks = 0;
    return u"halvenor-vault-%1-%2"_qs.arg(QCoreApplication::applicationPid()).arg(++checks);
}

std::expected<void, VaultKeychainError> refused(PresenceCode code)
{
    return std::unexpected(VaultKeychainError::of(code));
}

// Names are compared first, because `QDBusError` has types only for the common bus errors and not
// for polkit's own. An unknown action is told apart by the message text, since it arrives under
// the general name "Failed".
std::expected<void, VaultKeychainError> resultOfError(const QDBusError &error)
{
    const QString name = error.name();
    if (name == u"org.freedesktop.PolicyKit1.Error.Cancelled")
        return refused(PresenceCode::cancelled);
    if (name == u"org.freedesktop.PolicyKit1.Error.Failed" && error.message().contains(u"not registered"))
        return refused(PresenceCode::notRegistered);
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
        return refused(PresenceCode::noAuthority);
    default:
        return refused(PresenceCode::failed);
    }
}

// The answer (bba{ss}): authorised, a challenge, and details ("polkit.dismissed" when the person
// closed the dialog).
std::expected<void, VaultKeychainError> resultOfReply(const QDBusMessage &reply)
{
    if (reply.arguments().isEmpty() || !reply.arguments().at(0).canConvert<QDBusArgument>())
        return refused(PresenceCode::failed);
    const QDBusArgument answer = reply.arguments().at(0).value<QDBusArgument>();
    bool authorized = false;
    bool challenge = false;
    QMap<QString, QString> details;
    answer.beginStructure();
    // The fields have to be read in the order of the signature, so `challenge` is taken out even
    // though the result does not depend on it.
    answer >> authorized >> challenge >> details;
    answer.endStructure();
    if (authorized)
        return {};
    if (details.value(u"polkit.dismissed"_qs) == u"true")
        return refused(PresenceCode::cancelled);
    return refused(PresenceCode::failed);
}

} // namespace

VaultPresence::VaultPresence(QDBusConnection bus) : m_bus(std::move(bus)) {}

VaultPresence::~VaultPresence()
{
    if (isChecking()) {
        // Dropped before `cancel`, so that destroying this object does not call back into an owner
        // that may itself be going away.
        m_done = nullptr;
        cancel();
    }
}

void VaultPresence::check(Done done)
{
    // The earlier check's `done` is told `cancelled` here, before the new one is stored.
    if (isChecking())
        cancel();
    m_done = std::move(done);
    // On this path `done` runs before `check` returns, so callers cannot count on it coming later.
    if (!m_bus.isConnected()) {
        finish(refused(PresenceCode::noAuthority));
        return;
    }
    m_cancellationId = newCancellationId();
    QDBusMessage call = authorityCall("CheckAuthorization");
    call << QVariant::fromValue(subjectOf(m_bus.baseService())) << QString::fromLatin1(actionId)
         << QVariant::fromValue(noDetails()) << allowUserInteraction << m_cancellationId;
    m_watcher = std::make_unique<QDBusPendingCallWatcher>(m_bus.asyncCall(call, noTimeLimit));
    QObject::connect(m_watcher.get(), &QDBusPendingCallWatcher::finished, m_watcher.get(), [this](QDBusPendingCallWatcher *watcher) {
        const QDBusMessage reply = watcher->reply();
        finish(reply.type() == QDBusMessage::ErrorMessage ? resultOfError(QDBusError(reply)) : resultOfReply(reply));
    });
}

void VaultPresence::cancel()
{
    if (!isChecking())
        return;
    QDBusMessage call = authorityCall("CancelCheckAuthorization");
    call << m_cancellationId;
    // Sent without waiting for a reply, so a lock is not held up by the authority. `finish` then
    // cuts off the watcher, and the first check's own answer is ignored if it still comes.
    m_bus.call(call, QDBus::NoBlock);
    finish(refused(PresenceCode::cancelled));
}

void VaultPresence::finish(std::expected<void, VaultKeychainError> result)
{
    // A late answer to a check that was cancelled finds no watcher and no one to tell.
    if (QDBusPendingCallWatcher *watcher = m_watcher.release()) {
        QObject::disconnect(watcher, nullptr, nullptr, nullptr);
        // `finish` may be running inside this watcher's own `finished` signal, so the watcher must
        // not be deleted on the spot.
        watcher->deleteLater();
    }
    m_cancellationId.clear();
    // `m_done` is emptied before the call: inside `done`, `isChecking()` is already false, and the
    // callback cannot be called twice.
    if (Done done = std::exchange(m_done, nullptr))
        done(std::move(result));
}
