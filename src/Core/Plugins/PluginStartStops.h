#pragma once

#include "Core/Plugins/PluginWatchdog.h"

#include <QHash>
#include <QString>

#include <optional>

// The plug-ins whose main script the watchdog stopped while they started, by manifest id. A
// script that held up one window's start for seconds would hold up every window opened after
// it, so later windows leave such a plug-in out until the user reloads the plug-ins. One list
// serves every window of the program. Main thread only.
class PluginStartStops {
public:
    void record(const QString &pluginID, PluginWatchdog::Reason reason) { m_reasons.insert(pluginID, reason); }
    std::optional<PluginWatchdog::Reason> reason(const QString &pluginID) const;
    // The user reloads the plug-ins: each may start again.
    void forget() { m_reasons.clear(); }

    // Why the plug-in did not load in the window whose start the watchdog stopped.
    static QString stoppedMessage(PluginWatchdog::Reason reason);
    // Why it did not load in a window that left it out.
    static QString leftOutMessage(PluginWatchdog::Reason reason);

private:
    QHash<QString, PluginWatchdog::Reason> m_reasons;
};
