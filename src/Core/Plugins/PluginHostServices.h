#pragma once

#include "Core/Plugins/PluginActionState.h"
#include "Core/Plugins/PluginCallResult.h"
#include "Core/Plugins/PluginHostHandlers.h"

#include <QString>
#include <QVariant>

#include <expected>
#include <functional>
#include <optional>

// The small services of the host object: the plug-in's store, the clipboard, saving a text
// where the user chooses, choosing a folder and importing a web page. Arguments arrive as the
// script converter hands them. A service whose handler is unset refuses with a message that
// begins "This build cannot". Main thread only.
class PluginHostServices {
public:
    // The calling plug-in, or none once it has been unloaded.
    using StateProvider = std::function<std::optional<PluginActionState>()>;
    // Settles the promise `importWebPage` made: with the page map, or with null (a QVariant
    // holding nullptr). Called once, on a later turn; it must hold its promise weakly.
    using ImportSettler = std::function<void(const QVariant &page)>;

    // `lent` gives the store and the clipboard, export and folder handlers, read at each call;
    // it must outlive the services.
    PluginHostServices(StateProvider state, const PluginHostHandlers &lent);

    // The stored string, or nothing (an invalid QVariant); a store that keeps nothing refuses.
    PluginCallResult storeGet(const QVariant &key) const;
    // Nothing on success, else the store's refusal as a string (not thrown).
    QVariant storeSet(const QVariant &key, const QVariant &value);
    void storeRemove(const QVariant &key);
    // The keys in code-point order; a store that keeps nothing refuses.
    PluginCallResult storeKeys() const;

    PluginCallResult copyToClipboard(const QVariant &text);
    // options {name, text}: true when the file was written.
    PluginCallResult exportFile(const QVariant &options);
    // options {message?}: the chosen path, or "".
    PluginCallResult chooseFolder(const QVariant &options);

    // Nothing when the plug-in is unloaded (the script gets no promise), the text its promise is
    // rejected with, or a started import: the window opens on a later turn, so the promise is
    // returned first, and `settle` receives the page or null.
    std::optional<std::expected<void, QString>> importWebPage(ImportSettler settle);

private:
    StateProvider m_state;
    const PluginHostHandlers &m_lent;
};
