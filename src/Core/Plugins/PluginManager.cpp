/*
 * Loads plug-ins from a built-in and a user folder and keeps a runtime for each one that is
 * switched on and starts. A first start and a reload share load(), which prepares a whole new set
 * in local variables before swapping it in. Runtimes that leave the set, through a reload or an
 * overrun, go to retire(), which keeps them until they are outside their own calls. Several of the
 * window's handlers are copied into a runtime as it is made, so they must be set before loading.
 */
#include "Core/Plugins/PluginManager.h"

#include "Core/Plugins/PluginDirectory.h"
#include "Core/Plugins/PluginHostDialogs.h"
#include "Core/Plugins/PluginPreferences.h"
#include "Core/Plugins/PluginSecretStoring.h"
#include "Core/Plugins/PluginStartStops.h"
#include "Core/Plugins/PluginStore.h"
#include "Core/Plugins/PluginWatchdog.h"
#include "Core/Window/Alert.h"
#include "Core/Window/AlertPresenter.h"
#include "Platform/UserDefaults.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>

// Loading: the two folders listed, the switched-off plug-ins set aside, a runtime for each of
// the others, and what each runtime is lent.

namespace {

// A folder that did not read as a plug-in goes by its path and its name without extension.
PluginManager::Failure folderFailure(const QString &folder, const PluginLoadError &error)
{
    // The name drops only the last extension: "/plugins/My.Tool.plugin" is listed as "My.Tool".
    return {folder, QFileInfo(folder).completeBaseName(), error.description()};
}

QString windowGone()
{
    return QStringLiteral("This window has gone.");
}

} // namespace

PluginManager::PluginManager(Setup setup, QObject *parent) : QObject(parent), m_setup(std::move(setup))
{
    // Preferences need both the defaults and the secrets. Without them no plug-in counts as
    // switched off, and the capability checks in handlersFor() answer no.
    if (m_setup.defaults && m_setup.secrets) {
        m_preferences = std::make_unique<PluginPreferences>(*m_setup.defaults, m_setup.directory, *m_setup.secrets);
        m_preferences->setReloadHandler([this] { reload(); });
        connect(m_preferences.get(), &PluginPreferences::changed, this, &PluginManager::changed);
        // Once the change is over: the window that made it may reload at once by itself.
        connect(m_setup.defaults, &UserDefaults::changed, this, [this](const QString &key) {
            if (key == PluginPreferences::switchedOffKey())
                QMetaObject::invokeMethod(this, &PluginManager::followSwitchedOff, Qt::QueuedConnection);
        });
    }
}

// Reloads only when the saved set disagrees with this window. With A and B running and C held
// back, a saved set of {C} changes nothing, while {B, C} reloads because B still runs. An id in
// the set that is not installed here triggers nothing. m_preferences is set here, since the
// connection that leads to this method is made only after it is created.
void PluginManager::followSwitchedOff()
{
    const QSet<QString> off = m_preferences->disabledIDs();
    const bool runsASwitchedOff = std::ranges::any_of(m_runtimes, [&off](const std::unique_ptr<PluginRuntime> &runtime) {
        return off.contains(runtime->bundle().id());
    });
    const bool holdsBackASwitchedOn = std::ranges::any_of(m_disabled, [&off](const PluginBundle &bundle) {
        return !off.contains(bundle.id());
    });
    if (runsASwitchedOff || holdsBackASwitchedOn)
        reload();
}

PluginManager::PluginManager(QObject *parent) : QObject(parent) {}

PluginManager::~PluginManager()
{
    // A runtime still inside one of its calls (a modal dialog of its own) cannot be freed under
    // the engine; it is left to the process, which is ending with its window.
    for (std::unique_ptr<PluginRuntime> &runtime : m_retired)
        if (runtime->isBusy())
            (void)runtime.release();
    // Runtimes that are not busy stay in their vectors and are freed when the members are
    // destroyed.
    for (std::unique_ptr<PluginRuntime> &runtime : m_runtimes)
        if (runtime->isBusy())
            (void)runtime.release();
}

