/*
 * Reads a catalogue of agents, each with its models and efforts, from JSON, and builds the address
 * of such a catalogue. `decode` works in two stages: `read` checks that the fields exist and have
 * the right types, then the schema version and the rules on sizes, names and duplicates are
 * applied. Each failure ends the decoding, so one bad entry rejects the whole catalogue. The
 * error's kind tells which stage refused it.
 */
#include "Core/Agent/AgentProfileCatalog.h"

#include "Core/Preview/PreviewCharacters.h"
#include "Platform/InternetDate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace AgentProfileJson {

using Kind = AgentProfileError::Kind;

// A value or the reason it could not be read. The helpers pass an error on by wrapping it anew,
// because results for different value types do not convert into each other.
template<typename Value>
using Decoded = std::expected<Value, AgentProfileError>;

AgentProfileError undecodable(const QString &what)
{
    return AgentProfileError::of(Kind::undecodable, what);
}

Decoded<QJsonValue> required(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // Only a missing key fails here. A JSON null passes and is then refused by the type test of
    // the caller, as "not a string" for example.
    if (value.isUndefined())
        return std::unexpected(undecodable(QStringLiteral("“%1” is missing.").arg(key)));
    return value;
}

Decoded<QString> string(const QJsonObject &object, const QString &key)
{
    const Decoded<QJsonValue> value = required(object, key);
    if (!value)
        return std::unexpected(value.error());
    if (!value->isString())
        return std::unexpected(undecodable(QStringLiteral("“%1” is not a string.").arg(key)));
    return value->toString();
}

Decoded<QJsonArray> array(const QJsonObject &object, const QString &key)
{
    const Decoded<QJsonValue> value = required(object, key);
    if (!value)
        return std::unexpected(value.error());
    if (!value->isArray())
        return std::unexpected(undecodable(QStringLiteral("“%1” is not an array.").arg(key)));
    return value->toArray();
}

Decoded<QJsonObject> objectAt(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(undecodable(QStringLiteral("An entry is not an object.")));
    return value.toObject();
}

Decoded<QList<AgentProfileOption>> options(const QJsonObject &object, const QString &key)
{
    const Decoded<QJsonArray> list = array(object, key);
    if (!list)
        return std::unexpected(list.error());
    QList<AgentProfileOption> made;
    for (const QJsonValue &value : *list) {
        const Decoded<QJsonObject> option = objectAt(value);
        if (!option)
            return std::unexpected(option.error());
        const Decoded<QString> alias = string(*option, QStringLiteral("alias"));
        if (!alias)
            return std::unexpected(alias.error());
        const QJsonValue label = option->value(u"label");
        // A label may be missing or null, and both leave it absent; a number or an object in its
        // place fails the whole list.
        if (!label.isUndefined() && !label.isNull() && !label.isString())
            return std::unexpected(undecodable(QStringLiteral("“label” is not a string.")));
        made.append({*alias, label.isString() ? std::optional(label.toString()) : std::nullopt});
    }
    // An empty list is still accepted at this point; `validOptions` refuses it later.
    return made;
}

Decoded<AgentProfileEntry> entryFrom(const QJsonValue &value)
{
    const Decoded<QJsonObject> object = objectAt(value);
    if (!object)
        return std::unexpected(object.error());
    const Decoded<QString> id = string(*object, QStringLiteral("id"));
    if (!id)
        return std::unexpected(id.error());
    const Decoded<QList<AgentProfileOption>> models = options(*object, QStringLiteral("models"));
    if (!models)
        return std::unexpected(models.error());
    const Decoded<QList<AgentProfileOption>> efforts = options(*object, QStringLiteral("efforts"));
    if (!efforts)
        return std::unexpected(efforts.error());
    return AgentProfileEntry{*id, *models, *efforts};
}

