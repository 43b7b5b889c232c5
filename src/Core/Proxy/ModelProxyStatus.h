#pragma once

#include "Core/Proxy/ProxySupervisor.h"

#include <QString>

// The words for the model proxy's state, shared by the preferences and the status-bar badge.
namespace ModelProxyStatus {

QString describe(const ProxySupervisor::State &state);

} // namespace ModelProxyStatus