bool PluginManager::ask(AlertPresenter &alerts, const QString &title, const QString &message, const PluginBundle &bundle)
{
    Alert alert;
    alert.messageText = title;
    // arg() applies to the appended literal alone, so a "%1" inside the plug-in's own message is
    // left untouched.
    alert.informativeText = message + QStringLiteral("\n\nAsked by “%1”.").arg(bundle.manifest.name);
    alert.buttons = {QStringLiteral("Discard"), QStringLiteral("Cancel")};
    // Button 1 is Cancel, so accepting the default discards nothing.
    alert.defaultButton = 1;
    // Only 0, the place of Discard in the list, counts as a yes; any other result is a no.
    return alerts.present(alert) == 0;
}

std::optional<QString> PluginManager::chooseFolder(FilePanelPresenter &panels, const QString &message,
                                                   const PluginBundle &bundle)
{
    return PluginHostDialogs::chooseFolder(panels, message, bundle.manifest.name);
}

bool PluginManager::exportText(FilePanelPresenter &panels, AlertPresenter &alerts, const QString &fileName,
                               const QString &text, const PluginBundle &bundle)
{
    return PluginHostDialogs::exportText(panels, alerts, fileName, text, bundle.manifest.name);
}

void PluginManager::start()
{
    load(Stops::leaveOut);
}

void PluginManager::reload()
{
    load(Stops::retry);
}

void PluginManager::load(Stops stops)
{
    // Without a user folder nothing is loaded, not even the built-in plug-ins, and the current
    // state stays as it is.
    if (m_setup.directory.isEmpty())
        return;
    // The remembered stops are cleared before any script runs, so a plug-in that is stopped again
    // during this reload is recorded anew and that record survives.
    if (stops == Stops::retry && m_setup.startStops)
        m_setup.startStops->forget();
    PluginDirectory::Listing user;
    if (!m_setup.leavesOutUserPlugins)
        user = PluginDirectory::bundles(m_setup.directory);
    PluginDirectory::Listing builtIn;
    if (m_setup.builtInDirectory)
        builtIn = PluginDirectory::bundles(*m_setup.builtInDirectory);
    // The built-in ids must be complete before the user's bundles are filtered. With built-in {a}
    // and user {a, b}, the list becomes the built-in a, then the user's b.
    QSet<QString> builtInIDs;
    for (PluginBundle &bundle : builtIn.loaded) {
        bundle.isBuiltIn = true;
        builtInIDs.insert(bundle.id());
    }
    // A user copy of a built-in plug-in is not loaded, not switched off and no failure.
    QList<PluginBundle> bundles = builtIn.loaded;
    for (const PluginBundle &bundle : std::as_const(user.loaded))
        if (!builtInIDs.contains(bundle.id()))
            bundles.append(bundle);

    QList<Failure> failures;
    for (const auto &[folder, error] : std::as_const(builtIn.failures))
        failures.append(folderFailure(folder, error));
    for (const auto &[folder, error] : std::as_const(user.failures))
        failures.append(folderFailure(folder, error));

    std::vector<std::unique_ptr<PluginRuntime>> runtimes;
    QList<PluginBundle> disabled;
    // Gathers the id of each readable bundle, including those switched off or failing to start, so
    // that reconcile() below sees them as installed. Folders that did not read as a plug-in have
    // no id to add.
    QSet<QString> presentIDs;
    for (const PluginBundle &bundle : std::as_const(bundles)) {
        presentIDs.insert(bundle.id());
        // Read afresh for each plug-in: another window may switch one off meanwhile.
        if (m_preferences && m_preferences->disabledIDs().contains(bundle.id())) {
            disabled.append(bundle);
            continue;
        }
        std::expected<std::unique_ptr<PluginRuntime>, Failure> runtime = started(bundle, stops);
        if (runtime)
            runtimes.push_back(std::move(*runtime));
        else
            failures.append(runtime.error());
    }
    if (m_preferences)
        m_preferences->reconcile(presentIDs);

    m_builtInIDs = builtInIDs;
    // After the swap the local vector holds the previous runtimes. Until here the members
    // described the old set, so a script that ran while starting could not meet a half-filled
    // list.
    std::swap(m_runtimes, runtimes);
    m_failures = failures;
    m_disabled = disabled;
    // These are plain pointers into m_runtimes, so they are rebuilt before retire() may free the
    // runtimes they pointed to.
    m_previewSources.clear();
    for (const std::unique_ptr<PluginRuntime> &runtime : m_runtimes)
        m_previewSources.append(runtime.get());
    retire(std::move(runtimes));
    QStringList notice;
    for (const Failure &failure : std::as_const(m_failures))
        notice.append(PluginLoadNotice::line(failure.name, failure.message));
    // Replaces the lines of the previous load, and clears them when nothing failed.
    m_loadNotice.say(notice);
    emit changed();
    if (m_panelsDidChange)
        m_panelsDidChange();
}

