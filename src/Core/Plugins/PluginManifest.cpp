/*
 * Turns the bytes of a plug-in's JSON manifest into a `PluginManifest`, or into one sentence
 * saying why it was refused. The byte overload of `decode()` parses and hands the document to the
 * other overload, which pulls each key through a `ManifestReader`. The reader remembers the first
 * reason while later keys are still read, so values count only after `failed()` has been checked.
 * Hosts are normalised before the credentials are judged, because each credential must name one of
 * them. The finished manifest can then reduce what it asks for to a fingerprint that does not
 * depend on declaration order.
 */
#include "Core/Plugins/PluginManifest.h"

#include "Core/Plugins/CodePointOrder.h"
#include "Core/Plugins/PluginFingerprint.h"
#include "Core/Plugins/PluginLoadError.h"
#include "Platform/Json.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {

QString manifestQuotedKey(QLatin1StringView key)
{
    return u"“"_qs + key + u"”"_qs;
}

// Reads the manifest's keys one after another; the first failure sticks and ends decoding.
class ManifestReader {
public:
    // `where` follows a key's name in a reason, naming the object that holds it.
    explicit ManifestReader(const QJsonObject &object, QString where = {}) : m_object(object), m_where(std::move(where)) {}

    // An empty reason means success, so `fail()` must be given a text that is not empty.
    bool failed() const { return !m_reason.isEmpty(); }
    const QString &reason() const { return m_reason; }
    void fail(const QString &reason)
    {
        if (!failed())
            m_reason = reason;
    }

    // A null counts as present but of the wrong type, unlike in the optional readers. On failure
    // the result is an empty string, so the caller has to look at `failed()`.
    QString requiredString(QLatin1StringView key)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined())
            fail(named(key) + u" is missing"_qs);
        else if (!value.isString())
            fail(named(key) + u" must be a string"_qs);
        return value.toString();
    }

    // Absent and null both leave the default.
    std::optional<QString> optionalString(QLatin1StringView key)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString()) {
            fail(named(key) + u" must be a string"_qs);
            return std::nullopt;
        }
        return value.toString();
    }

    // None stands for an absent key and for a refused value alike; only `failed()` tells them
    // apart.
    std::optional<qint64> optionalInteger(QLatin1StringView key)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        const std::optional<qint64> number = Json::wholeNumber(value);
        if (!number)
            fail(named(key) + u" must be a whole number"_qs);
        return number;
    }

    std::optional<QStringList> optionalStrings(QLatin1StringView key)
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        const QJsonArray array = value.toArray();
        const bool allStrings = std::all_of(array.begin(), array.end(), [](const QJsonValue &element) { return element.isString(); });
        // `toArray()` gives an empty array for a value of another type, and `all_of` is true for
        // an empty array. Without the `isArray()` test, a plain string under "hosts" would pass as
        // an empty list.
        if (!value.isArray() || !allStrings) {
            fail(named(key) + u" must be an array of strings"_qs);
            return std::nullopt;
        }
        QStringList strings;
        strings.reserve(array.size());
        for (const QJsonValue &element : array)
            strings << element.toString();
        return strings;
    }

    // An access word: only the exact word, in any letter case, grants.
    bool grants(QLatin1StringView key, QLatin1StringView word)
    {
        // A value that is not a string is a failure, but an unknown word merely grants nothing:
        // for "git", "Write" grants and "read" leaves the default. `word` must be passed in lower
        // case.
        const std::optional<QString> value = optionalString(key);
        return value && value->toLower() == word;
    }

    const QJsonObject &object() const { return m_object; }

private:
    QString named(QLatin1StringView key) const { return manifestQuotedKey(key) + m_where; }

    QJsonObject m_object;
    QString m_where;
    QString m_reason;
};

