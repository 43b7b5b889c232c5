#pragma once

#include "Core/Plugins/PluginCatalogItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>

#include <optional>

class PluginManager;

// The catalogue sheet's rows: one per entry, in catalogue order, each told against the copy of
// that plug-in the window has installed now (read again whenever the manager changes) and
// against the install that may be running.
class PluginCatalogRows : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        title = Qt::DisplayRole,
        version = Qt::UserRole + 1,
        verified,
        description,
        buttonTitle,
        buttonEnabled,
        // The orange requirement, or what the release may do.
        detail,
        hasRequirement,
        size,
        installing,
    };

    explicit PluginCatalogRows(PluginManager &plugins, QObject *parent = nullptr);

    void setItems(QList<PluginCatalogItem> items);
    const QList<PluginCatalogItem> &items() const { return m_items; }
    void setInstallingID(std::optional<QString> id);
    const std::optional<QString> &installingID() const { return m_installingID; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // "Runs commands", "Git write" and "Network" joined by " · ", or "No commands, network or
    // git write".
    static QString capabilityLabel(const PluginCatalogRelease &release);

private:
    struct Installed {
        QString version;
        bool isBuiltIn = false;
    };
    void readInstalled();
    QString buttonTitleOf(const PluginCatalogItem &item) const;
    bool canInstall(const PluginCatalogItem &item) const;

    QPointer<PluginManager> m_plugins;
    QList<PluginCatalogItem> m_items;
    // The first installed copy of each manifest id.
    QHash<QString, Installed> m_installed;
    std::optional<QString> m_installingID;
};
