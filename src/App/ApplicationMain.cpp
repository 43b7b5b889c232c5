#include "App/ApplicationMain.h"

#include "App/AgentPanelPage.h"
#include "App/CommandLine.h"
#include "App/EditorWindowView.h"
#include "App/FrameProbe.h"
#include "App/HalvenorApp.h"
#include "App/MessageBoxAlertPresenter.h"
#include "App/StallTimedApplication.h"
#include "App/StartupProbe.h"
#include "App/VaultAccess.h"
#include "Core/Documents/LaunchFileReads.h"
#include "Core/Settings/LegacyDefaults.h"
#include "Core/Vault/VaultController.h"
#include "Core/Documents/SymbolRefresh.h"
#include "Core/Updates/AppUpdateChecker.h"
#include "Core/Plugins/WebImportProgram.h"
#include "Core/Workspace/WindowPlugins.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Editor/EditorSession.h"
#include "Highlight/SymbolExtractor.h"
#include "Highlight/SyntaxHighlighter.h"
#include "Platform/AppIdentity.h"
#include "Platform/AtomicFile.h"
#include "Platform/CryptoLibrary.h"
#include "Platform/DesktopAppearance.h"
#include "Platform/InstanceChannel.h"
#include "Platform/Resources.h"
#include "Platform/TerminationSignals.h"
#include "Platform/UserDefaults.h"
#include "Terminal/TerminalViewEmulator.h"
#include "Views/FileDialogPanelPresenter.h"
#include "Views/FirstPaint.h"
#include "Views/Plugins/PluginPanelPage.h"
#include "Views/Plugins/PluginPanelView.h"
#include "Views/RightDockView.h"
#include "Views/Terminal/CommandLineAgentPanelView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QPointer>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// A window that cannot paint (minimised, on no screen) lets go of them after this long.
constexpr int discardUntakenReadsMs = 2000;

QStringList arguments(int argc, char *argv[])
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list << QFile::decodeName(argv[i]);
    return list;
}

void printError(const QString &message)
{
    std::fprintf(stderr, "halvenor: %s\n", message.toLocal8Bit().constData());
}

// The start-up's claim on the single-instance channel: either this launch handed its paths to
// the running instance (and is done), or it holds the lock until it listens itself.
struct InstanceClaim {
    std::optional<QString> socketPath;
    std::unique_ptr<QLockFile> lock;
    bool handedOver = false;
    std::optional<QString> failure;
};

InstanceClaim claimInstance(const QStringList &paths)
{
    InstanceClaim claim;
    const std::expected<QString, InstanceChannelError> path = InstanceChannel::defaultSocketPath();
    if (!path) {
        // Without a private folder for the socket this launch runs on its own.
        printError(path.error().message);
        return claim;
    }
    claim.socketPath = *path;
    claim.lock = std::make_unique<QLockFile>(InstanceChannel::lockPath(*path));
    // A starting instance holds it until it listens, however slowly its display comes up; one
    // that died holding it leaves a lock that is taken over.
    claim.lock->setStaleLockTime(0);
    claim.lock->tryLock(InstanceChannel::answerTimeoutMs * 4);
    const std::expected<bool, InstanceChannelError> handed = InstanceChannel::handOver(*path, paths);
    if (!handed)
        claim.failure = handed.error().message;
    else
        claim.handedOver = *handed;
    return claim;
}

// The web-page import program, installed beside the PDF module; a program run from its build
// tree starts the one built with it.
QString webImportProgramPath()
{
    const QString program = QCoreApplication::applicationDirPath();
    return Resources::runsFromBuildTree(program, QStringLiteral(HALVENOR_BUILD_TREE))
               ? QStringLiteral(HALVENOR_BUILT_WEBIMPORT)
               : program + QStringLiteral("/../" HALVENOR_MODULE_DIR "/halvenor-webimport");
}

void installApplicationParts()
{
    SyntaxHighlighter::installAsDocumentHighlighting();
    EditorSession::installAsDocumentSessions();
    TerminalViewEmulator::installAsTerminalEmulators();
    RightDockView::setPageMaker(SidebarPanel::Kind::agent, [](Workspace &workspace, const SidebarPanel &) -> QWidget * {
        return AgentPanelPage::make(workspace);
    });
    RightDockView::setPageMaker(SidebarPanel::Kind::cli, [](Workspace &workspace, const SidebarPanel &panel) -> QWidget * {
        const std::optional<CommandLineAgent> agent = panel.commandLineAgent();
        return agent ? new CommandLineAgentPanelView(workspace, *agent) : nullptr;
    });
    RightDockView::setPageMaker(SidebarPanel::Kind::plugin, [](Workspace &workspace, const SidebarPanel &panel) -> QWidget * {
        return PluginPanelPage::make(workspace, panel.pluginPanelKey());
    });
    SymbolRefresh::setExtractor([](QStringView text, const LanguageDefinition &language) {
        return SymbolExtractor::symbols(text, language);
    });
}

