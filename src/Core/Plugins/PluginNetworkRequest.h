#pragma once

#include "Core/Plugins/PluginSecret.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

// A plug-in's request once checked: https, to a declared host, with an allowed method and
// without the headers the host keeps to itself.
struct PluginNetworkRequest {
    QUrl url;
    // Upper case, one of `PluginNetwork::allowedMethods`.
    QString method = QStringLiteral("GET");
    // The script's headers in its order, names as given.
    QList<std::pair<QString, QString>> headers;
    std::optional<QByteArray> body;
    // Seconds without progress before the transfer is given up: above 0, at most 120.
    double timeout = 30;

    friend bool operator==(const PluginNetworkRequest &, const PluginNetworkRequest &) = default;
};

// A declared credential with its stored value, to be sent as a header.
using PluginNetworkCredential = std::pair<PluginSecret, QString>;