// A homepage that is not a strict http or https URL with a host is dropped without refusing the
// manifest; only a value that is not a string does that, in `optionalString()`.
std::optional<QUrl> homepageOf(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Entries that yield no host are skipped silently, and repeats are found after normalising:
// "API.test" and "api.test:443" leave the single host "api.test". The first occurrence sets the
// position.
QStringList normalisedHosts(const QStringList &entries)
{
    QStringList hosts;
    QSet<QString> seen;
    for (const QString &entry : entries) {
        const QString host = PluginManifest::hostname(entry);
        if (host.isEmpty() || seen.contains(host))
            continue;
        seen.insert(host);
        hosts << host;
    }
    return hosts;
}

// An empty list means no credentials were declared; none means decoding failed and `reader` holds
// the reason.
std::optional<QList<PluginSecret>> decodedSecrets(ManifestReader &reader)
{
    const QJsonValue value = reader.object().value(QLatin1StringView("secrets"));
    if (value.isUndefined() || value.isNull())
        return QList<PluginSecret>();
    const QJsonArray array = value.toArray();
    if (!value.isArray() || !std::all_of(array.begin(), array.end(), [](const QJsonValue &entry) { return entry.isObject(); })) {
        reader.fail(u"“secrets” must be an array of objects"_qs);
        return std::nullopt;
    }
    QList<PluginSecret> secrets;
    for (const QJsonValue &entry : array) {
        // Each entry gets its own reader, so a reason names the credential's field, as in “name”
        // of a credential in “secrets” is missing. That reason has to be copied to the outer
        // reader, since the caller reads it there.
        ManifestReader fields(entry.toObject(), u" of a credential in “secrets”"_qs);
        PluginSecret secret;
        secret.name = fields.requiredString(QLatin1StringView("name"));
        secret.label = fields.optionalString(QLatin1StringView("label")).value_or(secret.name);
        secret.header = fields.optionalString(QLatin1StringView("header")).value_or(secret.header);
        secret.prefix = fields.optionalString(QLatin1StringView("prefix")).value_or(QString());
        // The host is only lower-cased, not passed through `hostname()`, so it must be written as
        // a bare host. A missing one becomes empty and is refused in `secretsProblem()`, because
        // the normalised hosts never include an empty entry.
        secret.host = fields.optionalString(QLatin1StringView("host")).value_or(QString()).toLower();
        if (fields.failed()) {
            reader.fail(fields.reason());
            return std::nullopt;
        }
        secrets << secret;
    }
    return secrets;
}

// The first reason the credentials cannot be used, in the order they are declared.
std::optional<QString> secretsProblem(const QList<PluginSecret> &secrets, const QStringList &hosts)
{
    QSet<QString> names;
    QHash<QString, QString> claimedBy;
    for (const PluginSecret &secret : secrets) {
        if (secret.name.isEmpty() || secret.header.isEmpty())
            return u"a credential needs a name and a header"_qs;
        if (!hosts.contains(secret.host))
            return u"the credential “"_qs + secret.name + u"” is for "_qs + secret.host
                + u", which this plugin does not declare in \"hosts\""_qs;
        if (names.contains(secret.name))
            return u"two credentials are both called “"_qs + secret.name + u"”"_qs;
        // Header names are case-insensitive in HTTP, so "Authorization" and "authorization" for
        // the same host make the same claim. The line break keeps host and header apart within the
        // key.
        const QString claim = secret.host + QLatin1Char('\n') + secret.header.toLower();
        if (const auto earlier = claimedBy.constFind(claim); earlier != claimedBy.cend())
            return u"“"_qs + *earlier + u"” and “"_qs + secret.name + u"” both send "_qs + secret.header + u" to "_qs
                + secret.host + u"; only one credential can occupy a header"_qs;
        names.insert(secret.name);
        claimedBy.insert(claim, secret.name);
    }
    return std::nullopt;
}

// The host of `text` read as a URL with an authority ("scheme://[user@]host[:port]…"), checked
// and lower-cased by QUrl. The authority is split here rather than by QUrl, which refuses a
// whole URL over a port past 65535 (the second attempt would then find the host "https").
QString hostOfURL(const QString &text)
{
    static const QRegularExpression withAuthority(u"^[A-Za-z][A-Za-z0-9+.\\-]*://([^/?#]*)"_qs);
    const QRegularExpressionMatch match = withAuthority.match(text);
    if (!match.hasMatch())
        return {};
    QString authority = match.captured(1);
    // Without an "@", `lastIndexOf()` gives -1 and the cut starts at 0, keeping the whole
    // authority. With several, the host follows the last one.
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    QString host;
    // An IPv6 address contains colons itself, so its end is the closing bracket and not the first
    // colon: "[::1]:80" gives "::1".
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype end = authority.indexOf(QLatin1Char(']'));
        if (end < 0)
            return {};
        host = authority.mid(1, end - 1);
    } else {
        // With no colon the index is -1, and `left()` then returns the whole string.
        host = authority.left(authority.indexOf(QLatin1Char(':')));
    }
    if (host.isEmpty())
        return {};
    QUrl url;
    // Strict mode leaves the URL invalid when the host has forbidden characters, which becomes an
    // empty result. International names come out in their ASCII form.
    url.setHost(host, QUrl::StrictMode);
    return url.isValid() ? url.host(QUrl::EncodeUnicode) : QString();
}

} // namespace

// Reduces a host entry, with or without a scheme, to its bare lower-case host; an empty result
// means none could be read. Only spaces and tabs are trimmed from the ends.
QString PluginManifest::hostname(const QString &entry)
{
    qsizetype start = 0;
    qsizetype end = entry.size();
    const auto horizontalSpace = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && horizontalSpace(entry[start]))
        ++start;
    while (end > start && horizontalSpace(entry[end - 1]))
        --end;
    const QString text = entry.mid(start, end - start).toLower();
    if (text.isEmpty())
        return {};
    if (QString host = hostOfURL(text); !host.isEmpty())
        return host;
    return hostOfURL(u"https://"_qs + text);
}

