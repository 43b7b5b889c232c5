/*
 * Merges noted changes into one pending set and releases it by comparing the caller's times with
 * three limits. Callers note changes, use `checkDelay` to learn when to ask, then call
 * `deliverable`, which hands the set over and clears the burst but keeps the delivery time for
 * spacing the next.
 */
#include "Core/Folders/FolderChangeCoalescer.h"

#include <algorithm>

FolderChangeCoalescer::FolderChangeCoalescer(Seconds quietPeriod, Seconds maximumHold, Seconds minimumInterval)
    : m_quietPeriod(quietPeriod)
    , m_maximumHold(maximumHold)
    , m_minimumInterval(minimumInterval)
{
}

FolderChangeCoalescer FolderChangeCoalescer::forWorkspace()
{
    return FolderChangeCoalescer(Seconds(0.5), Seconds(3.0), Seconds(1.5));
}

void FolderChangeCoalescer::note(FolderChange kinds, Instant at)
{
    m_pending |= kinds;
    if (!m_burstBegan)
        m_burstBegan = at;
    m_lastEvent = at;
}

std::optional<FolderChange> FolderChangeCoalescer::deliverable(Instant now)
{
    if (!hasBurst())
        return std::nullopt;
    const bool ready = now - *m_lastEvent >= m_quietPeriod || now - *m_burstBegan >= m_maximumHold;
    if (!ready || (m_lastDelivery && now - *m_lastDelivery < m_minimumInterval))
        return std::nullopt;
    const FolderChange change = m_pending;
    m_pending = {};
    m_burstBegan.reset();
    m_lastEvent.reset();
    m_lastDelivery = now;
    return change;
}

std::optional<FolderChangeCoalescer::Seconds> FolderChangeCoalescer::checkDelay(Instant now) const
{
    if (!hasBurst())
        return std::nullopt;
    // The earlier of quiet and hold ends the burst, but the spacing can postpone it. With limits
    // 0.5, 3 and 1.5, one event 0.2 s old and a delivery 0.4 s ago give min(0.3, 2.8) = 0.3, then
    // max(0.3, 1.1) = 1.1 s.
    Seconds delay = std::min<Seconds>(m_quietPeriod - (now - *m_lastEvent), m_maximumHold - (now - *m_burstBegan));
    if (m_lastDelivery)
        delay = std::max<Seconds>(delay, m_minimumInterval - (now - *m_lastDelivery));
    return std::max(delay, Seconds(0));
}
