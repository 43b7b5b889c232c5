/*
 * Keeps at most one file event waiting and decides on each poll whether that event or the timed
 * check-in starts a turn. `note` fills the single slot; `due` empties it and moves the time and
 * fingerprint that the check-in is measured against. Callers pass the time in, so no clock is read
 * here.
 */
#include "Core/Agent/AgentTriggerQueue.h"

bool AgentTriggerQueue::allows(AgentTrigger trigger) const
{
    switch (trigger.kind()) {
    case AgentTrigger::manual:
        return true;
    case AgentTrigger::fileSaved:
        return settings.onSave;
    case AgentTrigger::fileOpened:
        return settings.onOpen;
    case AgentTrigger::interval:
        return settings.intervalMinutes >= 1;
    }
    return false;
}

void AgentTriggerQueue::note(AgentTrigger trigger, const std::optional<QString> &file, Clock::time_point now)
{
    if (trigger == AgentTrigger::manual || !allows(trigger))
        return;
    if (pending && pending->trigger == trigger) {
        if (file && !pending->files.contains(*file))
            pending->files.append(*file);
        // A repeat moves readyAt but not notedAt: saves at 0, 1 and 2 s are ready at 4 s, while
        // expiry still counts from 0 s.
        pending->readyAt = now + settle;
        return;
    }
    pending = Pending{trigger, file ? QStringList{*file} : QStringList(), now, now + settle};
}

std::optional<AgentTriggerRequest> AgentTriggerQueue::due(Clock::time_point now, bool isIdle,
                                                          const QString &fingerprint,
                                                          const std::optional<QString> &activeFile)
{
    // Tested before the idle check, so an event ages out during a busy conversation too.
    if (pending && now - pending->notedAt >= expiry)
        pending.reset();
    if (!isIdle)
        return std::nullopt;
    if (pending && now >= pending->readyAt) {
        AgentTriggerRequest request{pending->trigger, pending->files};
        pending.reset();
        lastTurnAt = now;
        lastFingerprint = fingerprint;
        return request;
    }
    if (settings.intervalMinutes <= 0 || !lastTurnAt)
        return std::nullopt;
    if (now - *lastTurnAt < std::chrono::minutes(settings.intervalMinutes))
        return std::nullopt;
    // Restarted even when the fingerprint is unchanged, so an untouched editor is compared once
    // per interval, not on every poll.
    lastTurnAt = now;
    if (lastFingerprint == fingerprint)
        return std::nullopt;
    lastFingerprint = fingerprint;
    return AgentTriggerRequest{AgentTrigger::interval, activeFile ? QStringList{*activeFile} : QStringList()};
}
