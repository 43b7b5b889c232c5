#pragma once

#include "Core/Plugins/GitRepository.h"
#include "Core/Plugins/HalvenorPluginAPI.h"
#include "Core/Plugins/PluginCallResult.h"
#include "Core/Plugins/PluginCredentialsHandlers.h"
#include "Core/Plugins/PluginEditorAPI.h"
#include "Core/Plugins/PluginEventLoop.h"
#include "Core/Plugins/PluginHostHandlers.h"
#include "Core/Plugins/PluginHostServices.h"
#include "Core/Plugins/PluginNetworkAccess.h"
#include "Core/Plugins/RepositoryReadCache.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <JavaScriptCore/JSBase.h>

#include <atomic>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stop_token>

class PluginRuntime;
class PluginStore;
struct PluginManifest;

// The host object a plug-in's script sees as `halvenor`: one engine class whose static
// functions are the methods of HalvenorPluginAPI, each finding its bridge through the context
// it is called in. Refusals follow one rule: a method with a value throws an Error with the
// sentence, a method with a promise returns one rejected with the sentence as a plain string.
// The editor, store, clipboard, export, folder, web-import, network and credential methods
// only adapt: they convert the script's arguments, ask their model and turn its answer into a
// value, an Error or a promise. Main thread only.
class PluginHostBridge {
public:
    // One call from the script: its context, arguments and exception slot.
    struct Call {
        JSContextRef context;
        size_t count;
        const JSValueRef *arguments;
        JSValueRef *exception;

        JSValueRef argument(size_t index) const;
        // A string argument as the engine converts it; undefined and null give "".
        QString text(size_t index) const;
        // An argument as the engine's String() and Number() turn it, for the models; none when
        // the conversion threw, whose exception then goes to the script.
        std::optional<QVariant> asString(size_t index) const;
        std::optional<QVariant> asNumber(size_t index) const;
        // An options argument for the models: of an object, the properties `keys` that are
        // present, as the script converter reads them; anything else as it reads that.
        QVariant options(size_t index, std::initializer_list<const char *> keys) const;
        JSValueRef undefined() const;
        JSValueRef boolean(bool value) const;
        JSValueRef number(double value) const;
        JSValueRef string(const QString &value) const;
        // Nothing (an invalid QVariant) is undefined; null is null.
        JSValueRef value(const QVariant &value) const;
        // The model's value, or its refusal thrown as an Error while answering `empty`.
        JSValueRef answer(const PluginCallResult &result, JSValueRef empty = nullptr) const;
        // Throws an Error with `message` and answers `empty`.
        JSValueRef fail(const QString &message, JSValueRef empty = nullptr) const;
    };

    PluginHostBridge(PluginRuntime &runtime, PluginHostHandlers handlers);
    ~PluginHostBridge();
    PluginHostBridge(const PluginHostBridge &) = delete;
    PluginHostBridge &operator=(const PluginHostBridge &) = delete;

    // Defines the global `halvenor`.
    void install();
    // Forgets the runtime: every method answers as for an unloaded plug-in from now on.
    // Queries still running are stopped: their answers could reach nobody.
    void detach()
    {
        m_runtime = nullptr;
        m_queryStop.request_stop();
    }
    // The calling plug-in's state, none once detached.
    std::optional<PluginActionState> actionState() const;
    PluginRuntime *runtime() const { return m_runtime; }
    const std::shared_ptr<PluginStore> &store() const { return m_handlers.store; }
    // Whether a synchronous repository read is still finishing in the background.
    bool isReadingRepository() const { return m_repositoryReads.isReading(); }
    PluginHostHandlers &handlers() { return m_handlers; }

    // The workspace folder the script chose for repository access while it is still one of
    // the window's folders.
    std::optional<QString> boundRepositoryFolder() const;

