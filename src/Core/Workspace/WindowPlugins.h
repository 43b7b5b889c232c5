#pragma once

#include "Core/Plugins/PluginCatalogSite.h"
#include "Core/Plugins/PluginContextTarget.h"
#include "Core/Plugins/PluginInstallError.h"
#include "Platform/NextTurn.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class EditorDocument;
class FilePanelPresenter;
class PluginManager;
class PluginSecretStoring;
class WindowAlertPresenter;
class Workspace;
struct PluginCatalogItem;
struct RecommendedPlugin;

// A window's side of its plug-ins: it builds the window's `PluginManager` on first use and
// lends it what the plug-ins may reach of the window (the active editor, the folders, opening
// files and plug-in buffers, the terminal, the dialogs), each handler holding the window
// weakly; it keeps the right dock consistent with the plug-ins' panels, and runs the Plugins
// menu's commands and the context-menu items with their alerts. Main thread only.
class WindowPlugins : public QObject {
    Q_OBJECT

public:
    // `alerts` and `filePanels` are the window's own and outlive this.
    WindowPlugins(Workspace &workspace, WindowAlertPresenter &alerts, FilePanelPresenter &filePanels);
    ~WindowPlugins() override;

    // The credentials of every window's plug-ins: the desktop's keyring, unless another store
    // was put in its place (tests keep theirs in memory).
    static std::shared_ptr<PluginSecretStoring> sharedSecrets();
    static void setSharedSecrets(std::shared_ptr<PluginSecretStoring> secrets);
    // Every window made from now on loads the built-in plug-ins alone (`halvenor --no-plugins`).
    static void setLeavesOutUserPlugins(bool leavesOut);

    // How the plug-in manager and catalogue sheets are shown: the views above this layer put
    // theirs here; until then the two requests do nothing.
    using ManagerSheetPresenter = std::function<void(Workspace &workspace, const std::optional<QString> &selectedPluginID)>;
    using CatalogSheetPresenter = std::function<void(Workspace &workspace)>;
    static void setSheetPresenters(ManagerSheetPresenter manager, CatalogSheetPresenter catalog);
    void showPluginManager(const std::optional<QString> &selectedPluginID);
    void showPluginCatalog();

    // Made with the window's handlers the first time it is asked for; its `changed` is the
    // window's.
    PluginManager &manager();
    // Writes what the plug-ins keep now, when any were made; for the window saving its session.
    void flushStores();

    // A document with a file of its own; none for untitled documents and plug-in buffers.
    static std::optional<PluginContextTarget> contextTarget(const EditorDocument &document);
    // Runs a Plugins-menu command; a failure is shown in the window's error alert, or in its
    // plug-in notice when the call held the window (see `report`).
    void run(const PluginRuntime::Command &command);
    // Runs a context-menu item on `target`; a target that cannot be described to the plug-in,
    // and a failure of its handler, are shown as `run` shows a command's.
    void run(const PluginRuntime::ContextMenuItem &item, const PluginContextTarget &target,
             PluginContextLocation location);
    // Clears a right-dock panel that is no longer offered, then shows the first offered one
    // when none is shown.
    void reconcileRightDock();

    // --- Installing (WindowPluginsInstalling.cpp) ------------------------------------------
    // Where every window's catalogue installs come from: the program's site, unless another
    // was put in its place (tests serve theirs on 127.0.0.1).
    static PluginCatalogSite catalogSite();
    static void setCatalogSite(std::optional<PluginCatalogSite> site);
    // Installs the plug-in folder, asking before an installed copy is replaced; "Cancel" ends
    // with the cancelled error.
    std::expected<PluginBundle, PluginInstallError> install(const QString &folder);
    // Asks for a plug-in folder or package, installs it and says how that went; a declined
    // replacement says nothing. A package is unpacked on a worker first, so a package's install
    // ends on a later turn.
    void installPluginPanel();
    // The entry's current release, refused before any request when it needs a newer plug-in
    // API, downloaded and verified, unpacked, compared with the entry, and installed.
    void install(const PluginCatalogItem &item, PluginInstallCompletion completion);
    // The recommendation's entry in a freshly loaded catalogue, installed.
    void install(const RecommendedPlugin &recommended, PluginInstallCompletion completion);

private:
    void lendWindow(PluginManager &manager);
    // Shows `heading` and `failure` of a call into the plug-in `pluginID`. A call that held the
    // window past its stall budget (the watchdog's stops among them) would have a modal alert
    // take every key the person typed meanwhile: such a failure goes in the plug-in notice,
    // which takes none.
    void report(const QString &pluginID, const QString &heading, const QString &failure);

    Workspace &m_workspace;
    WindowAlertPresenter &m_alerts;
    FilePanelPresenter &m_filePanels;
    PluginManager *m_manager = nullptr;
    // A plug-in's request for its settings, answered on a later turn (never inside its call)
    // and only while the window is there.
    NextTurn m_settingsTurn;
    QString m_settingsPluginID;
};
