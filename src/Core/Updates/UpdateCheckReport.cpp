/*
 * Answers an update check asked for by hand. `present` raises `asking` and calls `ask`, which
 * starts or joins a check and waits for its end, or goes straight on when none runs. `tell` then
 * shows the alert from the event loop and, on its first button, fetches the release or calls `ask`
 * again. `asking` is one flag for the whole program, without a lock.
 */
#include "Core/Updates/UpdateCheckReport.h"

#include "Core/Updates/AppUpdateChecker.h"
#include "Core/Updates/UpdateError.h"
#include "Core/Window/Alert.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Workspace/WorkspaceRegistry.h"

#include <QPointer>
#include <QTimer>

namespace UpdateCheckReport {

namespace {

bool asking = false;

QString sentence(QString text)
{
    // An empty text has no first letter to index. "the download is incomplete" becomes "The
    // download is incomplete."
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text + u'.';
}

Alert alertFor(const Message &message, bool isFailure)
{
    Alert alert;
    alert.style = isFailure ? Alert::Style::warning : Alert::Style::informational;
    alert.messageText = message.title;
    alert.informativeText = message.text;
    // The action comes first, so index 0 in `tell` means it was chosen. A lone "OK" has index 0
    // too, which is why `tell` also tests for an action.
    alert.buttons = message.action ? QStringList {*message.action, QStringLiteral("Later")} : QStringList {QStringLiteral("OK")};
    return alert;
}

void ask(AppUpdateChecker &updates, AlertPresenter *alerts);

// Shows the answer `updates` gives now and takes the step its first button offers. Posted,
// so that the modal alert never runs inside the updater's own signal.
void tell(QPointer<AppUpdateChecker> updates, AlertPresenter *alerts)
{
    QTimer::singleShot(0, updates, [updates, alerts] {
        if (!updates)
            return;
        // The packaged edition gets a default answer, which is no failure and has no manifest, so
        // its alert is informational.
        const UpdateAnswer answer = updates->updatesItself() ? updates->answer() : UpdateAnswer {};
        const Message shown = updates->updatesItself() ? message(answer) : packagedMessage();
        // Lowered before the alert goes up, so that a request made while it is open is accepted.
        asking = false;
        AlertPresenter *presenter = alerts ? alerts : WorkspaceRegistry::shared().applicationPresenters().alerts;
        if (!presenter)
            return;
        const int chosen = presenter->present(alertFor(shown, answer.kind == UpdateAnswer::failed));
        // The updater may be gone by the time the alert closes, so the pointer is tested again.
        if (chosen != 0 || !shown.action || !updates)
            return;
        if (answer.kind == UpdateAnswer::available && answer.manifest)
            updates->fetch(*answer.manifest);
        else if (answer.kind == UpdateAnswer::failed && !asking) {
            // Reached only if no other request came in while the alert was open; that one brings
            // its own report.
            asking = true;
            ask(*updates, alerts);
        }
    });
}

void ask(AppUpdateChecker &updates, AlertPresenter *alerts)
{
    QPointer<AppUpdateChecker> guarded(&updates);
    // Skipped when a check already runs or the state is past `available`. `isChecking` is asked
    // again afterwards, because the refresh may not have left a check running.
    if (updates.updatesItself() && !updates.state().isPastAvailable() && !updates.isChecking())
        updates.refreshIfStale(true);
    // The automatic check already running, or the one just started, tells what to say.
    if (updates.isChecking())
        QObject::connect(&updates, &AppUpdateChecker::checkFinished, &updates, [guarded, alerts] { tell(guarded, alerts); },
                         Qt::SingleShotConnection);
    else
        tell(guarded, alerts);
}

} // namespace

bool isAsking()
{
    return asking;
}

void present(AppUpdateChecker &updates, AlertPresenter *alerts)
{
    if (asking)
        return;
    asking = true;
    ask(updates, alerts);
}

Message message(const UpdateAnswer &answer)
{
    switch (answer.kind) {
    case UpdateAnswer::upToDate:
        return {QStringLiteral("Halvenor is up to date"), u"Version "_qs + answer.text + u" is the newest release."_qs, std::nullopt};
    case UpdateAnswer::available: {
        // An empty manifest takes the place of a missing one, which leaves gaps in the texts but
        // dereferences nothing.
        const ReleaseManifest release = answer.manifest.value_or(ReleaseManifest {});
        return {u"Halvenor "_qs + release.version + u" is available"_qs,
                u"You have version "_qs + ReleaseManifest::runningVersion() + u". The download is "_qs + release.size + u'.',
                QStringLiteral("Download")};
    }
    case UpdateAnswer::failed:
        return {QStringLiteral("Could not check for updates"), sentence(answer.text), QStringLiteral("Try Again")};
    case UpdateAnswer::busy:
        return {QStringLiteral("An update is already under way"),
                QStringLiteral("The update item in the Help menu shows how far it has got."), std::nullopt};
    }
    return {};
}

QString noKeyText()
{
    return QStringLiteral("This build has no release key, so it cannot check for new versions.");
}

Message packagedMessage()
{
    return {QStringLiteral("Updates come with your system’s packages"), UpdateError::unavailable().description(), std::nullopt};
}

} // namespace UpdateCheckReport
