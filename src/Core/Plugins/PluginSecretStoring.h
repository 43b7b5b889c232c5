#pragma once

#include "Core/Plugins/PluginSecret.h"
#include "Core/Plugins/PluginSecretError.h"

#include <QString>

#include <expected>
#include <optional>

// Where the values of plug-ins' credentials are kept, one per plug-in and credential name. Each
// value is stored with its credential's binding, and a read that finds the binding changed (the
// credential now goes to another host, header or prefix) deletes the value and reports none, so
// a value is never sent anywhere but where it was stored for. Main thread only.
class PluginSecretStoring {
public:
    virtual ~PluginSecretStoring() = default;

    // The stored value, or none (also when the store cannot be reached).
    virtual std::optional<QString> value(const QString &pluginID, const PluginSecret &secret) = 0;
    // Replaces the stored value, if any.
    virtual std::expected<void, PluginSecretError> set(const QString &value, const QString &pluginID,
                                                       const PluginSecret &secret) = 0;
    // Succeeds when there was nothing to remove.
    virtual std::expected<void, PluginSecretError> remove(const QString &pluginID, const PluginSecret &secret) = 0;
    // Every value of the plug-in, declared now or not.
    virtual std::expected<void, PluginSecretError> removeAll(const QString &pluginID) = 0;

    bool hasValue(const QString &pluginID, const PluginSecret &secret) { return value(pluginID, secret).has_value(); }

    // The fingerprint of where a value may be sent: the host, the header in lower case and the
    // prefix. Neither the name nor the label is part of it.
    static QString binding(const PluginSecret &secret);
};