// Gives a loaded runtime, or the failure to list for this plug-in. A runtime that fails to load is
// freed on return and never enters m_runtimes.
std::expected<std::unique_ptr<PluginRuntime>, PluginManager::Failure> PluginManager::started(const PluginBundle &bundle,
                                                                                             Stops stops)
{
    PluginStartStops *startStops = m_setup.startStops.get();
    // On a first start, a plug-in with a remembered stop is left out without running its script. A
    // reload skips this check and tries it again.
    if (startStops && stops == Stops::leaveOut)
        if (const std::optional<PluginWatchdog::Reason> reason = startStops->reason(bundle.id()))
            return std::unexpected(Failure{bundle.id(), bundle.manifest.name, PluginStartStops::leftOutMessage(*reason)});
    const std::shared_ptr<PluginStore> store =
        m_setup.storeDirectory ? PluginStore::shared(bundle.id(), *m_setup.storeDirectory) : PluginStore::shared(bundle.id());
    auto runtime = std::make_unique<PluginRuntime>(bundle, handlersFor(bundle, store));
    // Told at the end of one of the runtime's own calls: it goes on the next turn.
    runtime->setOnOverrun([this, pluginID = bundle.id()](PluginRuntime::Overrun overrun, const QString &message) {
        // The timer is bound to the manager, so it is dropped if the manager goes first. The id is
        // passed instead of a pointer because a reload may free the runtime before the timer
        // fires.
        QTimer::singleShot(0, this, [this, pluginID, overrun, message] { unload(pluginID, overrun, message); });
    });
    // The budgets are set before load(), so they already apply to the script's first run.
    if (m_setup.scriptTimeBudget)
        runtime->watchdog().setBudgets(*m_setup.scriptTimeBudget, PluginWatchdog::memoryBudgetBytes);
    const auto loaded = runtime->load();
    if (loaded)
        return runtime;
    QString message = loaded.error().description();
    // When the watchdog ended the load, its reason replaces the script's error text and is
    // recorded, so that the next start() leaves the plug-in out. An ordinary load error is not
    // recorded and is met again at each start.
    if (const std::optional<PluginWatchdog::Reason> stopped = runtime->watchdog().stopped()) {
        message = PluginStartStops::stoppedMessage(*stopped);
        if (startStops)
            startStops->record(bundle.id(), *stopped);
    }
    return std::unexpected(Failure{bundle.id(), bundle.manifest.name, message});
}

