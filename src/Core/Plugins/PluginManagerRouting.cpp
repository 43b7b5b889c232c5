/*
 * Looks up the runtime or preview source behind an identifier on each call and passes the call on.
 * Commands, context-menu items and merges find their owner by plug-in id through `runtime()`.
 * Panel events go through `panel()`, which searches the loaded runtimes for the window's panel id
 * and returns the runtime together with the `panelID` that its own calls take. Nothing is cached
 * here, so an item kept across a reload either meets the current runtime or gets the answer for a
 * missing one. Menus, panels and previews keep load order, which also settles which of two equal
 * ids wins.
 */
#include "Core/Plugins/PluginManager.h"

#include "Core/Plugins/GitRepository.h"
#include "Core/Plugins/PluginPreviewSource.h"
#include "Core/Plugins/PluginStore.h"
#include "Platform/FilePaths.h"

// Routing: each action that concerns a plug-in goes to the runtime of the plug-in that owns it,
// and its failure comes back as a sentence that names the plug-in.

namespace {

QString notLoaded(const QString &pluginName)
{
    return QStringLiteral("“%1” is not loaded.").arg(pluginName);
}

std::optional<QString> namedFailure(const QString &pluginName, const std::optional<QString> &failure)
{
    if (!failure)
        return std::nullopt;
    return pluginName + QStringLiteral(": ") + *failure;
}

// Location and kind must both match, and an item that lists no extensions then serves every target
// of that kind. Only the target's extension is lower-cased, so an entry in the item's list has to
// be lower case to match.
bool itemServes(const PluginRuntime::ContextMenuItem &item, PluginContextLocation location,
                const PluginContextTarget &target)
{
    if (!item.locations.contains(location) || !item.kinds.contains(target.kind))
        return false;
    if (item.extensions.isEmpty())
        return true;
    // A folder never matches an item that asks for extensions.
    return target.kind == PluginContextTargetKind::file
        && item.extensions.contains(FilePaths::extension(target.url.fileName()).toLower());
}

} // namespace

std::optional<QString> PluginManager::run(const PluginRuntime::Command &command)
{
    PluginRuntime *owner = runtime(command.pluginID);
    if (!owner)
        return notLoaded(command.pluginName);
    const std::optional<QString> failure = owner->run(command.id);
    if (failure)
        emit changed();
    return namedFailure(command.pluginName, failure);
}

std::optional<QString> PluginManager::run(const PluginRuntime::ContextMenuItem &item, const QVariantMap &target)
{
    PluginRuntime *owner = runtime(item.pluginID);
    if (!owner)
        return notLoaded(item.pluginName);
    const std::optional<QString> failure = owner->run(item.id, target);
    if (failure)
        emit changed();
    return namedFailure(item.pluginName, failure);
}

QList<PluginContextMenuGroup> PluginManager::contextMenuGroups(PluginContextLocation location,
                                                               const PluginContextTarget &target) const
{
    QList<PluginContextMenuGroup> groups;
    for (const std::unique_ptr<PluginRuntime> &runtime : m_runtimes) {
        // The group is built first and added only if an item serves the target, so the menu gets
        // no empty heading for a plug-in.
        PluginContextMenuGroup group{runtime->bundle().id(), runtime->bundle().manifest.name, {}};
        for (const PluginRuntime::ContextMenuItem &item : runtime->contextMenuItems())
            if (itemServes(item, location, target))
                group.items.append(item);
        if (!group.items.isEmpty())
            groups.append(group);
    }
    return groups;
}

QList<PluginPanel> PluginManager::panels(PanelSide side) const
{
    QList<PluginPanel> found;
    for (const std::unique_ptr<PluginRuntime> &runtime : m_runtimes)
        for (const PluginPanel &panel : runtime->panels())
            if (panel.side == side)
                found.append(panel);
    return found;
}

