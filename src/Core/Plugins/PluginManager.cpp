#include "Core/Plugins/PluginManager.h"

#include "Core/Plugins/PluginPreviewSource.h"
#include "Platform/FilePaths.h"

void PluginManager::setPreviewSources(const QList<PluginPreviewSource *> &sources)
{
    m_previewSources = sources;
    emit changed();
}

std::optional<PluginPreviewProvider> PluginManager::preview(const QString &fileName, const QString &languageID) const
{
    const QString extension = FilePaths::extension(fileName).toLower();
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
