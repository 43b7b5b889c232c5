/*
 * Turns what a script asks for into a request Qt can send, and a response into the map the script
 * reads, without keeping state. A call's data passes through `headers`, then `request`, which
 * refuses a bad URL or host but quietly drops or replaces lesser faults, then `networkRequest`,
 * which adds the credentials. `result` covers the way back.
 */
#include "Core/Plugins/PluginNetwork.h"

#include "Core/Plugins/PluginCredentials.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

namespace PluginNetwork {

namespace {

QString trimmedOfSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar character) { return character == u' ' || character == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Sets `name` in `headers`, replacing any header of that name in any letter case.
void replaceHeader(QList<std::pair<QString, QString>> &headers, const QString &name, const QString &value)
{
    headers.removeIf([&name](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

// Tries UTF-8 first and falls back to Latin-1, which has a character for each byte and so cannot
// fail: a lone byte 0xE9 is no UTF-8 and comes out as “é”.
QString networkHeaderValue(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

// ASCII only, tested by code unit because `isLetter` would let “é” through. `networkRequest`
// relies on this when it writes names with `toLatin1`.
bool isToken(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (const QChar character : name) {
        const char16_t unit = character.unicode();
        const bool letterOrDigit = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9');
        if (!letterOrDigit && !QStringView(u"!#$%&'*+-.^_`|~").contains(character))
            return false;
    }
    return true;
}

QString writtenHost(const QString &url)
{
    QString authority = trimmedOfSpacesAndTabs(url);
    if (const qsizetype scheme = authority.indexOf(u"://"_qs); scheme >= 0)
        authority = authority.mid(scheme + 3);
    // The path goes before the search for “@” and “:”, since either may also stand in a path or
    // query. With the scheme gone, “u:p@Host:8443/a” becomes “u:p@Host:8443”, then “Host:8443”,
    // then “Host”.
    if (const qsizetype end = authority.indexOf(QRegularExpression(u"[/?#]"_qs)); end >= 0)
        authority.truncate(end);
    if (const qsizetype user = authority.lastIndexOf(u'@'); user >= 0)
        authority = authority.mid(user + 1);
    // A bracketed IPv6 literal has colons of its own, so it leaves here: “[::1]:8443” gives
    // “[::1]”, while the port search below would cut “[::1]” to “[:”.
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        return close >= 0 ? authority.left(close + 1) : authority;
    }
    if (const qsizetype port = authority.lastIndexOf(u':'); port >= 0)
        authority.truncate(port);
    return authority;
}

std::expected<PluginNetworkRequest, PluginNetworkError> request(const QString &url, const std::optional<QString> &method,
                                                                 const QList<std::pair<QString, QString>> &headers,
                                                                 const std::optional<QString> &body,
                                                                 const std::optional<double> &timeout,
                                                                 const QStringList &allowedHosts)
{
    // Strict parsing turns down malformed text that the tolerant mode would try to correct.
    const QUrl parsed(trimmedOfSpacesAndTabs(url), QUrl::StrictMode);
    // User information would be sent as credentials nobody declared.
    if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty())
        return std::unexpected(PluginNetworkError {PluginNetworkError::Kind::malformedURL, {}});
    if (parsed.scheme().toLower() != u"https"_qs)
        return std::unexpected(PluginNetworkError {PluginNetworkError::Kind::notHTTPS, {}});
    // The whole name has to match: a declared “a.test” does not cover “b.a.test”. The port plays
    // no part. The error quotes `writtenHost` because `QUrl` lower-cases its own copy.
    if (!allowedHosts.contains(parsed.host().toLower()))
        return std::unexpected(PluginNetworkError::notAllowed(writtenHost(url)));

    PluginNetworkRequest checked;
    checked.url = parsed;
    const QString upperMethod = method.value_or(u"GET"_qs).toUpper();
    checked.method = allowedMethods.contains(upperMethod) ? upperMethod : u"GET"_qs;
    for (const auto &[name, value] : headers)
        if (!reservedHeaders.contains(name.toLower()) && isToken(name) && !PluginCredentials::breaksHeaderLine(value))
            checked.headers.append({name, value});
    // NaN and infinity fail `isfinite` and get 30, as 0 and -1 do; 300 is cut to 120 and 45 stays.
    checked.timeout = timeout && std::isfinite(*timeout) && *timeout > 0 ? std::min(*timeout, longestTimeout) : defaultTimeout;
    if (body)
        checked.body = body->toUtf8();
    return checked;
}

QNetworkRequest networkRequest(const PluginNetworkRequest &request, const QList<PluginNetworkCredential> &credentials)
{
    QNetworkRequest built(request.url);
    built.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    built.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    built.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    built.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    built.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    built.setTransferTimeout(int(std::lround(request.timeout * 1000)));

    // Script headers go through `replaceHeader` too, so of “X-A” and “x-a” just the later one is
    // sent.
    QList<std::pair<QString, QString>> headers;
    for (const auto &[name, value] : request.headers)
        replaceHeader(headers, name, value);
    const QString host = request.url.host().toLower();
    for (const auto &[secret, value] : credentials) {
        // The host is compared here whatever list the caller built, so that a credential for
        // another host does not leave with this request. `secret.host` must be lower case to
        // match.
        if (secret.host != host || !isToken(secret.header) || PluginCredentials::breaksHeaderLine(secret.prefix)
            || PluginCredentials::breaksHeaderLine(value))
            continue;
        replaceHeader(headers, secret.header, secret.prefix + value);
    }
    for (const auto &[name, value] : headers)
        built.setRawHeader(name.toLatin1(), value.toUtf8());
    return built;
}

// A `QVariantMap` iterates in key order, so the table is sorted by name. Numbers are not
// converted: {“A”: “1”, “B”: 2} gives just “A”.
QList<std::pair<QString, QString>> headers(const QVariant &value)
{
    QList<std::pair<QString, QString>> table;
    if (value.typeId() != QMetaType::QVariantMap)
        return table;
    const QVariantMap object = value.toMap();
    for (auto entry = object.cbegin(); entry != object.cend(); ++entry)
        if (!entry.key().isEmpty() && entry.value().typeId() == QMetaType::QString)
            table.append({entry.key(), entry.value().toString()});
    return table;
}

QVariantMap result(int status, const QList<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    QVariantMap named;
    // A name that occurs twice keeps its last value, as `insert` overwrites.
    for (const auto &[name, value] : headers)
        named.insert(QString::fromLatin1(name).toLower(), networkHeaderValue(value));
    // The second flag keeps an initial byte order mark in the text instead of skipping it. One
    // invalid sequence makes the entire body count as no text; an empty body is text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(body);
    const bool isText = !decoder.hasError();
    return {
        {u"status"_qs, double(status)},
        {u"ok"_qs, status >= 200 && status <= 299},
        {u"headers"_qs, named},
        {u"body"_qs, isText ? text : QString()},
        {u"isText"_qs, isText},
    };
}

} // namespace PluginNetwork
