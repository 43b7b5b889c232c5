#pragma once

#include "Platform/SecretServiceError.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>

#include <expected>
#include <optional>
#include <thread>
#include <utility>

// The desktop's keyring through libsecret: the Secret Service on the session bus, which GNOME
// Keyring, KeePassXC and others speak. Items carry a schema name and string attributes; every
// call is synchronous and may be asked to unlock a locked collection. A keyring found
// unreachable is not asked again for `retryAfterMs`: without one, every call would otherwise wait
// for the bus (up to a second while D-Bus tries to start a service that is not there). An
// instance is used only on the thread that made it (the main thread for `session()`): calls that
// may prompt to unlock the keyring then run on a worker that keeps an instance of its own.
class SecretServiceKeyring {
public:
    static constexpr int retryAfterMs = 60'000;

    // Attribute names and values, in the schema's order.
    using Attributes = QList<std::pair<QByteArray, QByteArray>>;

    struct Item {
        QByteArray secret;
        QHash<QByteArray, QByteArray> attributes;
    };

    // The one keyring of the session bus.
    static SecretServiceKeyring &session();

    SecretServiceKeyring() = default;
    ~SecretServiceKeyring();
    SecretServiceKeyring(const SecretServiceKeyring &) = delete;
    SecretServiceKeyring &operator=(const SecretServiceKeyring &) = delete;

    // The first item of `schema` whose attributes include `attributes`, its secret loaded (and
    // its collection unlocked when it can be); none when there is no such item; an error marked
    // `locked` when its secret stays locked.
    std::expected<std::optional<Item>, SecretServiceError> find(const QByteArray &schema, const Attributes &attributes);
    // Stores an item in the default collection, its secret marked with the MIME type
    // `contentType`. The keyring replaces an item whose attributes are all equal to these.
    std::expected<void, SecretServiceError> store(const QByteArray &schema, const Attributes &attributes,
                                                  const QString &label, const QByteArray &secret,
                                                  const char *contentType = "text/plain");
    // Deletes every item of `schema` whose attributes include `attributes`; none is success.
    std::expected<void, SecretServiceError> clear(const QByteArray &schema, const Attributes &attributes);

    // The text of an unreachable keyring.
    static QString noKeyringMessage();

private:
    // The service, connecting when there is none; an error while the keyring is deemed gone.
    std::expected<void *, SecretServiceError> service();
    // Turns a failed call's error into ours, forgetting the service when it is unreachable.
    SecretServiceError failed(void *error);

    void *m_service = nullptr;
    std::optional<QDeadlineTimer> m_quietUntil;
    // GLib's objects of one instance are not to be shared between threads.
    std::thread::id m_thread = std::this_thread::get_id();
};
