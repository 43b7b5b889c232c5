/*
 * Lets a script start requests on its plug-in's behalf and limits how many run at once. `fetch`
 * goes through its refusals, has the request checked, collects the stored credentials, raises the
 * count and hands over to the session. The callback given to the session lowers the count and
 * passes the outcome on, with errors turned into text. That callback may run after this object is
 * gone, so it holds on to the count and not to the object.
 */
#include "Core/Plugins/PluginNetworkAccess.h"

#include "Core/Plugins/PluginCredentials.h"
#include "Core/Plugins/PluginManifest.h"
#include "Core/Plugins/PluginNetwork.h"
#include "Core/Plugins/PluginNetworkSession.h"

namespace {

// A value of another type counts as missing: a `method` of 5 is sent as “GET”, and a `url` that is
// no string ends as a malformed URL.
std::optional<QString> fetchText(const QVariantMap &object, const QString &key)
{
    const QVariant value = object.value(key);
    return value.typeId() == QMetaType::QString ? std::optional(value.toString()) : std::nullopt;
}

// Strings and booleans are not converted, so a `timeout` of “60” counts as not given and 30
// seconds apply.
std::optional<double> fetchNumber(const QVariantMap &object, const QString &key)
{
    const QVariant value = object.value(key);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

// The declared credentials for `host` that have a stored value, in the manifest's order.
QList<PluginNetworkCredential> credentialsFor(const PluginManifest &manifest, const PluginCredentialsHandlers &handlers,
                                              const QString &host)
{
    QList<PluginNetworkCredential> credentials;
    if (!handlers.secretProvider)
        return credentials;
    // A secret without a stored value is passed over and the request still goes out, just without
    // that header.
    for (const PluginSecret &secret : manifest.secrets)
        if (secret.host == host)
            if (const std::optional<QString> value = handlers.secretProvider(secret))
                credentials.append({secret, *value});
    return credentials;
}

} // namespace

PluginNetworkAccess::PluginNetworkAccess(PluginNetworkSession &session) : m_session(&session) {}

PluginNetworkAccess::PluginNetworkAccess() = default;

PluginNetworkSession &PluginNetworkAccess::session()
{
    if (!m_session)
        m_session = &PluginNetworkSession::shared();
    return *m_session;
}

// Tests the same manifest, hosts and permission as `fetch`, so a change to those conditions
// belongs in both. A permission callback that is not set counts as switched off.
bool PluginNetworkAccess::canReachNetwork(const PluginManifest *manifest, const PluginCredentialsHandlers &handlers) const
{
    return manifest && !manifest->hosts.isEmpty() && handlers.networkAllowed && handlers.networkAllowed();
}

// `completion` is used for a started request only; on a refusal or a null manifest it is dropped
// uncalled and the count stays as it was.
std::optional<std::expected<void, QString>> PluginNetworkAccess::fetch(const PluginManifest *manifest,
                                                                       const PluginCredentialsHandlers &handlers,
                                                                       const QVariant &request,
                                                                       std::function<void(const Outcome &)> completion)
{
    if (!manifest)
        return std::nullopt;
    if (request.typeId() != QMetaType::QVariantMap)
        return std::unexpected(u"fetch needs an object with a url."_qs);
    if (manifest->hosts.isEmpty())
        return std::unexpected(u"“"_qs + manifest->name + u"” declares no hosts in its manifest, so it cannot make requests."_qs);
    if (!handlers.networkAllowed || !handlers.networkAllowed())
        return std::unexpected(PluginCredentials::networkSwitchedOff(manifest->name));
    // With 5 running a sixth may start; with 6 the next is refused, not queued.
    if (*m_inFlight >= PluginNetwork::mostInFlight)
        return std::unexpected(PluginNetworkError {PluginNetworkError::Kind::tooManyRequests, {}}.description());

    const QVariantMap object = request.toMap();
    const auto checked = PluginNetwork::request(fetchText(object, u"url"_qs).value_or(QString()), fetchText(object, u"method"_qs),
                                                PluginNetwork::headers(object.value(u"headers"_qs)),
                                                fetchText(object, u"body"_qs), fetchNumber(object, u"timeout"_qs), manifest->hosts);
    if (!checked)
        return std::unexpected(checked.error().description());

    const QList<PluginNetworkCredential> credentials = credentialsFor(*manifest, handlers, checked->url.host().toLower());
    // Raised after the last refusal, so that no early return has to lower it again.
    ++*m_inFlight;
    // Weak, so that a late answer finds the counter gone instead of keeping it alive; `completion`
    // is called all the same.
    const std::weak_ptr<int> inFlight = m_inFlight;
    session().send(*checked, credentials, [inFlight, completion = std::move(completion)](const PluginNetworkOutcome &outcome) {
        // Down before the script hears, so that its continuation may start the next request.
        if (const auto count = inFlight.lock())
            *count = std::max(0, *count - 1);
        if (outcome)
            completion(*outcome);
        else
            completion(std::unexpected(outcome.error().description()));
    });
    return std::expected<void, QString>();
}
