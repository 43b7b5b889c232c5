/*
 * Looks up the recorded reason for a plug-in's stopped start and words the two messages about it,
 * which take their middle from the watchdog and share one ending.
 */
#include "Core/Plugins/PluginStartStops.h"

namespace {

QString untilReloaded()
{
    return QStringLiteral("until plugins are reloaded (Plugins ▸ Reload Plugins).");
}

} // namespace

std::optional<PluginWatchdog::Reason> PluginStartStops::reason(const QString &pluginID) const
{
    // One lookup serves both the test and the value; an id never recorded, or recorded before the
    // last forget(), gives none.
    const auto found = m_reasons.constFind(pluginID);
    return found == m_reasons.cend() ? std::nullopt : std::optional(*found);
}

QString PluginStartStops::stoppedMessage(PluginWatchdog::Reason reason)
{
    return QStringLiteral("Its script was stopped while starting: it %1. Windows opened from now on leave it out ")
               .arg(PluginWatchdog::overrun(reason))
           + untilReloaded();
}

QString PluginStartStops::leftOutMessage(PluginWatchdog::Reason reason)
{
    return QStringLiteral("Its script was stopped while starting in another window: it %1. It is left out ")
               .arg(PluginWatchdog::overrun(reason))
           + untilReloaded();
}
