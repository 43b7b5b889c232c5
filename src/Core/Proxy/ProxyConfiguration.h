#pragma once

#include <QString>
#include <QUrl>

// Where the outside model proxy's program and its YAML configuration file are.
struct ProxyConfiguration {
    QUrl executable;
    QUrl config;

    bool operator==(const ProxyConfiguration &) const = default;

    // From the two path preferences: each is trimmed of spaces, tabs and other space separators
    // (not line breaks); an empty one means the installer's default location under `home`,
    // any other has a leading "~" expanded to `home`. Touches no file.
    static ProxyConfiguration resolved(const QString &executablePath, const QString &configPath,
                                       const QUrl &home);

    // The folder inside `home` where the proxy's installer keeps the program and its
    // configuration.
    static QString defaultFolder(const QUrl &home);
};
