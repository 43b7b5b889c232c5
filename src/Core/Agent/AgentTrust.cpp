/*
 * Converts the trust choice to and from its stored text; a case must stand in both `rawValue` and
 * `allCases` to be read back.
 */
#include "Core/Agent/AgentTrust.h"

namespace AgentTrusts {

QString rawValue(AgentTrust trust)
{
    switch (trust) {
    case AgentTrust::readOnly: return QStringLiteral("readOnly");
    case AgentTrust::inherited: return QStringLiteral("inherited");
    }
    return QString();
}

std::optional<AgentTrust> fromRawValue(const QString &raw)
{
    for (AgentTrust trust : allCases)
        if (rawValue(trust) == raw)
            return trust;
    return std::nullopt;
}

} // namespace AgentTrusts
