#include "Core/Workspace/Workspace.h"

#include "Core/Agent/ClaudeCodeIntegration.h"
#include "Core/EditorTools/WindowEditorTools.h"
#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"

#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

// The window's switch of its editor tools, and the set-up that lets a `claude` started by hand in
// one of its terminals reach them: asked for, written into the agent's own configuration in the
// home folder, and offered by the terminal panel while it is missing.

namespace {

QString restartNote()
{
    return Workspace::tr("It applies to shells started from now on — Terminal ▸ Restart Shell in This Tab picks it up "
                         "in one that is already running.");
}

QString installedDetail(const QString &script, const QString &bridge)
{
    return Workspace::tr("The hook is at %1 and the editor bridge at %2.").arg(script, bridge) + QStringLiteral("\n\n") +
           restartNote();
}

Alert setUpQuestion(const QString &folder)
{
    const auto item = [](const QString &text) -> QString { return QStringLiteral("    • ") + text + u'\n'; };
    const QString informative =
        Workspace::tr("The terminal already starts each shell in the folder of that tab's file and exports its path as "
                      "HALVENOR_FILE. Claude Code does not read the environment on its own, so this adds a hook that "
                      "hands the path over at the start of each session — and an MCP server that lets it read the open "
                      "tabs, the text as you have typed it, your selection and what the window's other terminals have "
                      "printed. Reading is approved in advance; anything that changes something — editing a tab, typing "
                      "into another terminal — asks you first, every time.") +
        QStringLiteral("\n\n") +
        Workspace::tr("The Claude Code panel in the right dock works without this. It is for the claude you start "
                      "yourself in a terminal.") +
        QStringLiteral("\n\n") + Workspace::tr("Four things will be written, all in your own Claude configuration:") +
        QStringLiteral("\n\n") + item(ClaudeCodeIntegration::scriptPath(folder)) +
        item(ClaudeCodeIntegration::bridgeScriptPath(folder)) +
        item(Workspace::tr("a SessionStart entry and these tools' approvals in %1")
                 .arg(ClaudeCodeIntegration::settingsPath(folder))) +
        item(Workspace::tr("a “halvenor” entry in %1").arg(ClaudeCodeIntegration::configurationPath(folder))) +
        QStringLiteral("\n") +
        Workspace::tr("Nothing else in those files is changed, and outside Halvenor the hook prints nothing and the "
                      "server offers no tools.");
    return Alert{Alert::Style::warning, Workspace::tr("Let Claude Code see what you are editing?"), informative,
                 {Workspace::tr("Set Up"), Workspace::tr("Cancel")}};
}

} // namespace

// --- The switch -------------------------------------------------------------------------------

bool Workspace::editorToolsEnabled() const
{
    return m_editorTools->isEnabled();
}

void Workspace::setEditorToolsEnabled(bool enabled)
{
    editorToolsFailure = m_editorTools->setEnabled(enabled);
    emit changed();
}

// --- The set-up -------------------------------------------------------------------------------

void Workspace::setUpClaudeCodeIntegration()
{
    const QString folder = ClaudeCodeIntegration::defaultFolder();
    if (ClaudeCodeIntegration::isInstalled(folder))
        bringClaudeCodeIntegrationUpToDate(folder);
    else if (ask(setUpQuestion(folder)) == 0)
        installClaudeCodeIntegration(folder);
    refreshClaudeCodeSetupOffer();
}

void Workspace::bringClaudeCodeIntegrationUpToDate(const QString &folder)
{
    const QString bridge = ClaudeCodeIntegration::bridgeScriptPath(folder);
    if (ClaudeCodeIntegration::installedScriptIsCurrent(folder) &&
        ClaudeCodeIntegration::installedBridgeScriptIsCurrent(folder)) {
        presentInformation(tr("Claude Code integration is already set up."),
                           installedDetail(ClaudeCodeIntegration::scriptPath(folder), bridge));
        return;
    }
    std::expected<QString, ClaudeCodeIntegration::Failure> written = ClaudeCodeIntegration::refreshScript(folder);
    if (written)
        if (auto rewrittenBridge = ClaudeCodeIntegration::refreshBridgeScript(folder); !rewrittenBridge)
            written = std::unexpected(rewrittenBridge.error());
    if (!written) {
        presentError(tr("Could not update the Claude Code integration.") + u'\n' + written.error().message());
        return;
    }
    presentInformation(tr("Claude Code integration has been brought up to date."),
                       tr("The scripts at %1 and %2 were written by an earlier version of Halvenor and no longer matched "
                          "what the terminal exports.")
                               .arg(*written, bridge) +
                           QStringLiteral("\n\n") + restartNote());
}

void Workspace::installClaudeCodeIntegration(const QString &folder)
{
    const std::expected<ClaudeCodeIntegration::Outcome, ClaudeCodeIntegration::Failure> outcome =
        ClaudeCodeIntegration::install(folder);
    if (!outcome) {
        presentError(tr("Could not set up the Claude Code integration.") + u'\n' + outcome.error().message());
        return;
    }
    presentInformation(tr("Claude Code integration is set up."),
                       installedDetail(outcome->script, ClaudeCodeIntegration::bridgeScriptPath(folder)));
}

// --- The offer --------------------------------------------------------------------------------

void Workspace::refreshClaudeCodeSetupOffer()
{
    const quint64 check = ++m_claudeCodeSetupOfferChecks;
    const bool declined =
        m_defaults.boolForKey(claudeCodeSetupDeclinedKey) || UserDefaults::standard().boolForKey(claudeCodeSetupDeclinedKey);
    const QString folder = ClaudeCodeIntegration::defaultFolder();
    if (declined || !QFileInfo(folder).isDir()) {
        if (m_offersClaudeCodeSetup)
            setOffersClaudeCodeSetup(false);
        return;
    }
    // The agent's configuration file can be large: it is read away from the window, and only the
    // latest check's answer counts.
    QThreadPool::globalInstance()->start([window = QPointer<Workspace>(this), check, folder] {
        const bool offers = !ClaudeCodeIntegration::isInstalled(folder);
        MainThread::post([window, check, offers] {
            if (window && window->m_claudeCodeSetupOfferChecks == check && window->m_offersClaudeCodeSetup != offers)
                window->setOffersClaudeCodeSetup(offers);
        });
    });
}
