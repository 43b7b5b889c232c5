#include "Core/Plugins/PluginManager.h"

#include "Core/Plugins/PluginPreviewSource.h"

namespace {

// The part of the name after its last dot; none for a name without one, or with its only dot
// first (a hidden file's name is no extension).
QString pathExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.mid(dot + 1) : QString();
}

} // namespace

void PluginManager::setPreviewSources(const QList<PluginPreviewSource *> &sources)
{
    m_previewSources = sources;
    emit changed();
}

std::optional<PluginPreviewProvider> PluginManager::preview(const QString &fileName, const QString &languageID) const
{
    const QString extension = pathExtension(fileName).toLower();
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
