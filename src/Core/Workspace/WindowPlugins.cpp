/*
 * Builds a window's plug-in manager on first use and routes what its plug-ins ask for back to that
 * window. The credential store, the start stops and the switch for user plug-ins sit in statics
 * shared by the windows and are read once, when manager() builds; the sheet presenters are looked
 * up at each request. Commands and context-menu items run through the manager, and report chooses
 * where a failure is shown.
 */
#include "Core/Workspace/WindowPlugins.h"

#include "Core/Documents/DocumentSession.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Plugins/KeychainSecretStore.h"
#include "Core/Plugins/PluginDirectory.h"
#include "Core/Plugins/PluginEditorTarget.h"
#include "Core/Plugins/PluginContextPayload.h"
#include "Core/Plugins/PluginLoadNotice.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginStartStops.h"
#include "Core/Plugins/PluginTerminalRequest.h"
#include "Core/Plugins/PluginWatchdog.h"
#include "Core/Window/WindowAlertPresenter.h"
#include "Core/Workspace/Workspace.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// Null until sharedSecrets fills it or setSharedSecrets puts a store in. A function-local static
// is constructed on first use, so it does not depend on the order of start-up.
std::shared_ptr<PluginSecretStoring> &heldSecrets()
{
    static std::shared_ptr<PluginSecretStoring> secrets;
    return secrets;
}

WindowPlugins::ManagerSheetPresenter &managerSheetPresenter()
{
    static WindowPlugins::ManagerSheetPresenter presenter;
    return presenter;
}

WindowPlugins::CatalogSheetPresenter &catalogSheetPresenter()
{
    static WindowPlugins::CatalogSheetPresenter presenter;
    return presenter;
}

bool &leavesOutUserPlugins()
{
    static bool leavesOut = false;
    return leavesOut;
}

// One for the program: a plug-in that held up one window's start is left out of the next.
const std::shared_ptr<PluginStartStops> &startStops()
{
    static const auto stops = std::make_shared<PluginStartStops>();
    return stops;
}

// The editor a plug-in acts on: the active document's session in the active group. Null when there
// is no such session, or when it does not implement PluginEditorTarget, since dynamic_cast passes
// null through and yields null on a mismatch.
PluginEditorTarget *activeEditorTarget(Workspace &workspace)
{
    EditorDocument *document = workspace.activeDocument();
    DocumentSession *session = document ? document->session(workspace.activeGroupID()) : nullptr;
    return dynamic_cast<PluginEditorTarget *>(session);
}

QList<std::pair<QString, QString>> workspaceFolderPairs(const Workspace &workspace)
{
    QList<std::pair<QString, QString>> folders;
    for (const WorkspaceFolder &folder : workspace.folders().workspaceFolders())
        folders.append({folder.title(), folder.url.toLocalFile()});
    return folders;
}

} // namespace

// The turn's callback reads m_settingsPluginID when it runs, not when it is requested.
WindowPlugins::WindowPlugins(Workspace &workspace, WindowAlertPresenter &alerts, FilePanelPresenter &filePanels)
    : QObject(&workspace),
      m_workspace(workspace),
      m_alerts(alerts),
      m_filePanels(filePanels),
      m_settingsTurn(this, [this] { showPluginManager(m_settingsPluginID); })
{
}

WindowPlugins::~WindowPlugins()
{
    // The runtimes end while the window's presenters are still there to be asked.
    delete m_manager;
}

void WindowPlugins::setSheetPresenters(ManagerSheetPresenter manager, CatalogSheetPresenter catalog)
{
    managerSheetPresenter() = std::move(manager);
    catalogSheetPresenter() = std::move(catalog);
}

void WindowPlugins::showPluginManager(const std::optional<QString> &selectedPluginID)
{
    if (const ManagerSheetPresenter &present = managerSheetPresenter())
        present(m_workspace, selectedPluginID);
}

void WindowPlugins::showPluginCatalog()
{
    if (const CatalogSheetPresenter &present = catalogSheetPresenter())
        present(m_workspace);
}

// Takes effect on managers built afterwards; one that exists has already been given its value.
void WindowPlugins::setLeavesOutUserPlugins(bool leavesOut)
{
    leavesOutUserPlugins() = leavesOut;
}

