#pragma once

#include "Core/Plugins/PanelSide.h"
#include "Core/Plugins/PluginBundle.h"
#include "Core/Plugins/PluginContextTarget.h"
#include "Core/Plugins/PluginHostHandlers.h"
#include "Core/Plugins/PluginInstallError.h"
#include "Core/Plugins/PluginLoadNotice.h"
#include "Core/Plugins/PluginPanel.h"
#include "Core/Plugins/PluginPreviewProvider.h"
#include "Core/Plugins/PluginRuntime.h"
#include "Platform/FileOperationError.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AlertPresenter;
class FilePanelPresenter;
class PluginEditorTarget;
class PluginPreferences;
class PluginPreviewSource;
class PluginSecretStoring;
class PluginStartStops;
class UserDefaults;

// The plug-ins of one window: it lists the user's plug-in folder and the built-in one, runs
// every plug-in that is switched on in a runtime of its own, remembers what failed to load and
// what is switched off, and routes each action that concerns a plug-in (a menu command, a
// context-menu item, a panel event, a preview, a merge) to the runtime that owns it. Made with
// its window and cheap until `reload()` loads something. Main thread only.
class PluginManager : public QObject {
    Q_OBJECT

public:
    // What failed to load at the last reload: a folder that did not read as a plug-in (by its
    // path and its name without extension) or a plug-in whose script failed (by manifest id and
    // name).
    struct Failure {
        QString id;
        QString name;
        QString message;
        friend bool operator==(const Failure &, const Failure &) = default;
    };

    // Asks the user to confirm a plug-in's action; true when confirmed.
    using Confirmer = std::function<bool(const QString &title, const QString &message, const PluginBundle &bundle)>;
    // Lets the user choose a folder for a plug-in; its path, or none when cancelled.
    using FolderChooser = std::function<std::optional<QString>(const QString &message, const PluginBundle &bundle)>;
    // Saves a plug-in's text where the user chooses; false when cancelled or failed.
    using Exporter = std::function<bool(const QString &fileName, const QString &text, const PluginBundle &bundle)>;
    using TargetResolver = std::function<PluginEditorTarget *()>;
    using FolderRootProvider = std::function<std::optional<QString>()>;
    using WorkspaceFoldersProvider = std::function<QList<std::pair<QString, QString>>()>;
    using OpenFileHandler = std::function<void(const QString &path)>;
    using OpenVirtualHandler = decltype(PluginHostHandlers::openVirtual);
    using RunInTerminalHandler = decltype(PluginHostHandlers::runInTerminal);
    using OpenPluginSettingsHandler = std::function<void(const QString &pluginID)>;

    // Everything a manager is made with. Unset dialogs answer "cancelled".
    struct Setup {
        // The user's plug-in folder and the built-in one (none: no built-ins).
        QString directory;
        std::optional<QString> builtInDirectory;
        // Where the preferences and consents live; must outlive the manager.
        UserDefaults *defaults = nullptr;
        std::shared_ptr<PluginSecretStoring> secrets;
        Confirmer confirmer;
        FolderChooser folderChooser;
        Exporter exporter;
        TargetResolver resolveTarget;
        // Where the plug-ins' stores are kept; none for the standard folder.
        std::optional<QString> storeDirectory;
        // The plug-ins whose start the watchdog stopped, shared by every window; none keeps
        // no such list.
        std::shared_ptr<PluginStartStops> startStops;
        // Loads the built-in plug-ins alone, as though the user's folder were empty.
        bool leavesOutUserPlugins = false;
        // For tests: how long one call into a script may run; none for the watchdog's own.
        std::optional<qint64> scriptTimeBudget;
        // For tests: how installs move folders in one step; none for `FileOperations::rename`.
        std::function<std::expected<void, FileOperationError>(const QString &from, const QString &to)> rename;
    };

    // Loads nothing: the window sets its handlers, then calls `start()`.
    explicit PluginManager(Setup setup, QObject *parent = nullptr);
    // A manager with no folders, no preferences of its own and nothing to load (tests of the
    // window's views that bring their own preview sources).
    explicit PluginManager(QObject *parent = nullptr);
    ~PluginManager() override;

