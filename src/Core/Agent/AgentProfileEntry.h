#pragma once

#include "Core/Agent/AgentProfileOption.h"

#include <QList>
#include <QString>

// The models and efforts offered for one agent ("claude-code"), in display order.
struct AgentProfileEntry {
    QString id;
    QList<AgentProfileOption> models;
    QList<AgentProfileOption> efforts;

    friend bool operator==(const AgentProfileEntry &, const AgentProfileEntry &) = default;
};
