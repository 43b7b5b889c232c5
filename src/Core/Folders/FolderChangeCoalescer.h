#pragma once

#include "Core/Folders/FolderChange.h"

#include <chrono>
#include <optional>

// Holds back the changes of a burst of events until the folders have been quiet for a while,
// or the burst has gone on too long, and keeps deliveries apart: so a build writing thousands
// of files costs the window a few reloads, not thousands. A value; every time it is given comes
// from its caller, so tests can run it on any clock.
class FolderChangeCoalescer {
public:
    using Instant = std::chrono::steady_clock::time_point;
    using Seconds = std::chrono::duration<double>;

    FolderChangeCoalescer(Seconds quietPeriod, Seconds maximumHold, Seconds minimumInterval);

    // A window's: quiet for 0.5 s, held at most 3 s, deliveries at least 1.5 s apart.
    static FolderChangeCoalescer forWorkspace();

    // Adds `kinds` to what is pending, as noted at `at`.
    void note(FolderChange kinds, Instant at);

    // The pending change when it may go now, which then starts a new burst; otherwise none.
    std::optional<FolderChange> deliverable(Instant now);

    // How long after `now` a pending change could first be let through (zero when it could be
    // now); none when nothing is pending.
    std::optional<Seconds> checkDelay(Instant now) const;

    FolderChange pending() const { return m_pending; }
    Seconds quietPeriod() const { return m_quietPeriod; }
    Seconds maximumHold() const { return m_maximumHold; }
    Seconds minimumInterval() const { return m_minimumInterval; }

private:
    bool hasBurst() const { return !m_pending.isEmpty() && m_burstBegan && m_lastEvent; }

    Seconds m_quietPeriod;
    Seconds m_maximumHold;
    Seconds m_minimumInterval;
    FolderChange m_pending;
    std::optional<Instant> m_burstBegan;
    std::optional<Instant> m_lastEvent;
    std::optional<Instant> m_lastDelivery;
};
