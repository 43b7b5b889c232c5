#pragma once

#include "Core/Plugins/PanelNode.h"
#include "Core/Plugins/PluginActionState.h"
#include "Core/Plugins/PluginBundle.h"
#include "Core/Plugins/PluginHostHandlers.h"
#include "Core/Plugins/PluginLoadError.h"
#include "Core/Plugins/PluginPanel.h"
#include "Core/Plugins/PluginPreviewProvider.h"
#include "Core/Plugins/PluginPreviewSource.h"
#include "Core/Plugins/PluginTimeShare.h"
#include "Platform/JavaScript/ScriptProtectedValue.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <JavaScriptCore/JSBase.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

class PluginEventLoop;
class PluginHostBridge;
class PluginWatchdog;
class ScriptContext;

// Where a context menu was opened, and what it was opened on.
enum class PluginContextLocation { tab, sidebar };
enum class PluginContextTargetKind { file, folder };

// One loaded plug-in in one window: a script context of its own with the host object
// `halvenor`, its timers and promises, what its script registered and its console log. Each
// user action becomes one synchronous call of the registered script function; what escapes the
// call comes back as the failure text. Every call into the script runs under the watchdog and
// never inside another call of the same plug-in. Main thread only.
class PluginRuntime : public PluginPreviewSource {
public:
    struct Command {
        QString id;
        QString title;
        QString pluginID;
        QString pluginName;
        friend bool operator==(const Command &, const Command &) = default;
    };

    struct ContextMenuItem {
        QString id;
        QString title;
        QString pluginID;
        QString pluginName;
        QSet<PluginContextLocation> locations;
        QSet<PluginContextTargetKind> kinds;
        // Lower-case, without a leading dot; empty means every extension.
        QSet<QString> extensions;
        friend bool operator==(const ContextMenuItem &, const ContextMenuItem &) = default;
    };

    static constexpr int mostLogEntries = 200;

    explicit PluginRuntime(PluginBundle bundle, PluginHostHandlers handlers = {});
    // Never from inside one of its own calls (a host method that reloads the plug-ins): the
    // engine is still running the script then. Release it on a later turn instead.
    ~PluginRuntime() override;
    PluginRuntime(const PluginRuntime &) = delete;
    PluginRuntime &operator=(const PluginRuntime &) = delete;

    // Reads and runs the main script.
    std::expected<void, PluginLoadError> load();

    const PluginBundle &bundle() const { return m_bundle; }
    const QList<Command> &commands() const { return m_commands; }
    const QList<ContextMenuItem> &contextMenuItems() const { return m_contextMenuItems; }
    const QList<PluginPanel> &panels() const { return m_panels; }
    QList<PluginPreviewProvider> previews() const override { return m_previews; }
    const QStringList &log() const { return m_log; }
    const QString &runningCommandTitle() const { return m_runningCommandTitle; }
    bool isHandlingUserAction() const { return m_isHandlingUserAction; }
    // What a host method may know of the call it is in: the flag and the title are up only
    // while a handler the user started runs its synchronous part, never in what it awaits.
    PluginActionState actionState() const;
    const std::optional<QString> &lastException() const { return m_lastException; }
    const std::shared_ptr<PluginStore> &store() const;

    ScriptContext &scriptContext() { return *m_context; }
    PluginEventLoop &loop() { return *m_loop; }
    PluginHostBridge &bridge() { return *m_bridge; }
    PluginWatchdog &watchdog() { return *m_watchdog; }
    PluginTimeShare &timeShare() { return m_timeShare; }
    // What a plug-in overran that it cannot go on from: the window's time over many calls, or
    // memory in one (what it holds stays held while its context lives).
    enum class Overrun { timeShare, memory };
    // Told at the end of the call that overran, with the message that says so; its timers are
    // stopped by then.
    void setOnOverrun(std::function<void(Overrun, const QString &message)> onOverrun) { m_onOverrun = std::move(onOverrun); }

    void appendLog(const QString &entry);
    // Records what a script threw: its text, with " (line N)" when it carries a line.
    void note(JSValueRef exception);

