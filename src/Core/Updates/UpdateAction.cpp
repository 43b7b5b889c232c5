/*
 * Turns the updater's state into the texts, symbol and effect of one control, and carries that
 * effect out. `perform` derives the action anew from the current state instead of taking one from
 * its caller, so a click on a control drawn earlier does what fits now.
 */
#include "Core/Updates/UpdateAction.h"

#include "Core/Updates/AppUpdateChecker.h"

namespace {

QString megabytes(qint64 bytes)
{
    // Counts in units of 1048576 bytes: 1572864 gives "1.5".
    return QString::asprintf("%.1f", double(bytes) / 1048576.0);
}

// A menu title with its first letter for mnemonic, and any "&" of a message kept as it is.
QString menuText(QString title)
{
    // "R&D" becomes "&R&&D": the mnemonic goes in after the doubling, or it would be doubled too.
    return u'&' + title.replace(u'&', QStringLiteral("&&"));
}

UpdateAction made(QString title, const char *symbol, QString label, UpdateAction::Effect effect)
{
    // Built before `title` is moved from in the next statement.
    const QString menuTitle = menuText(title);
    return {std::move(title), menuTitle, QString::fromLatin1(symbol), std::move(label), effect != UpdateAction::none,
            effect};
}

} // namespace

std::optional<UpdateAction> UpdateAction::of(const UpdateState &state)
{
    const QString version = state.manifest ? state.manifest->version : QString();
    switch (state.kind) {
    case UpdateState::idle:
        return std::nullopt;
    case UpdateState::available:
        return made(u"Update to Halvenor "_qs + version, "arrow.down.circle", u"Update"_qs, fetch);
    case UpdateState::downloading: {
        // A release that names no size (a manifest of 0 bytes) shows what has arrived alone,
        // rather than more received than expected.
        QString amount = megabytes(state.received);
        // With 3145728 of 12582912 bytes received, the amount reads "3.0 of 12.0 MB".
        if (state.expected > 0)
            amount += u" of "_qs + megabytes(state.expected);
        amount += u" MB"_qs;
        // A transfer that crawls can be stopped, and started again from "Update".
        UpdateAction action = made(u"Downloading "_qs + version + u" — "_qs + amount, "arrow.down.circle", amount, stopDownload);
        // Replaces the menu title from `made`: the title reports progress, while the menu item
        // says what choosing it does.
        action.menuTitle = menuText(u"Stop Downloading "_qs + version + u" — "_qs + amount);
        return action;
    }
    case UpdateState::checking:
        return made(u"Checking the download of "_qs + version + u"…"_qs, "arrow.down.circle", u"Checking…"_qs, none);
    case UpdateState::ready:
        return made(u"Install Halvenor "_qs + version + u" and restart"_qs, "shippingbox", u"Restart"_qs, install);
    case UpdateState::installing:
        return made(u"Installing "_qs + version + u"…"_qs, "shippingbox", u"Installing…"_qs, none);
    case UpdateState::failed:
        return made(u"Update failed — "_qs + state.message + u". Try again?"_qs, "exclamationmark.triangle",
                    u"Try Again"_qs, retry);
    }
    return std::nullopt;
}

void UpdateAction::perform(AppUpdateChecker &updates)
{
    // One copy serves both the choice and its arguments, so that manifest and file belong to the
    // effect. `available` and `ready` must carry a manifest, as it is dereferenced below.
    const UpdateState state = updates.state();
    const std::optional<UpdateAction> action = of(state);
    if (!action)
        return;
    switch (action->effect) {
    case fetch:
        updates.fetch(*state.manifest);
        break;
    case stopDownload:
        updates.stopDownload();
        break;
    case install:
        updates.install(state.file, *state.manifest);
        break;
    case retry:
        // Starts over with a forced check, not with the download that failed.
        updates.refreshIfStale(true);
        break;
    case none:
        break;
    }
}