// Makes the keyring store only when nothing is held, so with a store set beforehand none is made
// here. After setSharedSecrets(nullptr) the next call makes a new one.
std::shared_ptr<PluginSecretStoring> WindowPlugins::sharedSecrets()
{
    std::shared_ptr<PluginSecretStoring> &secrets = heldSecrets();
    if (!secrets)
        secrets = std::make_shared<KeychainSecretStore>();
    return secrets;
}

void WindowPlugins::setSharedSecrets(std::shared_ptr<PluginSecretStoring> secrets)
{
    heldSecrets() = std::move(secrets);
}

PluginManager &WindowPlugins::manager()
{
    if (m_manager)
        return *m_manager;
    // The workspace is held through a QPointer, which turns null when it is destroyed. The
    // presenters are plain references, which rely on their outliving this object and on the
    // destructor deleting the manager.
    const QPointer<Workspace> window(&m_workspace);
    WindowAlertPresenter &alerts = m_alerts;
    FilePanelPresenter &panels = m_filePanels;
    PluginManager::Setup setup;
    setup.directory = PluginDirectory::defaultDirectory();
    setup.builtInDirectory = PluginDirectory::builtIn();
    // The standard domain, or the detached window's suite: the window's own defaults.
    setup.defaults = &m_workspace.defaults();
    setup.secrets = sharedSecrets();
    setup.startStops = startStops();
    setup.leavesOutUserPlugins = leavesOutUserPlugins();
    setup.confirmer = [&alerts](const QString &title, const QString &message, const PluginBundle &bundle) {
        return PluginManager::ask(alerts, title, message, bundle);
    };
    setup.folderChooser = [&panels](const QString &message, const PluginBundle &bundle) {
        return PluginManager::chooseFolder(panels, message, bundle);
    };
    setup.exporter = [&panels, &alerts](const QString &fileName, const QString &text, const PluginBundle &bundle) {
        return PluginManager::exportText(panels, alerts, fileName, text, bundle);
    };
    // Resolved at each call, so a plug-in gets the editor that is active then, not the one that
    // was active when the manager was made.
    setup.resolveTarget = [window]() -> PluginEditorTarget * { return window ? activeEditorTarget(*window) : nullptr; };
    // Parented to this, yet deleted by hand in the destructor: QObject's own clean-up of children
    // would come only after this class's members, m_settingsTurn among them, had been destroyed.
    m_manager = new PluginManager(std::move(setup), this);
    lendWindow(*m_manager);
    connect(m_manager, &PluginManager::changed, &m_workspace, &Workspace::changed);
    return *m_manager;
}

// Reads m_manager instead of calling manager(), so that saving a session does not build a manager
// with nothing to flush.
void WindowPlugins::flushStores()
{
    if (m_manager)
        m_manager->flushStores();
}

void WindowPlugins::lendWindow(PluginManager &manager)
{
    // Every handler holds the window weakly: a plug-in call still running when the window has
    // gone gets the empty answer.
    const QPointer<Workspace> window(&m_workspace);
    manager.setFolderRootProvider([window]() -> std::optional<QString> {
        const std::optional<QUrl> root = window ? window->folders().activeFolderRoot() : std::nullopt;
        return root ? std::optional(root->toLocalFile()) : std::nullopt;
    });
    manager.setWorkspaceFoldersProvider([window] {
        return window ? workspaceFolderPairs(*window) : QList<std::pair<QString, QString>>{};
    });
    manager.setOpenFileHandler([window](const QString &path) {
        // An encrypted vault never opens because a plug-in asked for it.
        if (window && !Workspace::isVaultFile(path))
            window->open(QUrl::fromLocalFile(path));
    });
    manager.setOpenVirtualHandler([window](const VirtualSource &source, const QString &name, const QString &text,
                                           const std::optional<LanguageDefinition> &language) -> std::optional<QString> {
        if (!window)
            return std::nullopt;
        // An empty answer means the text was opened; a refusal comes back as the error's message.
        const auto opened = window->openVirtual(source, name, text, language);
        return opened ? std::nullopt : std::optional(opened.error().message());
    });
    manager.setRunInTerminalHandler([window](const PluginTerminalRequest &request) -> std::optional<QString> {
        if (!window)
            return QStringLiteral("This window has gone.");
        return window->runInTerminal(request);
    });
    // The sheet opens once the plug-in's call has returned, with the plug-in selected; the turn
    // belongs to this window's plug-ins and is dropped with them.
    const QPointer<WindowPlugins> plugins(this);
    // Stores the ID first, then asks for the turn. A second request before the turn runs
    // overwrites the ID, so the later plug-in is the one selected.
    manager.setOpenPluginSettingsHandler([plugins](const QString &pluginID) {
        if (!plugins)
            return;
        plugins->m_settingsPluginID = pluginID;
        plugins->m_settingsTurn.request();
    });
    manager.setPanelsDidChange([window] {
        if (window)
            window->reconcileRightDock();
    });
}

