/*
 * Passes the window's plug-in calls on without checks or state of its own, all but
 * pluginContextTarget through m_plugins, which must therefore exist before they are called.
 */
#include "Core/Workspace/Workspace.h"

#include "Core/Workspace/WindowPlugins.h"

// The window's plug-ins, which WindowPlugins builds and lends the window to.

PluginManager &Workspace::plugins() const
{
    return m_plugins->manager();
}

void Workspace::reconcileRightDock()
{
    m_plugins->reconcileRightDock();
}

std::optional<PluginContextTarget> Workspace::pluginContextTarget(const EditorDocument &document)
{
    // Asks the class and not m_plugins, so the answer depends on the document and not on this
    // window's plug-ins.
    return WindowPlugins::contextTarget(document);
}

void Workspace::run(const PluginRuntime::Command &plugin)
{
    m_plugins->run(plugin);
}

void Workspace::run(const PluginRuntime::ContextMenuItem &plugin, const PluginContextTarget &on, PluginContextLocation at)
{
    m_plugins->run(plugin, on, at);
}

void Workspace::installPluginPanel()
{
    m_plugins->installPluginPanel();
}

void Workspace::install(const PluginCatalogItem &catalogItem, PluginInstallCompletion completion)
{
    // The completion is given away here and must not be used after this call.
    m_plugins->install(catalogItem, std::move(completion));
}

void Workspace::install(const RecommendedPlugin &recommended, PluginInstallCompletion completion)
{
    m_plugins->install(recommended, std::move(completion));
}

void Workspace::showPluginManager(const std::optional<QString> &selectedPluginID)
{
    m_plugins->showPluginManager(selectedPluginID);
}

void Workspace::showPluginCatalog()
{
    m_plugins->showPluginCatalog();
}
