/*
 * Answers a script's small requests by converting its arguments to Qt values, checking them and
 * passing them to the store and handlers lent at construction. A refusal travels as the error of a
 * PluginCallResult or, from storeSet, as an ordinary return value. Choosing a folder and importing
 * a page first ask the state provider whether a user action is being handled, and the import
 * finishes on a later turn through its settler.
 */
#include "Core/Plugins/PluginHostServices.h"

#include "Core/Plugins/CodePointOrder.h"
#include "Core/Plugins/PluginScriptArguments.h"
#include "Core/Plugins/PluginStore.h"
#include "Core/Plugins/PluginWebImport.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

namespace {

// A valid QVariant that holds nullptr, which stays distinct from the invalid QVariant() used for
// undefined.
QVariant scriptNull()
{
    return QVariant::fromValue(nullptr);
}

// A property of an options object, undefined (invalid) when it is absent.
QVariant optionOf(const QVariant &options, const QString &key)
{
    // Options that are no map convert to an empty one, so a key looked up in them counts as
    // absent.
    return options.toMap().value(key);
}

} // namespace

PluginHostServices::PluginHostServices(StateProvider state, const PluginHostHandlers &lent)
    : m_state(std::move(state)), m_lent(lent)
{
}

PluginCallResult PluginHostServices::storeGet(const QVariant &key) const
{
    const PluginStore *store = m_lent.store.get();
    if (!store)
        return QVariant();
    // An empty answer would tell the script its data is gone, when it was never reachable.
    if (store->refusal())
        return std::unexpected(*store->refusal());
    // The iterator is compared with cend() so that a stored empty string is still returned as a
    // string, and only a missing key gives undefined.
    const auto value = store->values().constFind(PluginScriptArguments::string(key));
    return value == store->values().cend() ? QVariant() : QVariant(*value);
}

QVariant PluginHostServices::storeSet(const QVariant &key, const QVariant &value)
{
    if (!m_lent.store)
        return QStringLiteral("This build cannot store plugin data.");
    // The store's set() takes the value first and the key second, the reverse of this method's own
    // order.
    const std::optional<QString> refusal =
        m_lent.store->set(PluginScriptArguments::string(value), PluginScriptArguments::string(key));
    return refusal ? QVariant(*refusal) : QVariant();
}

void PluginHostServices::storeRemove(const QVariant &key)
{
    if (m_lent.store)
        m_lent.store->remove(PluginScriptArguments::string(key));
}

PluginCallResult PluginHostServices::storeKeys() const
{
    if (m_lent.store && m_lent.store->refusal())
        return std::unexpected(*m_lent.store->refusal());
    QStringList keys = m_lent.store ? m_lent.store->values().keys() : QStringList();
    std::sort(keys.begin(), keys.end(), CodePointOrder::less);
    return keys;
}

PluginCallResult PluginHostServices::copyToClipboard(const QVariant &text)
{
    if (!m_lent.clipboard)
        return std::unexpected(QStringLiteral("This build cannot use the pasteboard."));
    m_lent.clipboard(PluginScriptArguments::string(text));
    return true;
}

PluginCallResult PluginHostServices::exportFile(const QVariant &options)
{
    if (!m_lent.exportFile)
        return std::unexpected(QStringLiteral("This build cannot export files."));
    if (!PluginScriptArguments::isObject(options))
        return std::unexpected(QStringLiteral("exportFile() needs an object like {name, text}."));
    const QString text = PluginScriptArguments::string(optionOf(options, QStringLiteral("text")));
    QString name = PluginScriptArguments::string(optionOf(options, QStringLiteral("name")));
    // A missing name can arrive as the text "undefined", so that text gets the default name just
    // as an empty one does.
    if (name.isEmpty() || name == u"undefined")
        name = QStringLiteral("Untitled.txt");
    if (name.contains(u'/') || name == u"." || name == u"..")
        return std::unexpected(QStringLiteral("exportFile() takes a file name, not a path."));
    return m_lent.exportFile(name, text);
}

PluginCallResult PluginHostServices::chooseFolder(const QVariant &options)
{
    // The user-action check comes before the handler check, so a call made outside an action is
    // refused for that reason even where no panel exists.
    const std::optional<PluginActionState> state = m_state ? m_state() : std::nullopt;
    if (!state || !state->isHandlingUserAction)
        return std::unexpected(QStringLiteral("chooseFolder() must be called directly from a user action."));
    if (!m_lent.chooseFolder)
        return std::unexpected(QStringLiteral("This build cannot choose folders."));
    const QVariant message = optionOf(options, QStringLiteral("message"));
    // A message that is not a string is dropped rather than converted: the handler then gets an
    // empty text, as it does when no options are given.
    const bool isString = PluginScriptArguments::isObject(options) && message.typeId() == QMetaType::QString;
    return m_lent.chooseFolder(isString ? message.toString() : QString()).value_or(QString());
}

std::optional<std::expected<void, QString>> PluginHostServices::importWebPage(ImportSettler settle)
{
    const std::optional<PluginActionState> state = m_state ? m_state() : std::nullopt;
    if (!state)
        return std::nullopt;
    if (!state->isHandlingUserAction)
        return std::unexpected(QStringLiteral("importWebPage() must be called directly from a user action."));
    // The queued call runs in the application object's context and captures only the name and the
    // settler, not this object, so it does not depend on these services still existing when its
    // turn comes.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pluginName = state->pluginName, settle = std::move(settle)] {
            PluginWebImport::present(pluginName, [settle](const std::optional<QVariantMap> &page) {
                settle(page ? QVariant(*page) : scriptNull());
            });
        },
        Qt::QueuedConnection);
    return std::expected<void, QString>();
}
