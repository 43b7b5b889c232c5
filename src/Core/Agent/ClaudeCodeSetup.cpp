/*
 * Runs the set-up of the Claude Code integration from the question to the closing message, and
 * decides whether the window offers it. setUp either refreshes the scripts of an installed
 * integration or asks first and then installs, and afterwards has refreshOffer work out the offer
 * again. File work is left to ClaudeCodeIntegration, whose failures come back as values and are
 * shown as alerts. The check behind the offer runs on a pool thread and posts its answer back
 * under a running number.
 */
#include "Core/Agent/ClaudeCodeSetup.h"

#include "Core/Agent/ClaudeCodeIntegration.h"
#include "Core/Window/WindowAlertPresenter.h"
#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"

#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace {

QString restartNote()
{
    return ClaudeCodeSetup::tr("It applies to shells started from now on — Terminal ▸ Restart Shell in This Tab picks it up "
                         "in one that is already running.");
}

QString installedDetail(const QString &script, const QString &bridge)
{
    return ClaudeCodeSetup::tr("The hook is at %1 and the editor bridge at %2.").arg(script, bridge) + QStringLiteral("\n\n") +
           restartNote();
}

// Takes the four places from the same `folder` that install is given, so the list shown before
// consent matches the folder written to.
Alert setUpQuestion(const QString &folder)
{
    const auto item = [](const QString &text) -> QString { return QStringLiteral("    • ") + text + u'\n'; };
    const QString informative =
        ClaudeCodeSetup::tr("The terminal already starts each shell in the folder of that tab's file and exports its path as "
                      "HALVENOR_FILE. Claude Code does not read the environment on its own, so this adds a hook that "
                      "hands the path over at the start of each session — and an MCP server that lets it read the open "
                      "tabs, the text as you have typed it, your selection and what the window's other terminals have "
                      "printed. Reading is approved in advance; anything that changes something — editing a tab, typing "
                      "into another terminal — asks you first, every time.") +
        QStringLiteral("\n\n") +
        ClaudeCodeSetup::tr("The Claude Code panel in the right dock works without this. It is for the claude you start "
                      "yourself in a terminal.") +
        QStringLiteral("\n\n") + ClaudeCodeSetup::tr("Four things will be written, all in your own Claude configuration:") +
        QStringLiteral("\n\n") + item(ClaudeCodeIntegration::scriptPath(folder)) +
        item(ClaudeCodeIntegration::bridgeScriptPath(folder)) +
        item(ClaudeCodeSetup::tr("a SessionStart entry and these tools' approvals in %1")
                 .arg(ClaudeCodeIntegration::settingsPath(folder))) +
        item(ClaudeCodeSetup::tr("a “halvenor” entry in %1").arg(ClaudeCodeIntegration::configurationPath(folder))) +
        QStringLiteral("\n") +
        ClaudeCodeSetup::tr("Nothing else in those files is changed, and outside Halvenor the hook prints nothing and the "
                      "server offers no tools.");
    // The order of the buttons matters: setUp takes index 0 as consent, so “Set Up” has to stay
    // first.
    return Alert{Alert::Style::warning, ClaudeCodeSetup::tr("Let Claude Code see what you are editing?"), informative,
                 {ClaudeCodeSetup::tr("Set Up"), ClaudeCodeSetup::tr("Cancel")}};
}

} // namespace