    // The methods, in HalvenorPluginAPI's order.
    JSValueRef apiVersion(const Call &call);
    JSValueRef addCommand(const Call &call);
    JSValueRef addContextMenuItem(const Call &call);
    JSValueRef addPanel(const Call &call);
    JSValueRef addPreview(const Call &call);
    JSValueRef measureText(const Call &call);
    JSValueRef refreshPanels(const Call &call);
    JSValueRef log(const Call &call);
    JSValueRef openPluginSettings(const Call &call);
    JSValueRef openURL(const Call &call);
    JSValueRef openFile(const Call &call);
    JSValueRef openVirtual(const Call &call);
    JSValueRef openDiff(const Call &call);
    JSValueRef folderRoot(const Call &call);
    JSValueRef workspaceFolders(const Call &call);
    JSValueRef canRunInTerminal(const Call &call);
    JSValueRef runInTerminal(const Call &call);
    JSValueRef canRunQuery(const Call &call);
    JSValueRef runQuery(const Call &call);
    JSValueRef importWebPage(const Call &call);
    JSValueRef fetch(const Call &call);
    JSValueRef canReachNetwork(const Call &call);
    JSValueRef hasSecret(const Call &call);
    JSValueRef setSecret(const Call &call);
    JSValueRef clearSecret(const Call &call);
    JSValueRef repoIsAvailable(const Call &call);
    JSValueRef repoSelectFolder(const Call &call);
    JSValueRef repoSelectedFolder(const Call &call);
    JSValueRef repoRoot(const Call &call);
    JSValueRef repoHead(const Call &call);
    JSValueRef repoLog(const Call &call);
    JSValueRef repoFiles(const Call &call);
    JSValueRef repoShow(const Call &call);
    JSValueRef repoLogAsync(const Call &call);
    JSValueRef repoFilesAsync(const Call &call);
    JSValueRef repoShowAsync(const Call &call);
    JSValueRef repoTracking(const Call &call);
    JSValueRef repoBranches(const Call &call);
    JSValueRef repoRemotes(const Call &call);
    JSValueRef repoDiffAsync(const Call &call);
    JSValueRef repoCanWrite(const Call &call);
    JSValueRef repoStageAsync(const Call &call);
    JSValueRef repoUnstageAsync(const Call &call);
    JSValueRef repoCommitAsync(const Call &call);
    JSValueRef repoFetchAsync(const Call &call);
    JSValueRef repoPullAsync(const Call &call);
    JSValueRef repoPushAsync(const Call &call);
    JSValueRef repoSwitchAsync(const Call &call);
    JSValueRef repoCreateBranchAsync(const Call &call);
    JSValueRef repoDiscardAsync(const Call &call);
    JSValueRef repoAddRemoteAsync(const Call &call);
    JSValueRef repoSetRemoteURLAsync(const Call &call);
    JSValueRef repoRemoveRemoteAsync(const Call &call);
    JSValueRef fileName(const Call &call);
    JSValueRef filePath(const Call &call);
    JSValueRef language(const Call &call);
    JSValueRef isReadOnly(const Call &call);
    JSValueRef text(const Call &call);
    JSValueRef length(const Call &call);
    JSValueRef lineCount(const Call &call);
    JSValueRef line(const Call &call);
    JSValueRef getRange(const Call &call);
    JSValueRef selection(const Call &call);
    JSValueRef selectionRange(const Call &call);
    JSValueRef caretLine(const Call &call);
    JSValueRef setSelection(const Call &call);
    JSValueRef replaceSelection(const Call &call);
    JSValueRef replaceRange(const Call &call);
    JSValueRef setText(const Call &call);
    JSValueRef insert(const Call &call);
    JSValueRef storeGet(const Call &call);
    JSValueRef storeSet(const Call &call);
    JSValueRef storeRemove(const Call &call);
    JSValueRef storeKeys(const Call &call);
    JSValueRef copyToClipboard(const Call &call);
    JSValueRef exportFile(const Call &call);
    JSValueRef chooseFolder(const Call &call);

private:
    JSValueRef openBuffer(const Call &call, const char *name, const char *textProperty, VirtualSource::Presentation presentation);
    // A promise method's answer: nothing, a promise rejected with the refusal, or, for work
    // that started, a pending promise whose settle function goes into `settle`, where the
    // work's completion finds it on a later turn.
    JSValueRef promise(const Call &call, const std::optional<std::expected<void, QString>> &started,
                       const std::shared_ptr<PluginEventLoop::Settle> &settle);
    const PluginManifest *manifest() const;
    // Whether `path` lies in the window's folder root or one of its workspace folders.
    bool insideWindowFolders(const QString &path) const;
    PluginCredentialsHandlers credentials() const;
    QString pluginName() const;
    // The working copy of the bound repository folder, else of the folder root, looked up
    // afresh: a value to hand to a worker.
    std::optional<GitRepository> repository() const;
    // A synchronous read of the working copy, git run off the main thread (RepositoryReadCache).
    JSValueRef readNow(const Call &call, const QString &key, const QVariant &empty,
                       std::function<QVariant(const GitRepository &)> read);
    // A read as a promise: nothing once unloaded, `empty` without a working copy.
    JSValueRef readLater(const Call &call, const QVariant &empty, std::function<QVariant(const GitRepository &)> read);
    // The write gate's refusal, in its order: the manifest, the user's switch, a working copy.
    std::optional<QString> writeRefusal() const;
    JSValueRef write(const Call &call, std::function<RepositoryOutcome(const GitRepository &)> change);
    // A change the user confirms first; an unanswered or declined question settles "Cancelled.".
    JSValueRef confirmedWrite(const Call &call, const QString &title, const QString &message,
                              std::function<RepositoryOutcome(const GitRepository &)> change);
    JSValueRef writeSettled(const RepositoryOutcome &outcome);
    // Starts what the first command query will need, for a plug-in that may make one.
    void prepareCommandQueries();

    PluginRuntime *m_runtime;
    PluginHostHandlers m_handlers;
    PluginEditorAPI m_editor;
    PluginHostServices m_services;
    PluginNetworkAccess m_network;
    std::optional<QString> m_selectedRepositoryFolder;
    RepositoryReadCache m_repositoryReads;
    // This plug-in's command queries whose tool has not ended; the workers that run them count
    // theirs down, and may outlive the bridge.
    std::shared_ptr<std::atomic<int>> m_queriesInFlight = std::make_shared<std::atomic<int>>(0);
    std::stop_source m_queryStop;
};
