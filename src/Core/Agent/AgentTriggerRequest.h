#pragma once

#include "Core/Agent/AgentTrigger.h"

#include <QStringList>

// A self-started turn handed to the conversation: why, and the files (as the tabs name them)
// it concerns.
struct AgentTriggerRequest {
    AgentTrigger trigger = AgentTrigger::manual;
    QStringList files;

    friend bool operator==(const AgentTriggerRequest &, const AgentTriggerRequest &) = default;
};
