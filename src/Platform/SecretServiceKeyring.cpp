/*
 * Looks up, stores and deletes keyring items through libsecret, with blocking calls on one cached
 * connection. Each of the three operations gets the connection from `service()`, describes the
 * attributes both as a schema and as a string table, makes its call and hands a GLib error to
 * `failed()`. That function either reports a refusal and keeps the connection, or drops the
 * connection and starts a quiet period in which `service()` answers with an error at once. The
 * pointer from `service()` is borrowed, so it must not be used once `failed()` has run.
 */
#include "Platform/SecretServiceKeyring.h"

#include <QtGlobal>

// GLib's D-Bus headers name a field `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <memory>

namespace {

// A schema of string attributes under `name`, matched by its attributes alone, so that items
// stay findable by tools that search by attributes without naming the schema.
class KeyringSchema {
public:
    // The schema holds bare pointers into `m_name` and `m_names`, so this object must outlive the
    // call that is given `get()`.
    KeyringSchema(const QByteArray &name, const SecretServiceKeyring::Attributes &attributes) : m_name(name)
    {
        m_schema.name = m_name.constData();
        m_schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        // libsecret reads the attributes up to the first null name, so the count is capped one
        // below the array's size and the last entry stays zero.
        const qsizetype count = std::min<qsizetype>(attributes.size(), std::size(m_schema.attributes) - 1);
        for (qsizetype index = 0; index < count; ++index) {
            // The list keeps its own reference to each name's bytes. Growing it moves the
            // `QByteArray` objects but not those bytes, so pointers taken in earlier rounds stay
            // valid.
            m_names << attributes[index].first;
            m_schema.attributes[index] = {m_names.last().constData(), SECRET_SCHEMA_ATTRIBUTE_STRING};
        }
    }
    KeyringSchema(const KeyringSchema &) = delete;
    KeyringSchema &operator=(const KeyringSchema &) = delete;

    const SecretSchema *get() const { return &m_schema; }

private:
    QByteArray m_name;
    QList<QByteArray> m_names;
    SecretSchema m_schema {};
};

// The attributes as the string table libsecret takes; it borrows `attributes`' bytes.
std::unique_ptr<GHashTable, void (*)(GHashTable *)> keyringTable(const SecretServiceKeyring::Attributes &attributes)
{
    // The table has no free functions for keys or values, so dropping it leaves the borrowed bytes
    // alone. A name given twice keeps its last value.
    std::unique_ptr<GHashTable, void (*)(GHashTable *)> table(g_hash_table_new(g_str_hash, g_str_equal), g_hash_table_unref);
    for (const auto &[name, value] : attributes)
        g_hash_table_insert(table.get(), const_cast<char *>(name.constData()), const_cast<char *>(value.constData()));
    return table;
}

// Whether `error` says that nobody answers on the bus, rather than that the keyring refused.
bool keyringUnreachable(const GError *error)
{
    // A lost connection can show up in either of two error domains, each with codes of its own. A
    // refusal such as access denied is in neither list, so it does not cost the connection.
    if (error->domain == G_IO_ERROR)
        return error->code == G_IO_ERROR_CLOSED || error->code == G_IO_ERROR_NOT_FOUND || error->code == G_IO_ERROR_TIMED_OUT;
    if (error->domain != G_DBUS_ERROR)
        return false;
    switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
    case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
        return true;
    default:
        return false;
    }
}

// A D-Bus error's text without the remote error's name that GDBus puts before it.
QString keyringErrorText(GError *error)
{
    // This edits the message in place, which is why `error` is not const:
    // "GDBus.Error:org.freedesktop.DBus.Error.AccessDenied: Not allowed." becomes "Not allowed."
    // here and "Not allowed" after the loop below.
    if (g_dbus_error_is_remote_error(error))
        g_dbus_error_strip_remote_error(error);
    QString text = QString::fromUtf8(error->message).trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("the keyring gave no reason") : text;
}