void PluginManager::unload(const QString &pluginID, PluginRuntime::Overrun overrun, const QString &message)
{
    const auto found = std::ranges::find_if(m_runtimes, [&pluginID](const std::unique_ptr<PluginRuntime> &runtime) {
        return runtime->bundle().id() == pluginID;
    });
    // A reload may have removed the plug-in between the overrun and this turn.
    if (found == m_runtimes.end())
        return;
    QString said = message;
    // Using too large a time share switches the plug-in off in the preferences, which outlasts a
    // reload. Any other overrun only drops the runtime: it joins neither m_disabled nor
    // m_failures, so installed() omits it until the next load.
    if (overrun == PluginRuntime::Overrun::timeShare) {
        // Kept off without the reload that switching off from the manager's list asks for: the
        // other plug-ins go on as they are.
        if (m_preferences)
            m_preferences->setDisabledIDs(m_preferences->disabledIDs() + QSet<QString>{pluginID});
        // Listed as held back by hand, so that when a queued followSwitchedOff() compares the
        // saved set with this window, the two agree and no reload follows.
        m_disabled.append((*found)->bundle());
    } else {
        said += QStringLiteral(" It is unloaded, and its memory given back, until plugins are reloaded "
                               "(Plugins ▸ Reload Plugins).");
    }
    // Must come before the move below, after which found->get() would be null and the old pointer
    // would stay in the list.
    m_previewSources.removeOne(found->get());
    std::vector<std::unique_ptr<PluginRuntime>> gone;
    // Ownership moves out first, so the erase removes only an empty slot and the runtime lives on
    // until retire() decides.
    gone.push_back(std::move(*found));
    m_runtimes.erase(found);
    retire(std::move(gone));
    // Adds to the lines already shown, whereas a load replaces them.
    m_loadNotice.say(m_loadNotice.lines() + QStringList{said});
    emit changed();
    if (m_panelsDidChange)
        m_panelsDidChange();
}

// Takes over runtimes that left the set and frees those that are not busy, including ones kept
// from earlier calls.
void PluginManager::retire(std::vector<std::unique_ptr<PluginRuntime>> runtimes)
{
    for (std::unique_ptr<PluginRuntime> &runtime : runtimes)
        if (runtime)
            m_retired.push_back(std::move(runtime));
    // A runtime is freed only outside its own calls: a reload may come from inside one (a
    // modal dialog it opened lets the window's menus run).
    std::erase_if(m_retired, [](const std::unique_ptr<PluginRuntime> &runtime) { return !runtime->isBusy(); });
    // While one is still busy, an empty call looks again on a later turn, until the list is empty.
    if (!m_retired.empty())
        QTimer::singleShot(0, this, [this] { retire({}); });
}