// Reads that no document took (a folder's, or a file the window asked about and was told no)
// go once the first window shows its document; what the start-up left for later starts then.
void finishStartUpAfterPaint(EditorWindowView &window)
{
    FirstPaint::watch(
        window,
        [] {
            LaunchFileReads::discard();
            CryptoLibrary::preload();
        },
        [watched = QPointer<EditorWindowView>(&window)] { return watched && !watched->workspace().documents().isEmpty(); },
        discardUntakenReadsMs);
}

} // namespace

namespace ApplicationMain {

int run(int argc, char *argv[], Edition::Kind edition)
{
    Edition::setCurrent(edition);
    // Before any file is written: a save past the file-size limit then fails like one on a full
    // disk, instead of ending the program and the unsaved text with it.
    AtomicFile::ignoreFileSizeSignal();

    // Answered before the application object exists, so it works without a display.
    const std::expected<CommandLine, CommandLine::Error> line = CommandLine::parse(arguments(argc, argv), QDir::currentPath());
    if (!line) {
        printError(line.error().message);
        return 2;
    }
    if (line->showsVersion) {
        std::printf("%s %s\n", AppIdentity::displayName, HALVENOR_VERSION);
        return 0;
    }
    if (line->showsHelp) {
        std::fputs(CommandLine::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }

    // Before the first window loads its plug-ins.
    WindowPlugins::setLeavesOutUserPlugins(line->leavesOutUserPlugins);
    InstanceClaim claim = claimInstance(line->paths);
    if (claim.handedOver)
        return 0;
    if (claim.failure) {
        printError(*claim.failure);
        return 1;
    }

    // The files' reads overlap the building of the application and its window, which would
    // otherwise come first and the reads after, all on this thread.
    LaunchFileReads::start(line->paths, Workspace::backgroundReadThreshold);
    StallTimedApplication app(argc, argv);
    AppIdentity::applyTo(app);
    // The window's colours wait for the desktop's answer; asked now, it comes while the
    // window is built.
    DesktopAppearance::startReading();
    // Before anything reads a preference, so that everything reads the adopted ones.
    LegacyDefaults::migrateIfNeeded(UserDefaults::standard(), QString::fromLatin1(AppIdentity::applicationId),
                                    LegacyDefaults::candidateDomains());
    installApplicationParts();
    WebImportProgram webImport(webImportProgramPath());
    webImport.install();
    MessageBoxAlertPresenter alerts;
    FileDialogPanelPresenter filePanels;
    WorkspaceRegistry::shared().setApplicationPresenters({&alerts, &filePanels, nullptr});
    VaultController::setSharedPresenters({&alerts, &filePanels, nullptr});

    HalvenorApp halvenor(WorkspaceRegistry::shared());
    VaultAccess vault(halvenor.openWindowAction());
    Workspace::setVaultOpener(&VaultAccess::open);
    // An installed release starts once this program has quit as Quit does, questions and all.
    AppUpdateChecker::shared().setQuit([&halvenor] { return halvenor.quit(); });
    std::unique_ptr<InstanceChannel> channel;
    if (claim.socketPath) {
        channel = std::make_unique<InstanceChannel>(*claim.socketPath);
        if (const auto listening = channel->listen(); !listening)
            printError(listening.error().message);
        QObject::connect(channel.get(), &InstanceChannel::pathsReceived, &halvenor, &HalvenorApp::receive);
    }
    claim.lock.reset();

    // A logout, `kill` or Ctrl+C ends the program through the same path as Quit, with nobody
    // there to answer its questions.
    TerminationSignals::onSignals([&halvenor] { halvenor.quit(AppDelegate::Questions::none); });

    QList<QUrl> launchFiles;
    for (const QString &path : line->paths)
        launchFiles << QUrl::fromLocalFile(path);
    if (!launchFiles.isEmpty())
        halvenor.delegate().open(launchFiles);
    EditorWindowView &firstWindow = *halvenor.openEditorWindow();
    finishStartUpAfterPaint(firstWindow);
    StartupProbe::watch(firstWindow);
    FrameProbe::install();
    const int status = app.exec();
    LaunchFileReads::discard();
    Workspace::setVaultOpener({});
    WorkspaceRegistry::shared().setApplicationPresenters({});
    VaultController::setSharedPresenters({});
    AppUpdateChecker::shared().setQuit({});
    return status;
}

} // namespace ApplicationMain
