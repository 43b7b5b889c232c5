#pragma once

#include <QString>
#include <QUrl>

#include <optional>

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

    // The port the configuration text asks for: the first line that starts with "port:" in the
    // first column whose value (comment cut at "#", spaces and quotes trimmed) is a decimal
    // number from 1 to 65535; else 8317.
    static int port(const QString &configText);
    // The port of the configuration file: read only when it is a regular file of at most 1 MiB,
    // so that a FIFO or a device never blocks the reader; 8317 when it cannot be read.
    int port() const;
    // The executable as the canonical path of a regular file we may run; none when there is no
    // such file, or the preference is not an absolute path (so that no folder, working or on
    // the search path, can stand in for it).
    std::optional<QString> runnableExecutable() const;

    static constexpr int defaultPort = 8317;

    // The folder inside `home` where the proxy's installer keeps the program and its
    // configuration.
    static QString defaultFolder(const QUrl &home);
};
