/*
 * Passes each import request to the one presenter installed for the whole program, or completes it
 * before returning when there is none.
 */
#include "Core/Plugins/PluginWebImport.h"

namespace {

PluginWebImport::Presenter &installedWebImportPresenter()
{
    // Built on first use, so it is ready even for a call made during static initialisation.
    static PluginWebImport::Presenter presenter;
    return presenter;
}

} // namespace

namespace PluginWebImport {

void present(const QString &pluginName, Completion completion)
{
    if (const Presenter &presenter = installedWebImportPresenter())
        presenter(pluginName, std::move(completion));
    else
        completion(std::nullopt);
}

void setPresenter(Presenter presenter)
{
    installedWebImportPresenter() = std::move(presenter);
}

} // namespace PluginWebImport
