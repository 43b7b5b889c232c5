#pragma once

#include "Core/Plugins/PluginNetworkError.h"
#include "Core/Plugins/PluginNetworkRequest.h"

#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <expected>
#include <optional>

// What a plug-in may send over the network and how it goes out: the checks of a request, the
// request as the network layer takes it, and the result a script receives.
namespace PluginNetwork {

inline const QStringList allowedMethods = {u"GET"_qs, u"POST"_qs, u"PUT"_qs, u"PATCH"_qs, u"DELETE"_qs, u"HEAD"_qs};
// Set by the network layer alone; compared in lower case.
inline const QStringList reservedHeaders = {u"host"_qs,    u"content-length"_qs,      u"connection"_qs, u"transfer-encoding"_qs,
                                            u"upgrade"_qs, u"proxy-authorization"_qs, u"cookie"_qs,     u"cookie2"_qs};
// For the announced length, the bytes received and the header block alike.
inline constexpr qint64 largestResponse = 5 * 1024 * 1024;
inline constexpr int mostInFlight = 6;
inline constexpr double defaultTimeout = 30;
inline constexpr double longestTimeout = 120;

// Checks a request: the URL (trimmed of spaces and tabs) must parse with a host and no user
// information, be https, and name one of `allowedHosts` (lower case); a method outside the
// table becomes "GET"; reserved headers and headers that could not be sent as one clean line are
// dropped; a timeout that is not a positive finite number becomes 30 seconds, and at most 120.
std::expected<PluginNetworkRequest, PluginNetworkError> request(const QString &url, const std::optional<QString> &method,
                                                                 const QList<std::pair<QString, QString>> &headers,
                                                                 const std::optional<QString> &body,
                                                                 const std::optional<double> &timeout,
                                                                 const QStringList &allowedHosts);

// The request for the network layer: no cache, no cookies, no redirects followed, the script's
// headers and then every credential declared for the URL's host, replacing a script header of
// the same name. A credential whose header name, prefix or value could not be sent as one clean
// line is left out.
QNetworkRequest networkRequest(const PluginNetworkRequest &request, const QList<PluginNetworkCredential> &credentials);

// The script's header table: the string-valued entries of an object with a name. Anything but
// an object gives none.
QList<std::pair<QString, QString>> headers(const QVariant &value);

// Whether `name` is an HTTP token (the characters a header name may have).
bool isToken(QStringView name);

// The object a script receives for a response: "status", "ok", "headers" (names in lower case),
// "body" (the text, or "" when it is not UTF-8) and "isText".
QVariantMap result(int status, const QList<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &body);

// The host as the URL text wrote it, letter case kept, without user information or port.
QString writtenHost(const QString &url);

} // namespace PluginNetwork
