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

QVariant scriptNull()
{
    return QVariant::fromValue(nullptr);
}

// A property of an options object, undefined (invalid) when it is absent.
QVariant optionOf(const QVariant &options, const QString &key)
{
    return options.toMap().value(key);
}

} // namespace

PluginHostServices::PluginHostServices(StateProvider state) : m_state(std::move(state)) {}

QVariant PluginHostServices::storeGet(const QVariant &key) const
{
    if (!m_store)
        return scriptNull();
    const auto value = m_store->values().constFind(PluginScriptArguments::string(key));
    return value == m_store->values().cend() ? scriptNull() : QVariant(*value);
}

QVariant PluginHostServices::storeSet(const QVariant &key, const QVariant &value)
{
    if (!m_store)
        return QStringLiteral("This build cannot store plugin data.");
    const std::optional<QString> refusal =
        m_store->set(PluginScriptArguments::string(value), PluginScriptArguments::string(key));
    return refusal ? QVariant(*refusal) : scriptNull();
}

void PluginHostServices::storeRemove(const QVariant &key)
{
    if (m_store)
        m_store->remove(PluginScriptArguments::string(key));
}

QVariant PluginHostServices::storeKeys() const
{
    QStringList keys = m_store ? m_store->values().keys() : QStringList();
    std::sort(keys.begin(), keys.end(), CodePointOrder::less);
    return keys;
}

PluginCallResult PluginHostServices::copyToClipboard(const QVariant &text)
{
    if (!m_clipboard)
        return std::unexpected(QStringLiteral("This build cannot use the pasteboard."));
    m_clipboard(PluginScriptArguments::string(text));
    return true;
}

PluginCallResult PluginHostServices::exportFile(const QVariant &options)
{
    if (!m_export)
        return std::unexpected(QStringLiteral("This build cannot export files."));
    if (!PluginScriptArguments::isObject(options))
        return std::unexpected(QStringLiteral("exportFile() needs an object like {name, text}."));
    const QString text = PluginScriptArguments::string(optionOf(options, QStringLiteral("text")));
    QString name = PluginScriptArguments::string(optionOf(options, QStringLiteral("name")));
    if (name.isEmpty() || name == u"undefined")
        name = QStringLiteral("Untitled.txt");
    if (name.contains(u'/') || name == u"." || name == u"..")
        return std::unexpected(QStringLiteral("exportFile() takes a file name, not a path."));
    return m_export(name, text);
}

PluginCallResult PluginHostServices::chooseFolder(const QVariant &options)
{
    const std::optional<PluginActionState> state = m_state ? m_state() : std::nullopt;
    if (!state || !state->isHandlingUserAction)
        return std::unexpected(QStringLiteral("chooseFolder() must be called directly from a user action."));
    if (!m_chooseFolder)
        return std::unexpected(QStringLiteral("This build cannot choose folders."));
    const QVariant message = optionOf(options, QStringLiteral("message"));
    const bool isString = PluginScriptArguments::isObject(options) && message.typeId() == QMetaType::QString;
    return m_chooseFolder(isString ? message.toString() : QString()).value_or(QString());
}

PluginHostServices::ImportStart PluginHostServices::importWebPage(ImportSettler settle, QString *rejection)
{
    const std::optional<PluginActionState> state = m_state ? m_state() : std::nullopt;
    if (!state)
        return ImportStart::nothing;
    if (!state->isHandlingUserAction) {
        if (rejection)
            *rejection = QStringLiteral("importWebPage() must be called directly from a user action.");
        return ImportStart::rejected;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pluginName = state->pluginName, settle = std::move(settle)] {
            PluginWebImport::present(pluginName, [settle](const std::optional<QVariantMap> &page) {
                settle(page ? QVariant(*page) : scriptNull());
            });
        },
        Qt::QueuedConnection);
    return ImportStart::pending;
}
