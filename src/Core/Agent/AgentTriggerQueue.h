#pragma once

#include "Core/Agent/AgentTrigger.h"
#include "Core/Agent/AgentTriggerRequest.h"
#include "Core/Agent/AgentTriggerSettings.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Decides when a self-started turn is due: file events settle for a moment so that a burst of
// saves becomes one turn naming every file, are dropped when the conversation stays busy too
// long, and the timed check-in comes only when the editor changed since the last turn.
struct AgentTriggerQueue {
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds settle{2};
    static constexpr std::chrono::seconds expiry{300};

    // The one noted event waiting to become a turn.
    struct Pending {
        AgentTrigger trigger = AgentTrigger::fileSaved;
        // In the order first noted, without repeats.
        QStringList files;
        Clock::time_point notedAt;
        Clock::time_point readyAt;
        friend bool operator==(const Pending &, const Pending &) = default;
    };

    AgentTriggerSettings settings;
    std::optional<Pending> pending;
    // When the last turn began, or the agent started; none while it is not running.
    std::optional<Clock::time_point> lastTurnAt;
    // The editor's fingerprint at that moment.
    std::optional<QString> lastFingerprint;

    // A file event, as the switches allow; one of another trigger replaces what is pending.
    void note(AgentTrigger trigger, const std::optional<QString> &file, Clock::time_point now);
    // The turn to start now, if any: a settled event first, else a timed check-in.
    std::optional<AgentTriggerRequest> due(Clock::time_point now, bool isIdle, const QString &fingerprint,
                                           const std::optional<QString> &activeFile);
    // Whether `settings` still want a pending event of `trigger`: a manual one always stays.
    bool allows(AgentTrigger trigger) const;
};
