#pragma once

#include "Core/Updates/UpdateAnswer.h"

#include <QString>

#include <optional>

class AlertPresenter;
class AppUpdateChecker;

// The answer to a person who asked for an update check by hand: a forced check (or the
// automatic one already running, awaited), told in an alert that offers the next step, the
// download of a newer release or another try after a failure. Main thread only.
namespace UpdateCheckReport {

// What an alert says.
struct Message {
    // The alert's message.
    QString title;
    // Its informative text.
    QString text;
    // The button that takes the next step; none gives a lone "OK".
    std::optional<QString> action;

    bool operator==(const Message &) const = default;
};

// Whether a report has been asked for and its alert is not up yet; more requests are dropped
// meanwhile, so that the menu and "Check Now" in quick succession show one alert.
bool isAsking();

// Asks `updates` and answers in an alert through `alerts` (the application's when none is
// given). Returns at once.
void present(AppUpdateChecker &updates, AlertPresenter *alerts = nullptr);

// The texts for `answer`.
Message message(const UpdateAnswer &answer);

// Why a build without the maker's key offers no check.
QString noKeyText();

// What the edition whose updates come from the system's packages says instead.
Message packagedMessage();

} // namespace UpdateCheckReport
