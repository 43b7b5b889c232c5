#pragma once

#include <QString>

// Why a plug-in's request was refused or failed. `description()` is the text the script's
// promise is rejected with.
struct PluginNetworkError {
    enum class Kind {
        notAllowed,
        transport,
        unavailableInThisEdition,
        notHTTPS,
        malformedURL,
        tooManyRequests,
        tooLarge,
    };

    Kind kind = Kind::transport;
    // notAllowed: the host as the URL wrote it; transport: the transfer's own message.
    QString text;

    static PluginNetworkError notAllowed(const QString &host) { return {Kind::notAllowed, host}; }
    static PluginNetworkError transport(const QString &message) { return {Kind::transport, message}; }

    QString description() const;

    friend bool operator==(const PluginNetworkError &, const PluginNetworkError &) = default;
};
