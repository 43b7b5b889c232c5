/*
 * Turns a chosen model and effort into arguments for starting the agent, into commands for one
 * already running, and into JSON and back. An absent half adds nothing to any of these.
 */
#include "Core/Agent/AgentModelChoice.h"

#include "Core/Agent/AgentJsonFields.h"
#include "Platform/JsonWriter.h"

QStringList AgentModelChoice::arguments() const
{
    QStringList result;
    // Flag and value are separate entries, so a value with blanks in it stays one argument.
    if (model)
        result << QStringLiteral("--model") << *model;
    if (effort && *effort != u"auto")
        result << QStringLiteral("--effort") << *effort;
    return result;
}

QStringList AgentModelChoice::commands(const AgentModelChoice &previous) const
{
    QStringList result;
    if (model && model != previous.model)
        result << QStringLiteral("/model ") + *model;
    // A half absent from `previous` counts as different. Going from "high" to "auto" sends
    // "/effort auto", though `arguments` leaves "auto" out.
    if (effort && effort != previous.effort)
        result << QStringLiteral("/effort ") + *effort;
    return result;
}

bool AgentModelChoice::opensPicker(const QString &message)
{
    // " /Model " matches, but "/model x" does not, since it already names its model.
    const QString asked = message.trimmed().toLower();
    return asked == u"/model" || asked == u"/effort";
}

void AgentModelChoice::write(JsonWriter &writer) const
{
    writer.beginObject();
    AgentJsonFields::writeText(writer, QStringLiteral("model"), model);
    AgentJsonFields::writeText(writer, QStringLiteral("effort"), effort);
    writer.endObject();
}

std::expected<AgentModelChoice, QString> AgentModelChoice::fromJson(const QJsonObject &object)
{
    auto model = AgentJsonFields::optionalText(object, QLatin1StringView("model"));
    if (!model)
        return std::unexpected(model.error());
    auto effort = AgentJsonFields::optionalText(object, QLatin1StringView("effort"));
    if (!effort)
        return std::unexpected(effort.error());
    return AgentModelChoice{std::move(*model), std::move(*effort)};
}
