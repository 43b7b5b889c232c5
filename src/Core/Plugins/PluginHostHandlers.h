#pragma once

#include "Core/Documents/VirtualSource.h"
#include "Core/Languages/LanguageDefinition.h"
#include "Core/Plugins/PluginSecret.h"
#include "Core/Plugins/PluginTerminalRequest.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <JavaScriptCore/JSBase.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class PluginEditorTarget;
class PluginStore;

// What the window and the plug-in manager lend one plug-in's host object. Every member may
// stay empty: the methods that need it then refuse with a sentence beginning "This build
// cannot". Main thread only.
struct PluginHostHandlers {
    // The active editor, asked afresh at every call and never kept.
    std::function<PluginEditorTarget *()> resolveTarget;
    // The window's folder (a path), if it has one.
    std::function<std::optional<QString>()> folderRoot;
    // The window's workspace folders in its order: display name and path.
    std::function<QList<std::pair<QString, QString>>()> workspaceFolders;
    std::function<void(const QString &path)> openFile;
    // Opens a read-only plug-in buffer; the text of the failure when the window refuses it.
    std::function<std::optional<QString>(const VirtualSource &source, const QString &name, const QString &text,
                                         const std::optional<LanguageDefinition> &language)>
        openVirtual;
    std::function<void(const QString &pluginID)> openPluginSettings;
    std::function<void(const QUrl &url)> openExternalURL;

    std::function<bool()> networkAllowed;
    std::function<bool()> gitWriteAllowed;
    std::function<bool()> terminalRunAllowed;
    std::function<bool()> commandQueryAllowed;
    // Types a request into a terminal; the text of the failure, if any.
    std::function<std::optional<QString>(const PluginTerminalRequest &request)> runInTerminal;

    // Modal questions and panels: the host's watchdog does not count the time they take.
    std::function<bool(const QString &title, const QString &message)> confirm;
    std::function<void(const QString &text)> clipboard;
    std::function<bool(const QString &name, const QString &text)> exportFile;
    std::function<std::optional<QString>(const QString &message)> chooseFolder;

    std::shared_ptr<PluginStore> store;

    // Credentials: the stored value, if any; storing and erasing one give the failure text.
    std::function<std::optional<QString>(const PluginSecret &secret)> secret;
    std::function<std::optional<QString>(const PluginSecret &secret, const QString &value)> writeSecret;
    std::function<std::optional<QString>(const PluginSecret &secret)> eraseSecret;

    // Stands in for the network (tests): takes the script's request once the manifest's hosts
    // and the user's consent would let it go out, and returns the promise of the response.
    // Unset, the host object sends requests itself over the program's network session.
    std::function<JSValueRef(JSContextRef context, JSValueRef request)> fetch;
};
