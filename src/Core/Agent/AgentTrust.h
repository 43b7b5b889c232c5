#pragma once

#include <QString>

#include <array>
#include <optional>

// What the outside agent may do without asking. It shapes the agent's command line; the
// preferences hold the application-wide choice and each window may override it.
enum class AgentTrust {
    readOnly,  // the agent reads and searches only
    inherited, // the agent keeps the permission rules the user gave it
};

namespace AgentTrusts {

inline constexpr std::array<AgentTrust, 2> allCases = {AgentTrust::readOnly,
                                                       AgentTrust::inherited};

// "readOnly", "inherited"; also the identity and the stored form.
QString rawValue(AgentTrust trust);

// Exact and case-sensitive: any other text names no case.
std::optional<AgentTrust> fromRawValue(const QString &raw);

} // namespace AgentTrusts