ClaudeCodeSetup::ClaudeCodeSetup(UserDefaults &defaults, WindowAlertPresenter &alerts, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_alerts(alerts)
{
}

void ClaudeCodeSetup::setOffers(bool offers)
{
    // The signal goes out even when the value stays the same; refreshOffer compares first to avoid
    // that.
    m_offers = offers;
    emit offersChanged();
}

void ClaudeCodeSetup::decline()
{
    // The standard domain, also from a window whose own defaults are another suite.
    UserDefaults::standard().setBool(true, declinedKey);
    setOffers(false);
}

void ClaudeCodeSetup::presentInformation(const QString &title, const QString &detail)
{
    m_alerts.present(Alert{Alert::Style::informational, title, detail, {QStringLiteral("OK")}});
}

// --- The set-up -------------------------------------------------------------------------------

void ClaudeCodeSetup::setUp()
{
    const QString folder = ClaudeCodeIntegration::defaultFolder();
    // Only a missing or incomplete integration brings up the question. For one that is installed,
    // outdated scripts are rewritten without asking.
    if (ClaudeCodeIntegration::isInstalled(folder))
        bringUpToDate(folder);
    else if (m_alerts.present(setUpQuestion(folder)) == 0)
        install(folder);
    // Reached on each path, a cancelled question and a failed write included, so the offer follows
    // what is on disk afterwards.
    refreshOffer();
}

void ClaudeCodeSetup::bringUpToDate(const QString &folder)
{
    const QString bridge = ClaudeCodeIntegration::bridgeScriptPath(folder);
    // Both scripts have to be current to stop here; a single stale one sends both through the
    // refresh.
    if (ClaudeCodeIntegration::installedScriptIsCurrent(folder) &&
        ClaudeCodeIntegration::installedBridgeScriptIsCurrent(folder)) {
        presentInformation(tr("Claude Code integration is already set up."),
                           installedDetail(ClaudeCodeIntegration::scriptPath(folder), bridge));
        return;
    }
    // Holds the hook's path, or the first failure. The bridge is tried only after the hook
    // succeeded, and its failure replaces the path, so the one test below covers both. When the
    // bridge fails, the hook has already been refreshed and stays so.
    std::expected<QString, ClaudeCodeIntegration::Failure> written = ClaudeCodeIntegration::refreshScript(folder);
    if (written)
        if (auto rewrittenBridge = ClaudeCodeIntegration::refreshBridgeScript(folder); !rewrittenBridge)
            written = std::unexpected(rewrittenBridge.error());
    if (!written) {
        m_alerts.presentError(tr("Could not update the Claude Code integration.") + u'\n' + written.error().message());
        return;
    }
    presentInformation(tr("Claude Code integration has been brought up to date."),
                       tr("The scripts at %1 and %2 were written by an earlier version of Halvenor and no longer matched "
                          "what the terminal exports.")
                               .arg(*written, bridge) +
                           QStringLiteral("\n\n") + restartNote());
}

void ClaudeCodeSetup::install(const QString &folder)
{
    const std::expected<ClaudeCodeIntegration::Outcome, ClaudeCodeIntegration::Failure> outcome =
        ClaudeCodeIntegration::install(folder);
    if (!outcome) {
        m_alerts.presentError(tr("Could not set up the Claude Code integration.") + u'\n' + outcome.error().message());
        return;
    }
    // The outcome's kind is not consulted: the message is the same whether entries were added or
    // were there already.
    presentInformation(tr("Claude Code integration is set up."),
                       installedDetail(outcome->script, ClaudeCodeIntegration::bridgeScriptPath(folder)));
}

// --- The offer --------------------------------------------------------------------------------

void ClaudeCodeSetup::refreshOffer()
{
    // Counted before the early return, so a check still under way goes stale even when this call
    // starts none. After two quick calls, numbered 1 and 2, the answer to 1 finds the counter at 2
    // and is dropped.
    const quint64 check = ++m_offerChecks;
    // A refusal in either place counts: decline writes to the standard domain, while the window's
    // own defaults may be another suite.
    const bool declined =
        m_defaults.boolForKey(declinedKey) || UserDefaults::standard().boolForKey(declinedKey);
    const QString folder = ClaudeCodeIntegration::defaultFolder();
    // A missing agent folder withdraws the offer just as a refusal does, and spares the pool
    // thread the reading.
    if (declined || !QFileInfo(folder).isDir()) {
        if (m_offers)
            setOffers(false);
        return;
    }
    // The agent's configuration file can be large: it is read away from the window, and only the
    // latest check's answer counts.
    QThreadPool::globalInstance()->start([window = QPointer<ClaudeCodeSetup>(this), check, folder] {
        // This part runs on the pool thread, so it works on the captured folder and leaves the
        // window alone.
        const bool offers = !ClaudeCodeIntegration::isInstalled(folder);
        MainThread::post([window, check, offers] {
            // The window may be gone by now, which leaves the QPointer null, so that test comes
            // first. The last comparison keeps offersChanged from being sent for an unchanged
            // answer.
            if (window && window->m_offerChecks == check && window->m_offers != offers)
                window->setOffers(offers);
        });
    });
}