std::expected<PluginManifest, QString> PluginManifest::decode(const QJsonDocument &document)
{
    if (!document.isObject())
        return std::unexpected(u"the file must hold one JSON object"_qs);
    ManifestReader reader(document.object());
    PluginManifest manifest;
    manifest.id = reader.requiredString(QLatin1StringView("id"));
    if (!reader.failed() && manifest.id.isEmpty())
        reader.fail(u"the id must not be empty"_qs);
    manifest.name = reader.requiredString(QLatin1StringView("name"));
    manifest.version = reader.optionalString(QLatin1StringView("version")).value_or(manifest.version);
    manifest.apiVersion = reader.optionalInteger(QLatin1StringView("apiVersion")).value_or(manifest.apiVersion);
    manifest.main = reader.optionalString(QLatin1StringView("main")).value_or(manifest.main);
    manifest.author = reader.optionalString(QLatin1StringView("author"));
    manifest.summary = reader.optionalString(QLatin1StringView("description"));
    manifest.homepage = homepageOf(reader.optionalString(QLatin1StringView("homepage")));
    manifest.license = reader.optionalString(QLatin1StringView("license"));
    if (reader.grants(QLatin1StringView("git"), QLatin1StringView("write")))
        manifest.git = PluginGitAccess::write;
    if (reader.grants(QLatin1StringView("terminal"), QLatin1StringView("run")))
        manifest.terminal = PluginTerminalAccess::run;
    if (reader.grants(QLatin1StringView("commands"), QLatin1StringView("query")))
        manifest.commands = PluginCommandAccess::query;
    manifest.hosts = normalisedHosts(reader.optionalStrings(QLatin1StringView("hosts")).value_or(QStringList()));
    // This check must come before the credentials are read: the first reason sticks, so a later
    // one would be hidden behind it. A faulty credential is therefore reported only when the other
    // keys are in order.
    if (reader.failed())
        return std::unexpected(reader.reason());
    const std::optional<QList<PluginSecret>> secrets = decodedSecrets(reader);
    if (!secrets)
        return std::unexpected(reader.reason());
    if (const std::optional<QString> problem = secretsProblem(*secrets, manifest.hosts))
        return std::unexpected(PluginLoadError::malformedSecret(*problem).description());
    manifest.secrets = *secrets;
    return manifest;
}

std::expected<PluginManifest, QString> PluginManifest::decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Only syntax is judged here. Valid JSON that is not an object, such as "[]", passes on and is
    // refused by the other overload.
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(u"it is not valid JSON ("_qs + error.errorString() + u" at byte "_qs
                               + QString::number(error.offset) + u")"_qs);
    return decode(document);
}

// Builds a canonical list of tokens, so any change to a token or its order changes the fingerprint
// of manifests that did not change themselves. Labels, name and version are left out, so editing
// them keeps the fingerprint. The counts mark where each list ends: with hosts "b.test" and
// "a.test" and nothing else asked for, the first token is followed by git, none, hosts, 2, a.test,
// b.test, secrets, 0.
QString PluginManifest::capabilityFingerprint() const
{
    QStringList tokens {u"halvenor.capabilities.2"_qs, u"git"_qs, git == PluginGitAccess::write ? u"write"_qs : u"none"_qs,
                        u"hosts"_qs, QString::number(hosts.size())};
    QStringList sortedHosts = hosts;
    std::sort(sortedHosts.begin(), sortedHosts.end(), CodePointOrder::less);
    tokens << sortedHosts << u"secrets"_qs << QString::number(secrets.size());
    QList<PluginSecret> sortedSecrets = secrets;
    std::stable_sort(sortedSecrets.begin(), sortedSecrets.end(),
                     [](const PluginSecret &a, const PluginSecret &b) { return CodePointOrder::less(a.name, b.name); });
    for (const PluginSecret &secret : sortedSecrets)
        tokens << u"name"_qs << secret.name << u"host"_qs << secret.host << u"header"_qs << secret.header.toLower()
               << u"prefix"_qs << secret.prefix;
    // Terminal and command access add tokens only when granted, so a manifest that asks for
    // neither has the same list as if these capabilities did not exist. Git access, by contrast,
    // is written either way.
    if (terminal == PluginTerminalAccess::run)
        tokens << u"terminal"_qs << u"run"_qs;
    if (commands == PluginCommandAccess::query)
        tokens << u"commands"_qs << u"query"_qs;
    return PluginFingerprint::of(tokens);
}

// Covers the same five capabilities as `capabilityFingerprint()`; a new one has to be added in
// both places, or a plug-in could ask for it without this returning true.
bool PluginManifest::asksForSomething() const
{
    return !hosts.isEmpty() || !secrets.isEmpty() || git == PluginGitAccess::write || terminal == PluginTerminalAccess::run
        || commands == PluginCommandAccess::query;
}