// Whether a Secret Service runs on `bus` or the bus can start one. Opening the service where
// neither holds waits for the bus's full call time-out (25 seconds) on some buses.
bool keyringOnBus(GDBusConnection *bus)
{
    // Each question waits at most 2000 ms and gives null on failure, so the two together hold the
    // caller for about 4 seconds at worst.
    const auto askBus = [bus](const char *method, GVariant *arguments, const char *replyType) {
        return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           method, arguments, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 2000,
                                           nullptr, nullptr);
    };
    constexpr const char *keyringName = "org.freedesktop.secrets";
    // A failed first question is treated like "no owner": the second one still decides.
    if (GVariant *owned = askBus("NameHasOwner", g_variant_new("(s)", keyringName), "(b)")) {
        gboolean hasOwner = FALSE;
        g_variant_get(owned, "(b)", &hasOwner);
        g_variant_unref(owned);
        if (hasOwner)
            return true;
    }
    GVariant *startable = askBus("ListActivatableNames", nullptr, "(as)");
    if (!startable)
        return false;
    bool found = false;
    GVariantIter *names = nullptr;
    const gchar *name = nullptr;
    // The "&s" format used in the loop lends a string from inside `startable`, so that variant is
    // released only after the last comparison.
    g_variant_get(startable, "(as)", &names);
    while (!found && g_variant_iter_next(names, "&s", &name))
        found = g_strcmp0(name, keyringName) == 0;
    g_variant_iter_free(names);
    g_variant_unref(startable);
    return found;
}

} // namespace

SecretServiceKeyring &SecretServiceKeyring::session()
{
    // Never destroyed: its GLib objects would outlive GLib's own state at exit.
    static auto *keyring = new SecretServiceKeyring;
    return *keyring;
}

SecretServiceKeyring::~SecretServiceKeyring()
{
    if (m_service)
        g_object_unref(m_service);
}

QString SecretServiceKeyring::noKeyringMessage()
{
    return QStringLiteral("no keyring is running; start GNOME Keyring or another Secret Service and try again");
}

std::expected<void *, SecretServiceError> SecretServiceKeyring::service()
{
    Q_ASSERT_X(std::this_thread::get_id() == m_thread, "SecretServiceKeyring", "used off the thread that made it");
    if (m_service)
        return m_service;
    // Within the quiet period the bus is not touched. No timer reconnects afterwards; the first
    // call made after the 60,000 ms does.
    if (m_quietUntil && !m_quietUntil->hasExpired())
        return std::unexpected(SecretServiceError {noKeyringMessage(), true});
    GError *error = nullptr;
    // The bus would otherwise end the whole program when it goes away.
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        if (keyringOnBus(bus))
            m_service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, &error);
        // Gives up only the reference taken here; an opened service holds its own to the
        // connection.
        g_object_unref(bus);
    }
    if (m_service)
        return m_service;
    // `error` stays null when the bus answered but offers no keyring. A missing bus, a missing
    // keyring and a failed opening all end in the same message.
    if (error)
        g_error_free(error);
    m_quietUntil = QDeadlineTimer(retryAfterMs);
    return std::unexpected(SecretServiceError {noKeyringMessage(), true});
}

SecretServiceError SecretServiceKeyring::failed(void *opaque)
{
    // Takes over `error` and frees it at the end. Callers come here only after `service()` gave
    // them a connection, so `m_service` is not null at the unref below.
    auto *error = static_cast<GError *>(opaque);
    SecretServiceError result;
    if (keyringUnreachable(error)) {
        g_object_unref(m_service);
        m_service = nullptr;
        m_quietUntil = QDeadlineTimer(retryAfterMs);
        result = {noKeyringMessage(), true};
    } else {
        result = {keyringErrorText(error), false};
    }
    g_error_free(error);
    return result;
}