    // --- What the window lends the plug-ins ---------------------------------------------------
    void setFolderRootProvider(FolderRootProvider provider) { m_folderRootProvider = std::move(provider); }
    void setWorkspaceFoldersProvider(WorkspaceFoldersProvider provider) { m_workspaceFoldersProvider = std::move(provider); }
    void setOpenFileHandler(OpenFileHandler handler) { m_openFileHandler = std::move(handler); }
    void setOpenVirtualHandler(OpenVirtualHandler handler) { m_openVirtualHandler = std::move(handler); }
    void setRunInTerminalHandler(RunInTerminalHandler handler) { m_runInTerminalHandler = std::move(handler); }
    void setOpenPluginSettingsHandler(OpenPluginSettingsHandler handler) { m_openPluginSettingsHandler = std::move(handler); }
    // Called after every reload (the window reconciles its right dock).
    void setPanelsDidChange(std::function<void()> handler) { m_panelsDidChange = std::move(handler); }

    // --- The window's default dialogs -------------------------------------------------------
    // A warning with "Discard" and "Cancel" (Return cancels); true only for "Discard".
    static bool ask(AlertPresenter &alerts, const QString &title, const QString &message, const PluginBundle &bundle);
    static std::optional<QString> chooseFolder(FilePanelPresenter &panels, const QString &message,
                                               const PluginBundle &bundle);
    static bool exportText(FilePanelPresenter &panels, AlertPresenter &alerts, const QString &fileName,
                           const QString &text, const PluginBundle &bundle);

    // --- Loading ------------------------------------------------------------------------------
    // The window's first load: like `reload()`, but a plug-in whose start the watchdog stopped
    // in an earlier window is left out (and listed as failed) rather than started again.
    void start();
    // The person's reload: rebuilds the runtimes, failures and switched-off list from disk, each
    // plug-in started afresh, then says what did not load and announces `changed`.
    void reload();
    const QString &directory() const { return m_setup.directory; }
    const std::optional<QString> &builtInDirectory() const { return m_setup.builtInDirectory; }
    // The loaded plug-ins in load order; valid until the next reload.
    QList<PluginRuntime *> runtimes() const;
    const QList<Failure> &failures() const { return m_failures; }
    // The window's notice of the failures of the last load.
    PluginLoadNotice &loadNotice() { return m_loadNotice; }
    const QList<PluginBundle> &disabled() const { return m_disabled; }
    const QSet<QString> &builtInIDs() const { return m_builtInIDs; }
    PluginRuntime *runtime(const QString &pluginID) const;
    bool isEmpty() const;
    // Every loaded and switched-off plug-in, by manifest name (stable).
    QList<PluginBundle> installed() const;
    // The switched-off list, the consents and the forgetting of vanished plug-ins; none for a
    // manager made without a setup.
    PluginPreferences *preferences() const { return m_preferences.get(); }
    // Where the plug-ins' credentials are kept; none for a manager made without a setup.
    PluginSecretStoring *secrets() const { return m_setup.secrets.get(); }
    // Creates the user plug-in folder with its parents; a failure is ignored.
    void createDirectoryIfNeeded() const;

    // --- Installing (PluginManagerInstalling.cpp) ---------------------------------------------
    // Copies the plug-in folder `from` into the user folder, under its own name or in place of
    // the installed copy of the same id, then reloads. The copy is made beside the destination
    // and read back before anything installed is moved; a failure after that puts the previous
    // copy back. Without `replacingExisting`, an installed id or a taken name is refused with
    // the load error `duplicateID` before anything is written.
    std::expected<PluginBundle, PluginInstallError> install(const QString &from, bool replacingExisting);
    // Removes a user plug-in with its credentials, its switched-off mark and its grants, then
    // reloads. When its folder cannot be removed, its credentials are gone already.
    std::expected<void, PluginInstallError> uninstall(const PluginBundle &bundle);