// The first match in load order wins. The runtime pointer is borrowed and good only until the next
// reload, while the panel is a copy.
std::optional<std::pair<PluginRuntime *, PluginPanel>> PluginManager::panel(const QString &id) const
{
    for (const std::unique_ptr<PluginRuntime> &runtime : m_runtimes)
        for (const PluginPanel &panel : runtime->panels())
            if (panel.id() == id)
                return std::pair{runtime.get(), panel};
    return std::nullopt;
}

PluginManager::SelectResult PluginManager::select(const QString &panelID, const QString &itemID)
{
    const auto found = panel(panelID);
    // `handled` stays false both for an unknown panel and for one whose runtime takes no
    // selections. Once the runtime has been asked it is true, even if the call failed.
    if (!found || !found->first->selects(found->second.panelID))
        return {};
    const std::optional<QString> failure = found->first->select(found->second.panelID, itemID);
    emit changed();
    // The name comes from the copied panel, so it can still be read if the call or a `changed`
    // listener caused the runtime to be let go.
    return {true, namedFailure(found->second.pluginName, failure)};
}

// Unlike `select()` and `submit()`, this does not emit `changed`. A panel that is gone gives no
// failure text, just as a successful change does.
std::optional<QString> PluginManager::change(const QString &panelID, const QString &fieldID, const QString &value)
{
    const auto found = panel(panelID);
    if (!found)
        return std::nullopt;
    return namedFailure(found->second.pluginName, found->first->change(found->second.panelID, fieldID, value));
}

std::optional<QString> PluginManager::submit(const QString &panelID, const QString &fieldID, const QString &value)
{
    const auto found = panel(panelID);
    if (!found)
        return std::nullopt;
    const std::optional<QString> failure = found->first->submit(found->second.panelID, fieldID, value);
    emit changed();
    return namedFailure(found->second.pluginName, failure);
}

bool PluginManager::handlesMerge(const QString &pluginID, const QString &key) const
{
    const PluginRuntime *owner = runtime(pluginID);
    return owner && owner->merges(key);
}

void PluginManager::flushStores()
{
    for (const std::unique_ptr<PluginRuntime> &runtime : m_runtimes)
        if (const std::shared_ptr<PluginStore> &store = runtime->store())
            store->waitForWrites();
}

// None covers three cases: no provider set, no folder open, and a folder for which no repository
// is found.
std::optional<QString> PluginManager::repositoryRoot() const
{
    const std::optional<QString> folder = m_folderRootProvider ? m_folderRootProvider() : std::nullopt;
    if (!folder)
        return std::nullopt;
    const std::optional<GitRepository> repository = GitRepository::discover(*folder);
    return repository ? std::optional<QString>(repository->root()) : std::nullopt;
}

// The list borrows its sources, so each must stay alive until the list is replaced.
void PluginManager::setPreviewSources(const QList<PluginPreviewSource *> &sources)
{
    m_previewSources = sources;
    emit changed();
}

std::optional<PluginPreviewProvider> PluginManager::preview(const QString &fileName, const QString &languageID) const
{
    const QString extension = FilePaths::extension(fileName).toLower();
    // This picks one test for the whole search. "Notes.MD" is looked up as "md" only, and if no
    // preview lists it the language is not tried as a second chance; "README" with the language
    // "Markdown" is looked up as "markdown".
    const bool byExtension = !fileName.isEmpty() && !extension.isEmpty();
    const QString language = languageID.toLower();
    for (const PluginPreviewSource *source : m_previewSources)
        for (const PluginPreviewProvider &provider : source->previews())
            if (byExtension ? provider.fileExtensions.contains(extension) : provider.languageIDs.contains(language))
                return provider;
    return std::nullopt;
}

std::optional<std::pair<PluginPreviewSource *, PluginPreviewProvider>> PluginManager::preview(const QString &key) const
{
    for (PluginPreviewSource *source : m_previewSources)
        for (const PluginPreviewProvider &provider : source->previews())
            if (provider.key() == key)
                return std::pair{source, provider};
    return std::nullopt;
}