std::optional<PluginContextTarget> WindowPlugins::contextTarget(const EditorDocument &document)
{
    // A virtual document is turned away even when it has a URL, because the target made below is
    // described as a file.
    if (!document.url() || document.origin().isVirtual())
        return std::nullopt;
    return PluginContextTarget{*document.url(), PluginContextTargetKind::file};
}

void WindowPlugins::run(const PluginRuntime::Command &command)
{
    if (const std::optional<QString> failure = manager().run(command))
        report(command.pluginID, QStringLiteral("A plugin command did not finish."), *failure);
}

// Picks one of three outcomes. Without a stop, a call that ran 50 ms or less, or a plug-in that
// has no runtime, gets the modal alert. A call of 51 ms, or a stop for a reason other than memory,
// adds a line to the notice. A stop for memory shows nothing here.
void WindowPlugins::report(const QString &pluginID, const QString &heading, const QString &failure)
{
    PluginRuntime *runtime = manager().runtime(pluginID);
    const std::optional<PluginWatchdog::Reason> stopped = runtime ? runtime->watchdog().stopped() : std::nullopt;
    // Past the window's stall budget a person may well have typed on.
    constexpr qint64 heldTheWindowMilliseconds = 50;
    // Past this test runtime is not null: a stop reason can only have come from a runtime, and
    // without a stop a null one returns here. The notice's text below dereferences it on that
    // ground, so keep both halves of the condition.
    if (!stopped && (!runtime || runtime->watchdog().ranMilliseconds() <= heldTheWindowMilliseconds)) {
        m_workspace.presentError(heading + QStringLiteral("\n\n") + failure);
        return;
    }
    // A plug-in stopped for its memory is unloaded on the next turn, and the notice says so then.
    if (stopped == PluginWatchdog::Reason::memory)
        return;
    PluginLoadNotice &notice = manager().loadNotice();
    const QString line = stopped ? PluginWatchdog::message(runtime->bundle().manifest.name, *stopped)
                                 : heading + u' ' + failure;
    // Appended to the lines already there, so a second failure does not wipe out the first.
    notice.say(notice.lines() + QStringList{line});
}

void WindowPlugins::run(const PluginRuntime::ContextMenuItem &item, const PluginContextTarget &target,
                           PluginContextLocation location)
{
    // The payload is made before the item runs, so a target that cannot be described never reaches
    // the plug-in's handler.
    const std::expected<QVariantMap, TextFileError> payload = PluginContextPayload::make(m_workspace.openDocument(target.url), target, location);
    if (!payload) {
        // One arg() call with three texts fills the markers in a single pass, so a file name that
        // itself contains %2 is left as it is. Chained calls would replace inside it.
        m_workspace.presentError(QStringLiteral("Could not use “%1” with “%2”.\n\n%3")
                                     .arg(QFileInfo(target.url.toLocalFile()).fileName(), item.pluginName,
                                          payload.error().message));
        return;
    }
    if (const std::optional<QString> failure = manager().run(item, *payload))
        report(item.pluginID, QStringLiteral("A plugin context-menu command did not finish."), *failure);
}

// With panels A and B offered, a shown C gives way to A, while a shown B stays. With none offered,
// a shown C leaves the dock without a panel.
void WindowPlugins::reconcileRightDock()
{
    const QList<SidebarPanel> offered = m_workspace.rightDockPanels();
    std::optional<SidebarPanel> shown = m_workspace.rightPanel();
    if (shown && !offered.contains(*shown))
        shown.reset();
    if (!shown && !offered.isEmpty())
        shown = offered.first();
    // setRightPanel emits its signals even for an equal value, so the comparison keeps an
    // unchanged dock from notifying the whole window.
    if (shown != m_workspace.rightPanel())
        m_workspace.setRightPanel(shown);
}