    // --- Routing ------------------------------------------------------------------------------
    // The failure text, if the command did not finish.
    std::optional<QString> run(const PluginRuntime::Command &command);
    std::optional<QString> run(const PluginRuntime::ContextMenuItem &item, const QVariantMap &target);
    QList<PluginContextMenuGroup> contextMenuGroups(PluginContextLocation location, const PluginContextTarget &target) const;
    QList<PluginPanel> panels(PanelSide side) const;
    std::optional<std::pair<PluginRuntime *, PluginPanel>> panel(const QString &id) const;
    struct SelectResult {
        bool handled = false;
        std::optional<QString> failure;
    };
    SelectResult select(const QString &panelID, const QString &itemID);
    std::optional<QString> change(const QString &panelID, const QString &fieldID, const QString &value);
    std::optional<QString> submit(const QString &panelID, const QString &fieldID, const QString &value);
    bool handlesMerge(const QString &pluginID, const QString &key) const;
    // Writes every plug-in's store now; the window calls it when it saves its session.
    void flushStores();
    // The root of the git working copy that holds the window's folder.
    std::optional<QString> repositoryRoot() const;

    // --- Previews -----------------------------------------------------------------------------
    // The loaded plug-ins as preview sources, in load order (or the sources a test set).
    const QList<PluginPreviewSource *> &previewSources() const { return m_previewSources; }
    void setPreviewSources(const QList<PluginPreviewSource *> &sources);
    // The first preview, over the plug-ins in order and each one's previews in order, that
    // serves a document: by the file name's lower-cased extension when it has one (the
    // language then does not count), else by the lower-cased language id.
    std::optional<PluginPreviewProvider> preview(const QString &fileName, const QString &languageID) const;
    // The first loaded plug-in with a preview under `key` ("plug-in id/preview id"), and that
    // preview.
    std::optional<std::pair<PluginPreviewSource *, PluginPreviewProvider>> preview(const QString &key) const;

signals:
    // The lists changed (a reload), or a plug-in's tables may have (a command, a panel event).
    void changed();

private:
    enum class Stops { leaveOut, retry };
    void load(Stops stops);
    // A runtime made and loaded for the bundle, or why it did not load.
    std::expected<std::unique_ptr<PluginRuntime>, Failure> started(const PluginBundle &bundle, Stops stops);
    PluginHostHandlers handlersFor(const PluginBundle &bundle, const std::shared_ptr<PluginStore> &store);
    void retire(std::vector<std::unique_ptr<PluginRuntime>> runtimes);
    // Unloads a plug-in that overran, saying so in the window's notice: one that took too much
    // of the window's time stays switched off; one that took too much memory comes back at the
    // next reload.
    void unload(const QString &pluginID, PluginRuntime::Overrun overrun, const QString &message);
    std::expected<void, FileOperationError> renameFolder(const QString &from, const QString &to) const;
    // Forgets the grants and credentials of a plug-in whose folder another one took.
    void forgetDisplaced(const QString &pluginID);
    // Reloads when the switched-off plug-ins are no longer those loaded: another window, or the
    // settings, switched one on or off.
    void followSwitchedOff();

    Setup m_setup;
    std::unique_ptr<PluginPreferences> m_preferences;
    FolderRootProvider m_folderRootProvider;
    WorkspaceFoldersProvider m_workspaceFoldersProvider;
    OpenFileHandler m_openFileHandler;
    OpenVirtualHandler m_openVirtualHandler;
    RunInTerminalHandler m_runInTerminalHandler;
    OpenPluginSettingsHandler m_openPluginSettingsHandler;
    std::function<void()> m_panelsDidChange;

    std::vector<std::unique_ptr<PluginRuntime>> m_runtimes;
    QList<Failure> m_failures;
    PluginLoadNotice m_loadNotice;
    QList<PluginBundle> m_disabled;
    QSet<QString> m_builtInIDs;
    QList<PluginPreviewSource *> m_previewSources;
    // Runtimes let go of while one of their calls was still running; freed once it returns.
    std::vector<std::unique_ptr<PluginRuntime>> m_retired;
};
