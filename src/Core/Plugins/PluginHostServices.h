#pragma once

#include "Core/Plugins/PluginActionState.h"
#include "Core/Plugins/PluginCallResult.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class PluginStore;

// The small services of the host object: the plug-in's store, the clipboard, saving a text
// where the user chooses, choosing a folder and importing a web page. Arguments arrive as the
// script converter hands them. A service whose handler is unset refuses with a message that
// begins "This build cannot". Main thread only.
class PluginHostServices {
public:
    // The calling plug-in, or none once it has been unloaded.
    using StateProvider = std::function<std::optional<PluginActionState>()>;
    using ClipboardHandler = std::function<void(const QString &text)>;
    // Saves `text` where the user chooses, suggesting `fileName`; false when cancelled or failed
    // (after telling the user).
    using ExportHandler = std::function<bool(const QString &fileName, const QString &text)>;
    // The chosen folder's path, or none when the user cancelled.
    using FolderHandler = std::function<std::optional<QString>(const QString &message)>;
    // Settles the promise `importWebPage` made: with the page map, or with null (a QVariant
    // holding nullptr). Called once, on a later turn; it must hold its promise weakly.
    using ImportSettler = std::function<void(const QVariant &page)>;

    explicit PluginHostServices(StateProvider state);

    void setStore(std::shared_ptr<PluginStore> store) { m_store = std::move(store); }
    void setClipboardHandler(ClipboardHandler handler) { m_clipboard = std::move(handler); }
    void setExportHandler(ExportHandler handler) { m_export = std::move(handler); }
    void setChooseFolderHandler(FolderHandler handler) { m_chooseFolder = std::move(handler); }

    // The stored string, or null.
    QVariant storeGet(const QVariant &key) const;
    // Null on success, else the store's refusal as a string (not thrown).
    QVariant storeSet(const QVariant &key, const QVariant &value);
    void storeRemove(const QVariant &key);
    // The keys in code-point order.
    QVariant storeKeys() const;

    PluginCallResult copyToClipboard(const QVariant &text);
    // options {name, text}: true when the file was written.
    PluginCallResult exportFile(const QVariant &options);
    // options {message?}: the chosen path, or "".
    PluginCallResult chooseFolder(const QVariant &options);

    // How `importWebPage` answers: nothing at all (the plug-in is unloaded), a promise rejected
    // with a message, or a pending promise that `settle` will settle.
    enum class ImportStart {
        nothing,
        rejected,
        pending,
    };
    // Opens the import window on a later turn, so the promise is returned first; `rejection`
    // receives the message when the call is refused.
    ImportStart importWebPage(ImportSettler settle, QString *rejection = nullptr);

private:
    StateProvider m_state;
    std::shared_ptr<PluginStore> m_store;
    ClipboardHandler m_clipboard;
    ExportHandler m_export;
    FolderHandler m_chooseFolder;
};
