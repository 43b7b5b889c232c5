#include "Core/Plugins/PluginManager.h"

#include "Core/Plugins/PluginPreferences.h"
#include "Core/Plugins/PluginPreviewSource.h"
#include "Platform/FilePaths.h"

PluginManager::PluginManager(Setup setup, QObject *parent) : QObject(parent), m_setup(std::move(setup)) {}

PluginManager::PluginManager(QObject *parent) : QObject(parent) {}

PluginManager::~PluginManager() = default;

bool PluginManager::ask(AlertPresenter &, const QString &, const QString &, const PluginBundle &) { return false; }

std::optional<QString> PluginManager::chooseFolder(FilePanelPresenter &, const QString &, const PluginBundle &)
{
    return std::nullopt;
}

bool PluginManager::exportText(FilePanelPresenter &, AlertPresenter &, const QString &, const QString &,
                               const PluginBundle &)
{
    return false;
}

void PluginManager::reload() {}

QList<PluginRuntime *> PluginManager::runtimes() const { return {}; }

PluginRuntime *PluginManager::runtime(const QString &) const { return nullptr; }

bool PluginManager::isEmpty() const { return true; }

QList<PluginBundle> PluginManager::installed() const { return {}; }

void PluginManager::createDirectoryIfNeeded() const {}

std::optional<QString> PluginManager::run(const PluginRuntime::Command &) { return std::nullopt; }

std::optional<QString> PluginManager::run(const PluginRuntime::ContextMenuItem &, const QVariantMap &)
{
    return std::nullopt;
}

QList<PluginContextMenuGroup> PluginManager::contextMenuGroups(PluginContextLocation, const PluginContextTarget &) const
{
    return {};
}

QList<PluginPanel> PluginManager::panels(PanelSide) const { return {}; }

std::optional<std::pair<PluginRuntime *, PluginPanel>> PluginManager::panel(const QString &) const { return std::nullopt; }

PluginManager::SelectResult PluginManager::select(const QString &, const QString &) { return {}; }

std::optional<QString> PluginManager::change(const QString &, const QString &, const QString &) { return std::nullopt; }

std::optional<QString> PluginManager::submit(const QString &, const QString &, const QString &) { return std::nullopt; }

bool PluginManager::handlesMerge(const QString &, const QString &) const { return false; }

void PluginManager::flushStores() {}

std::optional<QString> PluginManager::repositoryRoot() const { return std::nullopt; }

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

PluginHostHandlers PluginManager::handlersFor(const PluginBundle &, const std::shared_ptr<PluginStore> &) { return {}; }

void PluginManager::retire(std::vector<std::unique_ptr<PluginRuntime>>) {}