    // Registration, as the host object hands it over.
    void registerCommand(const QString &id, const QString &title, JSValueRef handler);
    void registerMerge(const QString &key, JSValueRef handler);
    void registerContextMenuItem(ContextMenuItem item, JSValueRef handler);
    void registerPanel(PluginPanel panel, JSValueRef render, JSValueRef onSelect, JSValueRef onSubmit, JSValueRef onChange);
    void registerPreview(PluginPreviewProvider preview, JSValueRef render);

    // A promise rejected with `message` as a plain string.
    JSValueRef rejected(const QString &message);

    std::optional<QString> run(const QString &commandID);
    std::optional<QString> run(const QString &contextMenuID, const QVariantMap &target);
    std::optional<QString> select(const QString &panelID, const QString &itemID);
    std::optional<QString> change(const QString &panelID, const QString &fieldID, const QString &value);
    std::optional<QString> submit(const QString &panelID, const QString &fieldID, const QString &value);
    std::optional<QString> merge(const QString &key, int block, const QString &direction);
    // Whether the script handles a choice in the panel, a field's edits in it, and the merge
    // action under `key`.
    bool selects(const QString &panelID) const { return m_selectors.contains(panelID); }
    bool changes(const QString &panelID) const { return m_changers.contains(panelID); }
    bool merges(const QString &key) const { return m_mergers.contains(key); }
    std::vector<PanelNode> render(const QString &panelID);
    QList<PreviewNode> renderPreview(const QString &previewID, const QString &text) override;

    // Runs `body` as one call into the plug-in: under the watchdog when it is the outermost,
    // and reporting a runaway call. Timers and settlements that come due meanwhile wait.
    void enter(const std::function<void()> &body);
    bool isBusy() const { return m_depth > 0; }
    void pauseWatchdog();
    void resumeWatchdog();
    // Runs `wait` (a modal dialog) without counting its time against the call.
    template <typename Wait> auto waitOutside(Wait &&wait) -> decltype(wait());

private:
    using HandlerTable = std::unordered_map<QString, ScriptProtectedValue>;

    struct Flags {
        bool userAction;
        std::optional<QString> title;
    };

    void prepare();
    void clearRegistrations();
    std::optional<QString> invoke(const HandlerTable &table, const QString &id, const Flags &flags,
                                  std::span<const JSValueRef> arguments);
    JSValueRef callForValue(JSObjectRef function, std::span<const JSValueRef> arguments);
    void reportRejection(JSValueRef value);
    void stopped();
    // Adds the outermost call that just ended to the plug-in's share of the window's time.
    void account(qint64 ran);
    void setHandler(HandlerTable &table, const QString &id, JSValueRef handler);
    static JSValueRef callDirectly(JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef *);

    PluginBundle m_bundle;
    QList<Command> m_commands;
    QList<ContextMenuItem> m_contextMenuItems;
    QList<PluginPanel> m_panels;
    QList<PluginPreviewProvider> m_previews;
    QStringList m_log;
    QString m_runningCommandTitle;
    bool m_isHandlingUserAction = false;
    std::optional<QString> m_lastException;
    int m_depth = 0;
    PluginTimeShare m_timeShare;
    std::function<void(Overrun, const QString &)> m_onOverrun;

    // Declared first, released last: every value below is protected in it.
    std::unique_ptr<ScriptContext> m_context;
    std::unique_ptr<PluginWatchdog> m_watchdog;
    std::unique_ptr<PluginEventLoop> m_loop;
    std::unique_ptr<PluginHostBridge> m_bridge;
    ScriptProtectedValue m_rejectionLogger;
    // A host function that runs `m_directCall` inside the engine's outermost call, so that the
    // continuations the handler queued run after it, with the flags already down.
    ScriptProtectedValue m_directCaller;
    std::function<JSValueRef()> m_directCall;
    HandlerTable m_handlers;
    HandlerTable m_contextMenuHandlers;
    HandlerTable m_renderers;
    HandlerTable m_selectors;
    HandlerTable m_submitters;
    HandlerTable m_changers;
    HandlerTable m_mergers;
    HandlerTable m_previewRenderers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

template <typename Wait>
auto PluginRuntime::waitOutside(Wait &&wait) -> decltype(wait())
{
    struct Paused {
        PluginRuntime &runtime;
        explicit Paused(PluginRuntime &r) : runtime(r) { runtime.pauseWatchdog(); }
        ~Paused() { runtime.resumeWatchdog(); }
    } paused(*this);
    return wait();
}