// The JSON read into the catalogue's values, with no rule applied yet.
Decoded<AgentProfileCatalog> read(const QByteArray &bytes)
{
    QJsonParseError failure;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &failure);
    if (failure.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(undecodable(failure.error != QJsonParseError::NoError ? failure.errorString()
                                                                                      : QStringLiteral("Not a JSON object.")));
    const QJsonObject root = document.object();
    AgentProfileCatalog catalog;
    const Decoded<QJsonValue> version = required(root, QStringLiteral("schemaVersion"));
    if (!version)
        return std::unexpected(version.error());
    const double number = version->toDouble();
    if (!version->isDouble() || std::trunc(number) != number || std::abs(number) > 1e9)
        return std::unexpected(undecodable(QStringLiteral("“schemaVersion” is not a whole number.")));
    catalog.schemaVersion = int(number);
    const Decoded<QString> generated = string(root, QStringLiteral("generatedAt"));
    if (!generated)
        return std::unexpected(generated.error());
    const std::optional<QDateTime> date = InternetDate::parse(*generated);
    if (!date)
        return std::unexpected(undecodable(QStringLiteral("“generatedAt” is not a date with a time zone.")));
    catalog.generatedAt = *date;
    const Decoded<QJsonArray> agents = array(root, QStringLiteral("agents"));
    if (!agents)
        return std::unexpected(agents.error());
    for (const QJsonValue &value : *agents) {
        Decoded<AgentProfileEntry> entry = entryFrom(value);
        if (!entry)
            return std::unexpected(entry.error());
        catalog.agents.append(std::move(*entry));
    }
    return catalog;
}

// Wants between one option and `mostOptions`, with no alias twice. Models and efforts are checked
// in separate calls, so the same alias may stand in both lists of one agent. Aliases differing
// only in case count as different.
bool validOptions(const QList<AgentProfileOption> &options)
{
    if (options.isEmpty() || options.size() > AgentProfileCatalog::mostOptions)
        return false;
    QSet<QString> seen;
    for (const AgentProfileOption &option : options) {
        if (seen.contains(option.alias) || !AgentProfileOption::isValidAlias(option.alias))
            return false;
        if (option.label && !AgentProfileOption::isValidLabel(*option.label))
            return false;
        seen.insert(option.alias);
    }
    return true;
}

bool validAgents(const QList<AgentProfileEntry> &agents)
{
    if (agents.isEmpty() || agents.size() > AgentProfileCatalog::mostAgents)
        return false;
    QSet<QString> ids;
    for (const AgentProfileEntry &entry : agents)
        ids.insert(entry.id);
    // A set keeps one of each id, so a smaller set means a duplicate: "a", "b", "a" leave two ids
    // for three agents.
    if (ids.size() != agents.size())
        return false;
    for (const AgentProfileEntry &entry : agents) {
        // An id has at least one character and at most `longestID`, as `PreviewCharacters` counts
        // them.
        if (entry.id.isEmpty() || PreviewCharacters::count(entry.id, AgentProfileCatalog::longestID) > AgentProfileCatalog::longestID)
            return false;
        if (!validOptions(entry.models) || !validOptions(entry.efforts))
            return false;
    }
    return true;
}

} // namespace AgentProfileJson

std::expected<AgentProfileCatalog, AgentProfileError> AgentProfileCatalog::decode(const QByteArray &bytes)
{
    std::expected<AgentProfileCatalog, AgentProfileError> catalog = AgentProfileJson::read(bytes);
    if (!catalog)
        return catalog;
    // Comes before the rules on agents, so those are applied to version 1 alone. It comes after
    // `read`, so a document of another version whose fields do not fit is reported as undecodable,
    // not as an unsupported schema.
    if (catalog->schemaVersion != 1)
        return std::unexpected(AgentProfileError::of(AgentProfileError::Kind::unsupportedSchema));
    if (!AgentProfileJson::validAgents(catalog->agents))
        return std::unexpected(AgentProfileError::of(AgentProfileError::Kind::invalidProfile));
    return catalog;
}

std::optional<AgentProfileEntry> AgentProfileCatalog::entry(const QString &id) const
{
    // Ids are compared exactly, case included. In a decoded catalogue they are unique, so the
    // first match is the only one.
    for (const AgentProfileEntry &agent : agents)
        if (agent.id == id)
            return agent;
    return std::nullopt;
}

QString AgentProfileCatalog::host()
{
#ifdef HALVENOR_AGENT_PROFILE_HOST
    // The host is fixed when the program is built; a build without the macro gets an empty string.
    return QStringLiteral(HALVENOR_AGENT_PROFILE_HOST).toLower();
#else
    return {};
#endif
}

// The scheme and the path are fixed, and only host and port vary. A port of -1 means none to
// `QUrl`, which leaves the default of https.
QUrl AgentProfileCatalog::endpoint(const QString &host, int port)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPort(port);
    // The leading slash is required: `QUrl` treats a relative path after a host as invalid.
    url.setPath(QStringLiteral("/agents/profiles.json"));
    return url;
}
