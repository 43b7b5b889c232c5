#pragma once

#include "Core/Plugins/PluginCredentialsHandlers.h"

#include <QString>
#include <QVariant>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class PluginNetworkSession;
struct PluginManifest;

// The network methods of one plug-in's host object, `fetch(request)` and `canReachNetwork()`,
// with the count of that plug-in's requests in flight. `manifest` is null once the plug-in's
// runtime is gone. Main thread only.
class PluginNetworkAccess {
public:
    // The result object, or the text the script's promise is rejected with.
    using Outcome = std::expected<QVariantMap, QString>;

    explicit PluginNetworkAccess(PluginNetworkSession &session);
    // Over the program's shared session, made when the first request goes out rather than
    // with every plug-in.
    PluginNetworkAccess();

    // Whether the plug-in declares hosts and the user lets it reach them; nothing about
    // connectivity.
    bool canReachNetwork(const PluginManifest *manifest, const PluginCredentialsHandlers &handlers) const;

    // `fetch(request)`, with `request` as the script gave it ({url, method?, headers?, body?,
    // timeout?}, objects as maps, numbers as doubles). Answers at once: nothing when the runtime
    // is gone, the refusal text, or a started request, whose outcome `completion` receives
    // later, on the main thread, after the count in flight has come down.
    std::optional<std::expected<void, QString>> fetch(const PluginManifest *manifest,
                                                      const PluginCredentialsHandlers &handlers, const QVariant &request,
                                                      std::function<void(const Outcome &)> completion);

    int inFlight() const { return *m_inFlight; }

private:
    PluginNetworkSession &session();

    PluginNetworkSession *m_session = nullptr;
    // Shared with the completions of running requests, which find it gone with this object.
    std::shared_ptr<int> m_inFlight = std::make_shared<int>(0);
};