// Builds what one runtime is lent. The closures can outlive the manager, because the destructor
// leaves a busy runtime alive, so they hold a QPointer that reads null once the manager has gone
// and check it before use.
PluginHostHandlers PluginManager::handlersFor(const PluginBundle &bundle, const std::shared_ptr<PluginStore> &store)
{
    const QPointer<PluginManager> manager(this);
    const QString pluginID = bundle.id();
    // Makes a check that reads the preferences at each call, so a changed permission applies
    // without a reload. It answers no when the manager or its preferences are missing.
    const auto allows = [manager, bundle](PluginPreferences::Capability capability) {
        return [manager, bundle, capability] {
            return manager && manager->m_preferences && manager->m_preferences->allows(capability, bundle);
        };
    };

    PluginHostHandlers handlers;
    handlers.resolveTarget = m_setup.resolveTarget;
    // This and the next three are copies of what is set now; a handler replaced later reaches the
    // plug-in only at the next load. The settings handler below is looked up at each call instead.
    handlers.folderRoot = m_folderRootProvider;
    handlers.workspaceFolders = m_workspaceFoldersProvider;
    handlers.openFile = m_openFileHandler;
    handlers.openVirtual = m_openVirtualHandler;
    handlers.openPluginSettings = [manager](const QString &id) {
        if (manager && manager->m_openPluginSettingsHandler)
            manager->m_openPluginSettingsHandler(id);
    };
    handlers.openExternalURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    handlers.networkAllowed = allows(PluginPreferences::Capability::network);
    handlers.gitWriteAllowed = allows(PluginPreferences::Capability::gitWrite);
    handlers.terminalRunAllowed = allows(PluginPreferences::Capability::terminalRun);
    // Left unset when the window has no terminal handler, so the host can tell a build without
    // terminals from a window that has since closed.
    if (m_runInTerminalHandler)
        handlers.runInTerminal = [manager](const PluginTerminalRequest &request) -> std::optional<QString> {
            if (!manager || !manager->m_runInTerminalHandler)
                return windowGone();
            return manager->m_runInTerminalHandler(request);
        };
    handlers.commandQueryAllowed = allows(PluginPreferences::Capability::commandQuery);
    // A missing manager or confirmer counts as the user saying no.
    handlers.confirm = [manager, bundle](const QString &title, const QString &message) {
        return manager && manager->m_setup.confirmer && manager->m_setup.confirmer(title, message, bundle);
    };
    handlers.clipboard = [](const QString &text) { PluginHostDialogs::copyToClipboard(text); };
    // Holds its own copy of the exporter, so it needs no manager; without an exporter the answer
    // is false.
    handlers.exportFile = [exporter = m_setup.exporter, bundle](const QString &name, const QString &text) {
        return exporter && exporter(name, text, bundle);
    };
    // No chooser gives none, the same answer as a cancelled panel.
    handlers.chooseFolder = [manager, bundle](const QString &message) -> std::optional<QString> {
        if (!manager || !manager->m_setup.folderChooser)
            return std::nullopt;
        return manager->m_setup.folderChooser(message, bundle);
    };
    handlers.store = store;
    // With no credential store the answer is none, just as for a credential that was never saved.
    handlers.secret = [manager, pluginID](const PluginSecret &secret) -> std::optional<QString> {
        if (!manager || !manager->m_setup.secrets)
            return std::nullopt;
        return manager->m_setup.secrets->value(pluginID, secret);
    };
    // Once the window has gone nothing is stored or erased, and the script is told so rather
    // than led to believe it was.
    handlers.writeSecret = [manager, pluginID](const PluginSecret &secret, const QString &value) -> std::optional<QString> {
        if (!manager || !manager->m_setup.secrets)
            return windowGone();
        // A successful write gives none; a failed one gives the store's description for the
        // script.
        const auto written = manager->m_setup.secrets->set(value, pluginID, secret);
        return written ? std::nullopt : std::optional(written.error().description());
    };
    handlers.eraseSecret = [manager, pluginID](const PluginSecret &secret) -> std::optional<QString> {
        if (!manager || !manager->m_setup.secrets)
            return windowGone();
        const auto removed = manager->m_setup.secrets->remove(pluginID, secret);
        return removed ? std::nullopt : std::optional(removed.error().description());
    };
    return handlers;
}

// The manager keeps ownership. A later load or overrun may free these runtimes, so callers should
// fetch the list again rather than keep it.
QList<PluginRuntime *> PluginManager::runtimes() const
{
    QList<PluginRuntime *> loaded;
    loaded.reserve(qsizetype(m_runtimes.size()));
    for (const std::unique_ptr<PluginRuntime> &runtime : m_runtimes)
        loaded.append(runtime.get());
    return loaded;
}

// Null for an id that is switched off, failed to load or was unloaded, as only running plug-ins
// are searched.
PluginRuntime *PluginManager::runtime(const QString &pluginID) const
{
    for (const std::unique_ptr<PluginRuntime> &runtime : m_runtimes)
        if (runtime->bundle().id() == pluginID)
            return runtime.get();
    return nullptr;
}

bool PluginManager::isEmpty() const
{
    return m_runtimes.empty() && m_failures.isEmpty() && m_disabled.isEmpty();
}

QList<PluginBundle> PluginManager::installed() const
{
    QList<PluginBundle> bundles;
    for (const std::unique_ptr<PluginRuntime> &runtime : m_runtimes)
        bundles.append(runtime->bundle());
    bundles.append(m_disabled);
    // Names compare by QString's operator<, which is case-sensitive: "Zed" comes before "alpha".
    // The stable sort keeps a running plug-in ahead of a switched-off one with the same name.
    std::ranges::stable_sort(bundles, {}, [](const PluginBundle &bundle) { return bundle.manifest.name; });
    return bundles;
}

void PluginManager::createDirectoryIfNeeded() const
{
    // mkpath() also creates missing parents and succeeds when the folder already exists. An empty
    // path is skipped, as in load().
    if (!m_setup.directory.isEmpty())
        QDir().mkpath(m_setup.directory);
}
