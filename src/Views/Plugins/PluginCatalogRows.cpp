/*
 * Turns catalogue entries into list rows and works out each row's answers from three inputs: the
 * entries given to setItems, the installed copies read from the manager, and the id of a running
 * install. Answers are computed in data() on each request, so a changed input only has to be
 * announced: setItems resets the model, while the other two report the existing rows as changed.
 */
#include "Views/Plugins/PluginCatalogRows.h"

#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginManifest.h"

#include <QLocale>

PluginCatalogRows::PluginCatalogRows(PluginManager &plugins, QObject *parent)
    : QAbstractListModel(parent), m_plugins(&plugins)
{
    // Read before the signal is connected, so the first rows already know what is installed. On
    // later changes the table is refreshed before the views are told, because they then ask data()
    // again.
    readInstalled();
    connect(&plugins, &PluginManager::changed, this, [this] {
        readInstalled();
        if (!m_items.isEmpty())
            emit dataChanged(index(0), index(rowCount() - 1));
    });
}

void PluginCatalogRows::setItems(QList<PluginCatalogItem> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

void PluginCatalogRows::setInstallingID(std::optional<QString> id)
{
    m_installingID = std::move(id);
    // With no rows, index(0) would be invalid and there would be no range to report.
    if (!m_items.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1));
}

int PluginCatalogRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant PluginCatalogRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const PluginCatalogItem &item = m_items.at(index.row());
    const PluginCatalogRelease &release = item.currentRelease();
    switch (role) {
    case title:
        return item.title;
    case version:
        return QString(u'v' + release.version);
    case verified:
        return item.publisher.verified;
    case description:
        return item.shortDescription;
    case buttonTitle:
        return buttonTitleOf(item);
    case buttonEnabled:
        return canInstall(item);
    case detail:
        return item.requirement().value_or(capabilityLabel(release));
    case hasRequirement:
        return item.requirement().has_value();
    case size:
        return QLocale().formattedDataSize(release.sizeBytes);
    case installing:
        // An empty optional equals no id, so this is false for every row while nothing is being
        // installed.
        return m_installingID == item.id;
    default:
        return {};
    }
}

QString PluginCatalogRows::capabilityLabel(const PluginCatalogRelease &release)
{
    const PluginCatalogCapabilities &capabilities = release.capabilities;
    QStringList words;
    if (capabilities.terminalRun || capabilities.commandsQuery)
        words.append(tr("Runs commands"));
    if (capabilities.gitWrite)
        words.append(tr("Git write"));
    if (!capabilities.networkHosts.isEmpty())
        words.append(tr("Network"));
    return words.isEmpty() ? tr("No commands, network or git write") : words.join(QStringLiteral(" · "));
}

void PluginCatalogRows::readInstalled()
{
    m_installed.clear();
    if (!m_plugins)
        return;
    // The first bundle with an id wins, whereas a bare insert() would let the last one win: an id
    // listed as 1.0 and then 2.0 stays 1.0.
    for (const PluginBundle &bundle : m_plugins->installed())
        if (!m_installed.contains(bundle.id()))
            m_installed.insert(bundle.id(), {bundle.manifest.version, bundle.isBuiltIn});
}

QString PluginCatalogRows::buttonTitleOf(const PluginCatalogItem &item) const
{
    const auto installed = m_installed.constFind(item.identifier);
    if (installed == m_installed.cend())
        return tr("Install");
    if (installed->isBuiltIn)
        return tr("Built in");
    // Versions are only tested for equality: 1.2 installed against a 1.2 release gives
    // "Reinstall", 1.1 against 1.2 gives "Update".
    return installed->version == item.currentRelease().version ? tr("Reinstall") : tr("Update");
}

bool PluginCatalogRows::canInstall(const PluginCatalogItem &item) const
{
    // A running install disables every row, not just its own. A release whose API version equals
    // the supported one still passes.
    if (m_installingID || item.currentRelease().apiVersion > PluginManifest::supportedAPIVersion)
        return false;
    const auto installed = m_installed.constFind(item.identifier);
    return installed == m_installed.cend() || !installed->isBuiltIn;
}
