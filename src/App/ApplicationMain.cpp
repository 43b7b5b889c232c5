#include "App/ApplicationMain.h"

#include "App/ApplicationCommands.h"
#include "App/EditorWindow.h"
#include "App/FileDialogFolderPanelPresenter.h"
#include "App/MessageBoxAlertPresenter.h"
#include "Editor/EditorSession.h"
#include "Highlight/SymbolExtractor.h"
#include "Highlight/SyntaxHighlighter.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Settings/LegacyDefaults.h"
#include "Core/Workspace/SymbolRefresh.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/TerminationSignals.h"
#include "Platform/AppIdentity.h"
#include "Platform/AtomicFile.h"
#include "Platform/CommandRegistry.h"
#include "Platform/Icons.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

namespace {

bool hasFlag(int argc, char *argv[], const char *flag)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    }
    return false;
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
    if (hasFlag(argc, argv, "--version")) {
        std::printf("%s %s\n", AppIdentity::displayName, HALVENOR_VERSION);
        return 0;
    }

    QApplication app(argc, argv);
    AppIdentity::applyTo(app);
    // Before anything reads a preference, so that everything reads the adopted ones.
    LegacyDefaults::migrateIfNeeded(UserDefaults::standard(),
                                    QString::fromLatin1(AppIdentity::applicationId),
                                    LegacyDefaults::candidateDomains());
    app.setWindowIcon(Icons::applicationIcon());

    SyntaxHighlighter::installAsDocumentHighlighting();
    EditorSession::installAsDocumentSessions();
    SymbolRefresh::setExtractor([](const QString &text, const LanguageDefinition &language) {
        return SymbolExtractor::symbols(text, language);
    });
    MessageBoxAlertPresenter alerts;
    Workspace::setApplicationAlertPresenter(&alerts);
    FileDialogFolderPanelPresenter folderPanels;
    Workspace::setApplicationFolderPanelPresenter(&folderPanels);
    registerApplicationCommands(CommandRegistry::shared());

    // A logout or `kill` ends the program through the same orderly path as Quit.
    TerminationSignals::quitApplicationOnSignals();

    EditorWindow window;
    AppSettings::shared().applyAppearance();
    window.show();
    return app.exec();
}

} // namespace ApplicationMain
