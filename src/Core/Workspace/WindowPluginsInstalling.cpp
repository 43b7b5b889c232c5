#include "Core/Workspace/WindowPlugins.h"

#include "Core/Plugins/PluginArchive.h"
#include "Core/Plugins/PluginCatalogClient.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Plugins/PluginManifest.h"
#include "Core/Plugins/RecommendedPlugin.h"
#include "Core/Window/Alert.h"
#include "Core/Window/WindowAlertPresenter.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/MainThread.h"

#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent>

// The window's three ways of installing a plug-in: a folder or package the user chose, an entry
// of the reviewed catalogue, and a plug-in the welcome screen recommends. All end in the
// manager's install, and ask before an installed copy is replaced.

namespace {

std::optional<PluginCatalogSite> &heldCatalogSite()
{
    static std::optional<PluginCatalogSite> site;
    return site;
}

PluginInstallError catalogRefusal(const PluginCatalogError &error)
{
    return PluginInstallError::saying(error.description());
}

PluginInstallError catalogRefusal(PluginCatalogError::Kind kind, std::optional<QString> text = std::nullopt)
{
    return catalogRefusal(PluginCatalogError::of(kind, std::move(text)));
}

PluginInstallError windowGone()
{
    return PluginInstallError::saying(QStringLiteral("This window has gone."));
}

// Told on a later turn, as every completion of an install is.
void tellLater(const PluginInstallCompletion &completion, const PluginInstallError &error)
{
    MainThread::post([completion, error] { completion(std::unexpected(error)); });
}

// A package by its name in any letter case; a file of any other name is refused by the
// package check with the name it needs.
bool isPackage(const QString &path)
{
    return QFileInfo(path).fileName().toLower().endsWith(u".halvenorplugin.zip"_qs) || !QFileInfo(path).isDir();
}

using Prepared = std::expected<std::shared_ptr<PreparedPluginArchive>, PluginArchiveError>;

// Checks and unpacks a package on a worker, since unpacking up to 20 MB takes longer than a
// frame; `done` is told on the main thread.
void prepareElsewhere(const QString &path, std::function<void(const Prepared &)> done)
{
    (void)QtConcurrent::run([path, done = std::move(done)] {
        std::expected<PreparedPluginArchive, PluginArchiveError> prepared = PluginArchive::prepare(path);
        const Prepared shared = prepared ? Prepared(std::make_shared<PreparedPluginArchive>(std::move(*prepared)))
                                         : Prepared(std::unexpected(prepared.error()));
        MainThread::post([shared, done] { done(shared); });
    });
}

void tellHowItWent(Workspace &workspace, const std::expected<PluginBundle, PluginInstallError> &installed)
{
    if (installed)
        workspace.presentInformation(QStringLiteral("“%1” is installed.").arg(installed->manifest.name),
                                     QStringLiteral("Its commands are in the Plugins menu."));
    else if (!installed.error().isCancelled)
        workspace.presentError(QStringLiteral("Could not install that plugin.\n\n") + installed.error().description());
}

} // namespace

PluginCatalogSite WindowPlugins::catalogSite()
{
    const std::optional<PluginCatalogSite> &site = heldCatalogSite();
    return site ? *site : PluginCatalogSite::program();
}

void WindowPlugins::setCatalogSite(std::optional<PluginCatalogSite> site)
{
    heldCatalogSite() = std::move(site);
}

std::expected<PluginBundle, PluginInstallError> WindowPlugins::install(const QString &folder)
{
    std::expected<PluginBundle, PluginInstallError> installed = manager().install(folder, false);
    if (installed || !installed.error().isDuplicate())
        return installed;
    Alert question;
    question.messageText = QStringLiteral("Replace the installed copy?");
    question.informativeText = QStringLiteral("A plugin is already installed at “%1”. Replacing it discards the installed one.")
                                   .arg(QFileInfo(folder).fileName());
    question.buttons = {QStringLiteral("Replace"), QStringLiteral("Cancel")};
    if (m_alerts.present(question) != 0)
        return std::unexpected(PluginInstallError::cancelled());
    return manager().install(folder, true);
}

void WindowPlugins::installPluginPanel()
{
    FilePanelPresenter::ItemPanel panel;
    panel.message = QStringLiteral("Choose a .halvenorplugin folder or .halvenorplugin.zip file to install.");
    panel.prompt = QStringLiteral("Install");
    const std::optional<QUrl> chosen = m_filePanels.chooseItem(panel);
    if (!chosen || !chosen->isLocalFile())
        return;
    const QString path = chosen->toLocalFile();
    if (!isPackage(path)) {
        tellHowItWent(m_workspace, install(path));
        return;
    }
    const QPointer<WindowPlugins> window(this);
    prepareElsewhere(path, [window](const Prepared &prepared) {
        if (!window)
            return;
        // The unpacked folder goes when `prepared` does, after the install has copied it.
        tellHowItWent(window->m_workspace, prepared ? window->install((*prepared)->bundlePath())
                                                    : std::unexpected(PluginInstallError::saying(prepared.error().message())));
    });
}

void WindowPlugins::install(const PluginCatalogItem &item, PluginInstallCompletion completion)
{
    const PluginCatalogRelease &release = item.currentRelease();
    if (release.apiVersion > PluginManifest::supportedAPIVersion) {
        tellLater(completion, catalogRefusal(PluginCatalogError::Kind::unsupportedRelease, release.minimumAppVersion));
        return;
    }
    const QPointer<WindowPlugins> window(this);
    PluginCatalogClient(catalogSite()).download(
        release, [window, identifier = item.identifier, version = release.version, completion](const auto &downloaded) {
            if (!window)
                return completion(std::unexpected(windowGone()));
            if (!downloaded)
                return completion(std::unexpected(catalogRefusal(downloaded.error())));
            // The download is kept until its package has been unpacked.
            prepareElsewhere((*downloaded)->path(), [window, archive = *downloaded, identifier, version,
                                                     completion](const Prepared &prepared) {
                if (!window)
                    return completion(std::unexpected(windowGone()));
                if (!prepared)
                    return completion(std::unexpected(PluginInstallError::saying(prepared.error().message())));
                const std::expected<PluginBundle, PluginLoadError> bundle = PluginBundle::read((*prepared)->bundlePath());
                if (!bundle)
                    return completion(std::unexpected(PluginInstallError::of(bundle.error())));
                // The reviewed digest vouches for the entry's plug-in at the entry's version alone.
                if (bundle->id() != identifier || bundle->manifest.version != version)
                    return completion(std::unexpected(catalogRefusal(PluginCatalogError::Kind::checksumMismatch)));
                completion(window->install((*prepared)->bundlePath()));
            });
        });
}

void WindowPlugins::install(const RecommendedPlugin &recommended, PluginInstallCompletion completion)
{
    const QPointer<WindowPlugins> window(this);
    PluginCatalogClient(catalogSite()).load([window, recommended, completion](const auto &catalog) {
        if (!window)
            return completion(std::unexpected(windowGone()));
        if (!catalog)
            return completion(std::unexpected(catalogRefusal(catalog.error())));
        const std::optional<PluginCatalogItem> item = recommended.item(*catalog);
        if (!item)
            return completion(std::unexpected(catalogRefusal(PluginCatalogError::Kind::notListed, recommended.name)));
        window->install(*item, completion);
    });
}
