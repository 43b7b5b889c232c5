#include "Core/Agent/AgentStream.h"

#include "Platform/Json.h"

#include <QJsonArray>
#include <QJsonObject>

namespace AgentStream {

QString mcpConfiguration(const QString &socketPath)
{
    const QJsonObject server{{QStringLiteral("type"), QStringLiteral("stdio")},
                             {QStringLiteral("command"), QStringLiteral("/usr/bin/nc")},
                             {QStringLiteral("args"), QJsonArray{QStringLiteral("-U"), socketPath}}};
    const QJsonObject configuration{
        {QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("halvenor"), server}}}};
    return QString::fromUtf8(Json::writeCompact(configuration));
}

} // namespace AgentStream
