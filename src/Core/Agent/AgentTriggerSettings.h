#pragma once

// The switches a window's self-started turns obey.
struct AgentTriggerSettings {
    bool onSave = false;
    bool onOpen = false;
    // Minutes between timed check-ins; 0 or less is off.
    int intervalMinutes = 0;

    bool anyOn() const { return onSave || onOpen || intervalMinutes > 0; }

    friend bool operator==(const AgentTriggerSettings &, const AgentTriggerSettings &) = default;
};