std::expected<std::optional<SecretServiceKeyring::Item>, SecretServiceError>
SecretServiceKeyring::find(const QByteArray &schema, const Attributes &attributes)
{
    const std::expected<void *, SecretServiceError> opened = service();
    if (!opened)
        return std::unexpected(opened.error());
    const KeyringSchema keyringSchema(schema, attributes);
    const auto table = keyringTable(attributes);
    GError *error = nullptr;
    // Without `SECRET_SEARCH_ALL` the search gives one item at most. Unlocking may bring up a
    // prompt, so this call can block for as long as the user takes to answer.
    GList *items = secret_service_search_sync(static_cast<SecretService *>(*opened), keyringSchema.get(), table.get(),
                                              SecretSearchFlags(SECRET_SEARCH_LOAD_SECRETS | SECRET_SEARCH_UNLOCK),
                                              nullptr, &error);
    if (error)
        return std::unexpected(failed(error));
    // The list holds the reference that keeps `first` alive, and frees it on each of the returns
    // below.
    const std::unique_ptr<GList, void (*)(GList *)> owned(items, [](GList *list) { g_list_free_full(list, g_object_unref); });
    if (!items)
        return std::optional<Item>();
    auto *first = static_cast<SecretItem *>(items->data);
    // Null while its collection stays locked.
    SecretValue *value = secret_item_get_secret(first);
    if (!value)
        return std::unexpected(SecretServiceError {QStringLiteral("the keyring stayed locked"), false, true});
    Item item;
    gsize length = 0;
    // `bytes` belongs to `value`, so it is copied before the unref. Passing the length keeps zero
    // bytes inside a secret.
    const gchar *bytes = secret_value_get(value, &length);
    item.secret = QByteArray(bytes, qsizetype(length));
    secret_value_unref(value);
    GHashTable *itemAttributes = secret_item_get_attributes(first);
    GHashTableIter iterator;
    gpointer name = nullptr;
    gpointer text = nullptr;
    g_hash_table_iter_init(&iterator, itemAttributes);
    // Copies the item's whole attribute set, which can hold more than was searched for, such as
    // the schema name libsecret adds when it stores an item.
    while (g_hash_table_iter_next(&iterator, &name, &text))
        item.attributes.insert(QByteArray(static_cast<const char *>(name)), QByteArray(static_cast<const char *>(text)));
    g_hash_table_unref(itemAttributes);
    return std::optional<Item>(std::move(item));
}

std::expected<void, SecretServiceError> SecretServiceKeyring::store(const QByteArray &schema, const Attributes &attributes,
                                                                    const QString &label, const QByteArray &secret,
                                                                    const char *contentType)
{
    const std::expected<void *, SecretServiceError> opened = service();
    if (!opened)
        return std::unexpected(opened.error());
    const KeyringSchema keyringSchema(schema, attributes);
    const auto table = keyringTable(attributes);
    SecretValue *value = secret_value_new(secret.constData(), secret.size(), contentType);
    GError *error = nullptr;
    // The temporary from `toUtf8()` lives until this statement ends, which is long enough because
    // the call is synchronous.
    secret_service_store_sync(static_cast<SecretService *>(*opened), keyringSchema.get(), table.get(),
                              SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(), value, nullptr, &error);
    // Released before the error is looked at, so that success and failure both drop it.
    secret_value_unref(value);
    if (error)
        return std::unexpected(failed(error));
    return {};
}

std::expected<void, SecretServiceError> SecretServiceKeyring::clear(const QByteArray &schema, const Attributes &attributes)
{
    const std::expected<void *, SecretServiceError> opened = service();
    if (!opened)
        return std::unexpected(opened.error());
    // The schema's name takes no part in matching, so the attributes alone decide which items are
    // deleted.
    const KeyringSchema keyringSchema(schema, attributes);
    const auto table = keyringTable(attributes);
    GError *error = nullptr;
    // False without an error when nothing matched, which counts as done.
    secret_service_clear_sync(static_cast<SecretService *>(*opened), keyringSchema.get(), table.get(), nullptr, &error);
    if (error)
        return std::unexpected(failed(error));
    return {};
}
